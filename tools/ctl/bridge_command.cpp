// bridge: the MQTT bridge is a program of its own, zuvezuz-bridge, installed
// beside this one, so that the other subcommands never load the MQTT and TLS
// libraries. This starts it in this process's place, with the same words.
#include "commands.h"

#include "exit_codes.h"
#include "own_program.h"

#include <cstring>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

int runBridge(const std::vector<std::string>& words)
{
    // Beside this program, wherever it was started from: never a program
    // found through PATH or named by anything outside.
    int error = 0;
    const std::optional<std::string> folder = ownProgramFolder(error);
    if (!folder)
        throw Failure(kExitUnavailable,
            std::string("cannot find this program's folder: ") + std::strerror(error));
    const std::string path = *folder + "zuvezuz-bridge";
    std::vector<std::string> arguments { "zuvezuz-bridge" };
    arguments.insert(arguments.end(), words.begin(), words.end());
    // The held-back termination signals stay held back in the bridge, as it
    // wants them.
    error = replaceProcess(path, arguments);
    throw Failure(kExitUnavailable, "cannot start " + path + ": " + std::strerror(error));
}

} // namespace zuvezuz::ctl
