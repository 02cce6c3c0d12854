#pragma once
// What the tools print alike: a help text with the table of exit codes, the
// version, and a failure as one line of standard error.

#include <string>
#include <string_view>

namespace zuvezuz::tools {

// `text`, a blank line and the exit codes on standard output; returns the
// exit code of that print (74 when standard output takes nothing).
int printHelp(const char* text);
// "PROGRAM VERSION" on standard output, with the same exit code.
int printVersion(std::string_view program, const char* version);

// "PROGRAM: [COMMAND: ]MESSAGE" on one line of standard error; a usage error
// ends with where the right usage is told ("Try 'PROGRAM [COMMAND ]--help'.").
// Returns `code`.
int reportFailure(
    int code, const std::string& message, std::string_view program, std::string_view command = {});

} // namespace zuvezuz::tools
