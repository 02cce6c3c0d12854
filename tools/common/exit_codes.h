#pragma once
// The tool's exit codes: the BSD sysexits values where one fits, so that
// scripts can tell a typing mistake from a busy port or a dead line. The
// same cause gives the same code in every subcommand.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuvezuz::tools {

enum ExitCode : int {
    kExitOk = 0,
    kExitNoAnswer = 1, // the board did not answer in time
    kExitUsage = 64, // EX_USAGE: bad option, value or argument
    kExitNoInput = 66, // EX_NOINPUT: no such device
    kExitNoHost = 68, // EX_NOHOST: host name unknown
    kExitUnavailable = 69, // EX_UNAVAILABLE: port or device held by another program
    kExitIoError = 74, // EX_IOERR: a send, write or read failed; the device vanished
    kExitNoPermission = 77, // EX_NOPERM: the device may not be opened; the broker refused the login
};

// What each code means, as --help tells it.
struct ExitCodeText {
    ExitCode code;
    const char* text;
};
inline constexpr ExitCodeText kExitCodeTexts[] = {
    { kExitOk, "success" },
    { kExitNoAnswer, "no answer from the board in time" },
    { kExitUsage, "usage error (option, value or argument)" },
    { kExitNoInput, "no such device (or file)" },
    { kExitNoHost, "host name unknown" },
    { kExitUnavailable, "busy or unavailable (UDP port 5002, device held by another program)" },
    { kExitIoError, "I/O error (send, write or read failed; device vanished)" },
    { kExitNoPermission, "permission denied on the device, or the broker refused the login" },
};

// The table --help prints: the codes a command can end with (0 and 64 always).
[[nodiscard]] inline std::string exitCodeHelp(const std::vector<ExitCode>& codes)
{
    std::string table = "Exit codes:\n";
    for (const ExitCodeText& entry : kExitCodeTexts) {
        const bool listed = entry.code == kExitOk || entry.code == kExitUsage
            || std::find(codes.begin(), codes.end(), entry.code) != codes.end();
        if (!listed)
            continue;
        const std::string number = std::to_string(int(entry.code));
        table += std::string(4 - number.size(), ' ') + number + "  " + entry.text + "\n";
    }
    return table;
}

// Every code, for the program's own help.
[[nodiscard]] inline std::string allExitCodesHelp()
{
    return exitCodeHelp({ kExitNoAnswer, kExitNoInput, kExitNoHost, kExitUnavailable, kExitIoError,
        kExitNoPermission });
}

// Ends a subcommand: main prints the message on one line of standard error
// and exits with the code.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode exitCode, const std::string& message)
        : std::runtime_error(message), code(exitCode)
    {
    }
    ExitCode code;
};

[[noreturn]] inline void usageError(const std::string& message)
{
    throw Failure(kExitUsage, message);
}

} // namespace zuvezuz::tools
