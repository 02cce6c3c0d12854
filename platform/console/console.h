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

} // namespace zuvezuz
