// The arguments from the command line the system keeps, split by its own
// rules (CommandLineToArgvW). A file of its own, so that a program that does
// not ask (zuvezuzctl.exe) does not load the shell's library.
#include "own_program.h"

#include <windows.h>

#include <shellapi.h>

#include <string_view>

namespace zuvezuz {

std::vector<std::string> argumentsAfterProgram(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument(wide[i]);
        const int bytes = ::WideCharToMultiByte(
            CP_UTF8, 0, argument.data(), int(argument.size()), nullptr, 0, nullptr, nullptr);
        std::string text(std::size_t(bytes), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, argument.data(), int(argument.size()), text.data(), bytes,
            nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace zuvezuz
