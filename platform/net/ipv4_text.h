#pragma once
// Reading and writing IPv4 addresses as text. Plain code: no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz {

// Reads the classic dotted notation of inet_aton/inet_addr (the C library's
// inet_aton does it; a text with a NUL byte inside is refused): one to four parts
// "a", "a.b", "a.b.c", "a.b.c.d"; each part is decimal, octal with a leading
// 0, or hexadecimal with 0x/0X; every part but the last is one byte, the last
// fills the bytes that remain. The text ends at its end or at the first
// white-space character (what follows is ignored). Unlike inet_addr, every
// address has a value here, 255.255.255.255 included. Returns the address in
// host byte order (a.b.c.d gives a << 24 | b << 16 | c << 8 | d).
[[nodiscard]] std::optional<std::uint32_t> parseDottedIPv4(std::string_view text);

// "%d.%d.%d.%d" of the four bytes of a host-order address.
[[nodiscard]] std::string formatIPv4(std::uint32_t address);

} // namespace zuvezuz
