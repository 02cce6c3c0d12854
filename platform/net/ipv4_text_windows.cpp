// The dotted notation read here: Winsock has no inet_aton, and its inet_addr
// cannot tell 255.255.255.255 from a failure. The rules are those of the C
// library's inet_aton, which the Linux build calls.
#include "ipv4_text.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zuvezuz {

namespace {

    bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // The C locale's white space, which ends the text.
    bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

std::optional<std::uint32_t> parseDottedIPv4(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    const char* cursor = terminated.c_str();
    std::uint32_t bytes[3] {};
    int dots = 0;
    unsigned long long value = 0;
    for (;;) {
        // A part starts with a digit: no sign, no space, no empty part.
        if (!isDigit(*cursor))
            return std::nullopt;
        char* end = nullptr;
        errno = 0;
        value = std::strtoull(cursor, &end, 0);
        if (errno == ERANGE)
            return std::nullopt;
        cursor = end;
        if (*cursor != '.')
            break;
        if (dots == 3 || value > 0xff)
            return std::nullopt;
        bytes[dots++] = std::uint32_t(value);
        ++cursor;
    }
    if (*cursor != '\0' && !isSpace(*cursor))
        return std::nullopt;
    // The last part fills the bytes the others left.
    constexpr unsigned long long lastPartMax[4] = { 0xffffffffULL, 0xffffffULL, 0xffffULL, 0xffULL };
    if (value > lastPartMax[dots])
        return std::nullopt;
    std::uint32_t address = std::uint32_t(value);
    for (int i = 0; i < dots; ++i)
        address |= bytes[i] << (24 - 8 * i);
    return address;
}

} // namespace zuvezuz
