#include "messages.h"

#include "exit_codes.h"

#include <cstdio>

namespace zuvezuz::tools {

int printHelp(const char* text)
{
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fputs(kExitCodeHelp, stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

int printVersion(std::string_view program, const char* version)
{
    std::printf("%.*s %s\n", int(program.size()), program.data(), version);
    return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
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
