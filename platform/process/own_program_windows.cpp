// The program's file from GetModuleFileNameW, in UTF-8. Windows cannot run
// another program in this process's place, and the one program handed over
// to (the MQTT bridge) is a Linux service: replaceProcess says so.
#include "own_program.h"

#include <windows.h>

#include <cerrno>

namespace zuvezuz {

std::optional<std::string> ownProgramFolder(int& error)
{
    // Long paths can exceed MAX_PATH: grow until the name fits.
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (length == 0) {
            error = ENOENT;
            return std::nullopt;
        }
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    self.resize(self.find_last_of(L"\\/") + 1);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, self.data(), int(self.size()), nullptr, 0, nullptr, nullptr);
    std::string folder(std::size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, self.data(), int(self.size()), folder.data(), bytes, nullptr, nullptr);
    return folder;
}

int replaceProcess(const std::string&, const std::vector<std::string>&) { return ENOSYS; }

// The installer puts the manual pages beside the programs as plain text.
std::string manualReference(const std::string& program)
{
    return program + ".txt in the program's folder";
}

} // namespace zuvezuz
