#pragma once
// What the tools print alike: a help text with the table of exit codes, the
// version, and a failure as one line of standard error.

#include <string>
#include <string_view>

namespace zuvezuz::tools {

// Flushes standard output at the end of a print: 0, or 74 for a failed
// write; a reader gone (a closed pipe) is 0 as well.
[[nodiscard]] int finishStandardOutput();

// `text`, a blank line and `exitCodes` (the table of exitCodeHelp) on
// standard output; returns the exit code of that print.
int printHelp(const char* text, const std::string& exitCodes);
// "PROGRAM VERSION" on standard output, with the same exit code.
int printVersion(std::string_view program, const char* version);

// "PROGRAM: [COMMAND: ]MESSAGE" on one line of standard error; a usage error
// ends with where the right usage is told ("Try 'PROGRAM [COMMAND ]--help'.").
// Returns `code`.
int reportFailure(
    int code, const std::string& message, std::string_view program, std::string_view command = {});

} // namespace zuvezuz::tools
