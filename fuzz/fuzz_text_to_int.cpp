// Text to integer against a reference reader written straight from the
// grammar: the same verdict and value for every text, the error's message
// naming the whole text, and every value read back from its own digits.
#include "number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> hexDigit(char c)
{
    const std::string_view digits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
    const auto at = digits.find(lower);
    if (at == std::string_view::npos)
        return std::nullopt;
    return unsigned(at);
}

// Spaces; then [+|-]digits, or $ x X 0x 0X and hex digits; nothing after.
std::optional<std::int32_t> referenceRead(std::string_view text)
{
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(at);

    std::size_t prefix = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        prefix = 2;
    else if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        prefix = 1;
    if (prefix > 0) {
        std::string_view digits = rest.substr(prefix);
        if (digits.empty())
            return std::nullopt;
        for (char c : digits)
            if (!hexDigit(c))
                return std::nullopt;
        const std::size_t firstSignificant = digits.find_first_not_of('0');
        if (firstSignificant != std::string_view::npos && digits.size() - firstSignificant > 8)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits)
            value = value * 16 + *hexDigit(c);
        return std::int32_t(std::uint32_t(value)); // two's complement
    }

    const bool negative = rest[0] == '-';
    if (rest[0] == '+' || rest[0] == '-')
        rest.remove_prefix(1);
    if (rest.empty())
        return std::nullopt;
    for (char c : rest)
        if (!isDecimalDigit(c))
            return std::nullopt;
    // Compare as digit strings, so no arithmetic can overflow on the way.
    std::string_view digits = rest.substr(std::min(rest.find_first_not_of('0'), rest.size()));
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return std::int32_t(negative ? -value : value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = referenceRead(text);

    std::int32_t value = 0x5A5A5A5A;
    const bool read = zuvezuz::tryTextToInt(text, value);
    if (read != expected.has_value() || (read && value != *expected))
        std::abort();

    try {
        const std::int32_t thrown = zuvezuz::textToInt(text);
        if (!expected || thrown != *expected)
            std::abort();
    } catch (const zuvezuz::ConvertError& error) {
        // what() is a C string: a NUL in the text ends the message there.
        const std::string message = "'" + text + "' is not a valid integer value";
        if (expected || error.what() != message.substr(0, message.find('\0')))
            std::abort();
    }

    if (expected) {
        std::int32_t again = 0;
        if (!zuvezuz::tryTextToInt(zuvezuz::intToText(*expected), again) || again != *expected)
            std::abort();
    }
    return 0;
}
