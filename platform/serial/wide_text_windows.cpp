/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows conversion twice, first to measure
 * and then to fill.
 */
#include "wide_text_windows.h"

#include <windows.h>

#include <algorithm>

namespace zuvezuz::serial {

std::wstring widened(std::string_view utf8)
{
    // The Windows call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(std::max(units, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), units);
    return text;
}

std::string narrowed(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    // The length is passed explicitly, so the measured size counts no terminator.
    const int bytes = ::WideCharToMultiByte(
        CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(std::max(bytes, 0)), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, utf16.data(), int(utf16.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

} // namespace zuvezuz::serial
