#pragma once
// The program's standard output as the command-line tools use it: whether a
// person watches it on a terminal, and whole writes of bytes to it.

#include <string_view>

namespace zuvezuz {

[[nodiscard]] bool standardOutputIsTerminal();

// Writes all of `bytes` to standard output, going on after a signal
// interrupts a write. Returns 0, or the errno of the write that failed
// (EIO when the output takes nothing).
[[nodiscard]] int writeStandardOutput(std::string_view bytes);

// Flushes the C library's standard output. Returns 0, or the errno of the
// write that failed.
[[nodiscard]] int flushStandardOutput();

// Whether a failed write's error says that the reader went away (the other
// end of a pipe closed, as `head` and `grep -q` leave it).
[[nodiscard]] bool readerWentAway(int error);

} // namespace zuvezuz
