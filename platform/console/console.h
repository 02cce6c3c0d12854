#pragma once
// The program's standard output as the command-line tools use it: whether a
// person watches it on a terminal, and whole writes of bytes to it; and
// standard error for a window program's few lines before its window.

#include <string_view>

namespace zuvezuz {

[[nodiscard]] bool standardOutputIsTerminal();

// Writes all of `bytes` to standard output, going on after a signal
// interrupts a write. Returns 0, or the errno of the write that failed
// (EIO when the output takes nothing).
[[nodiscard]] int writeStandardOutput(std::string_view bytes);

// The same for standard error.
[[nodiscard]] int writeStandardError(std::string_view bytes);

// For a program that the system starts without a console of its own (a
// window program on Windows): standard output and error that lead nowhere
// then lead to the console of the program that started it, if it has one,
// so that --help and --version print where they were asked for; redirected
// ones stay as they are. Nothing to do where every program has them (POSIX).
void reachStartingConsole();

// Flushes the C library's standard output. Returns 0, or the errno of the
// write that failed.
[[nodiscard]] int flushStandardOutput();

// Whether a failed write's error says that the reader went away (the other
// end of a pipe closed, as `head` and `grep -q` leave it).
[[nodiscard]] bool readerWentAway(int error);

} // namespace zuvezuz
