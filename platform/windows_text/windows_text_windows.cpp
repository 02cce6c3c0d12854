/*
 * Converts by calling the API twice, once to measure and once to fill a string of that size; a
 * failed measurement gives an empty string. System messages are fetched as UTF-16, trimmed, then
 * narrowed the same way.
 */
#include "windows_text.h"

#include <windows.h>

namespace zuvezuz {

std::wstring widened(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // With an explicit length the view needs no terminator, and the count includes none.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(units > 0 ? units : 0), L'\0');
    if (units > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), units);
    return text;
}

std::string narrowed(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int bytes = ::WideCharToMultiByte(
        CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(
            CP_UTF8, 0, utf16.data(), int(utf16.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

std::string systemMessage(unsigned long error)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer, so
    // LocalFree must release it. Inserts stay unexpanded because no arguments are passed.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // The messages end with ".\r\n"; the program's texts put them in brackets.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (!text.empty() && text.back() == L'.')
        text.pop_back();
    // Also reached when the lookup failed with length 0: code 5 would then read "error 5".
    if (text.empty())
        return "error " + std::to_string(error);
    return narrowed(text);
}

} // namespace zuvezuz
