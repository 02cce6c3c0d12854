// The program's file from /proc/self/exe; execv for the hand-over.
#include "own_program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace zuvezuz {

// Finds the folder of the running program and replaces the process with another program, reporting
// failures as errno values.
std::optional<std::string> ownProgramFolder(int& error)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = length < 0 ? errno : ENOENT;
        return std::nullopt;
    }
    const std::string program(self, std::size_t(length));
    // The slash is kept: /usr/bin/tool gives /usr/bin/.
    return program.substr(0, program.rfind('/') + 1);
}

int replaceProcess(const std::string& path, const std::vector<std::string>& arguments)
{
    // execv takes non-const pointers, so argv points into these copies, which must stay unchanged
    // until the call.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    // Reached only when execv fails.
    return errno;
}

std::string manualReference(const std::string& program) { return "man " + program; }

} // namespace zuvezuz
