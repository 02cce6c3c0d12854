#pragma once
// UTF-8, the text of the serial port's interface, to and from the UTF-16 of
// the Windows calls. Only the Windows implementation files include this.

#include <string>
#include <string_view>

namespace zuvezuz::serial {

[[nodiscard]] std::wstring widened(std::string_view utf8);
[[nodiscard]] std::string narrowed(std::wstring_view utf16);

} // namespace zuvezuz::serial
