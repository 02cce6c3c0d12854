// bridge: the MQTT bridge is a program of its own, zuvezuz-bridge, installed
// beside this one, so that the other subcommands never load the MQTT and TLS
// libraries. This starts it in this process's place, with the same words.
#include "commands.h"

#include "exit_codes.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace zuvezuz::ctl {

int runBridge(const std::vector<std::string>& words)
{
    // Beside this program, wherever it was started from: never a program
    // found through PATH or named by anything outside.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw Failure(kExitUnavailable,
            std::string("cannot find this program's folder: ") + std::strerror(errno));
    const std::string program(self, std::size_t(length));
    const std::string path = program.substr(0, program.rfind('/') + 1) + "zuvezuz-bridge";
    std::vector<char*> argv;
    std::string name = "zuvezuz-bridge";
    argv.push_back(name.data());
    std::vector<std::string> copies = words;
    for (std::string& word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The blocked termination signals stay blocked across the exec, as the
    // bridge wants them.
    ::execv(path.c_str(), argv.data());
    throw Failure(kExitUnavailable, "cannot start " + path + ": " + std::strerror(errno));
}

} // namespace zuvezuz::ctl
