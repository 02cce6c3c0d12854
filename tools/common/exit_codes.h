#pragma once
// The tool's exit codes: the BSD sysexits values where one fits, so that
// scripts can tell a typing mistake from a busy port or a dead line. The
// same cause gives the same code in every subcommand.

#include <stdexcept>
#include <string>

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

// The table --help prints.
inline constexpr const char* kExitCodeHelp = "Exit codes:\n"
                                             "   0  success\n"
                                             "   1  no answer from the board in time\n"
                                             "  64  usage error (option, value or argument)\n"
                                             "  66  no such device\n"
                                             "  68  host name unknown\n"
                                             "  69  busy or unavailable (UDP port 5002, device "
                                             "held by another program)\n"
                                             "  74  I/O error (send, write or read failed; "
                                             "device vanished)\n"
                                             "  77  permission denied on the device, or the "
                                             "broker refused the login\n";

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
