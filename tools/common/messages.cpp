/*
 * Prints help and version text on standard output, where the closing flush decides the exit code,
 * and failures on standard error, where the caller's code is passed through.
 */
#include "messages.h"

#include "console.h"
#include "exit_codes.h"

#include <cstdio>

namespace zuvezuz::tools {

int finishStandardOutput()
{
    const int error = flushStandardOutput();
    return error == 0 || readerWentAway(error) ? kExitOk : kExitIoError;
}

int printHelp(const char* text, const std::string& exitCodes)
{
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fputs(exitCodes.c_str(), stdout);
    return finishStandardOutput();
}

int printVersion(std::string_view program, const char* version)
{
    std::printf("%.*s %s\n", int(program.size()), program.data(), version);
    return finishStandardOutput();
}

int reportFailure(
    int code, const std::string& message, std::string_view program, std::string_view command)
{
    std::string line(program);
    line += ": ";
    if (!command.empty())
        line.append(command).append(": ");
    line += message;
    if (code == kExitUsage) {
        // A message that already ends in a question keeps its own mark: "did you mean 'send'?" is
        // followed by a space, other messages by a full stop and a space.
        line += line.ends_with('?') ? " " : ". ";
        line.append("Try '").append(program).append(" ");
        if (!command.empty())
            line.append(command).append(" ");
        line += "--help'.";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return code;
}

} // namespace zuvezuz::tools
