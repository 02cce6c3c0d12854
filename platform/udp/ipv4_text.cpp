#include "ipv4_text.h"

#include "number_text.h"

#include <array>

namespace zuvezuz {

namespace {

    constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // The C locale's white space: the standard parser stops at any of these.
    constexpr bool isSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Reads one number starting at `pos` the way strtoul(..., 0) does once a
    // digit is known to come first. Values beyond 32 bits are reported as such.
    std::optional<std::uint64_t> readPart(std::string_view text, std::size_t& pos)
    {
        constexpr std::uint64_t tooLarge = 0x1'0000'0000ULL;
        unsigned base = 10;
        if (text[pos] == '0') {
            const bool hexPrefix = pos + 2 < text.size()
                && (text[pos + 1] == 'x' || text[pos + 1] == 'X') && zuvezuz::hexDigitValue(text[pos + 2]) >= 0;
            if (hexPrefix) {
                base = 16;
                pos += 2;
            } else {
                base = 8;
            }
        }
        std::uint64_t value = 0;
        while (pos < text.size()) {
            const int digit = zuvezuz::hexDigitValue(text[pos]);
            if (digit < 0 || unsigned(digit) >= base)
                break;
            value = value * base + unsigned(digit);
            if (value >= tooLarge)
                value = tooLarge; // saturate: only "too large" matters from here
            ++pos;
        }
        if (value >= tooLarge)
            return std::nullopt;
        return value;
    }

} // namespace

std::optional<std::uint32_t> parseDottedIPv4(std::string_view text)
{
    // Largest value of the last part for 1, 2, 3 or 4 parts in total.
    constexpr std::array<std::uint64_t, 4> lastPartMax { 0xffffffffULL, 0xffffffULL, 0xffffULL,
        0xffULL };
    std::array<std::uint32_t, 3> leading {};
    std::size_t leadingCount = 0;
    std::size_t pos = 0;
    std::uint64_t last = 0;
    for (;;) {
        if (pos >= text.size() || !isDigit(text[pos]))
            return std::nullopt;
        const auto part = readPart(text, pos);
        if (!part)
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            if (leadingCount == leading.size() || *part > 0xff)
                return std::nullopt;
            leading[leadingCount++] = std::uint32_t(*part);
            ++pos;
            continue;
        }
        last = *part;
        break;
    }
    if (pos < text.size() && !isSpace(text[pos]))
        return std::nullopt;
    if (last > lastPartMax[leadingCount])
        return std::nullopt;
    std::uint32_t address = std::uint32_t(last);
    for (std::size_t i = 0; i < leadingCount; ++i)
        address |= leading[i] << (24 - 8 * i);
    return address;
}

std::string formatIPv4(std::uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            text += '.';
        text += std::to_string((address >> shift) & 0xff);
    }
    return text;
}

} // namespace zuvezuz
