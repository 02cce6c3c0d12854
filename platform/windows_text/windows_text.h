#pragma once
// Text as the Windows API takes and gives it: the "W" functions speak
// UTF-16, the rest of the program UTF-8. Windows only; no system header here.

#include <string>
#include <string_view>

namespace zuvezuz {

// UTF-8 to UTF-16 (a path or a text for a "W" function).
[[nodiscard]] std::wstring widened(std::string_view utf8);
// UTF-16 to UTF-8.
[[nodiscard]] std::string narrowed(std::wstring_view utf16);
// The system's own message for a GetLastError() code, in UTF-8, without the
// full stop and line break it ends with ("Access is denied").
[[nodiscard]] std::string systemMessage(unsigned long error);

} // namespace zuvezuz
