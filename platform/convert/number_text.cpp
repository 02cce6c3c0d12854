/*
 * Converts integers and reals to text and text to 32-bit integers, without following the C locale.
 * tryTextToInt skips leading spaces, picks hexadecimal or decimal by the prefix and hands the
 * remaining digits to one of two strict parsers. These write the result only on success, so a
 * failed call leaves the caller's value alone. textToInt wraps this for callers that want an
 * exception instead of a false return.
 */
#include "number_text.h"

#include <charconv>
#include <cstdlib>

namespace zuvezuz {

ConvertError::ConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value")
{
}

std::string intToText(std::int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign. to_chars adds no terminator, so
    // the string's end comes from res.ptr.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string realToText(double value, std::string_view decimalSeparator)
{
    // Negative zero compares equal too, so it never shows as "-0".
    if (value == 0.0)
        return "0";
    // to_chars is locale-free, unlike printf, which would follow setlocale().
    char buf[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3. Large values switch to
    // an exponent, so 1e20 becomes "1E+20" after the loop below.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, res.ptr);
    for (char &c : text) {
        if (c == 'e')
            c = 'E';
    }
    // Some locales' separator is more than one byte in UTF-8.
    const auto point = text.find('.');
    if (point != std::string::npos && decimalSeparator != ".")
        text.replace(point, 1, decimalSeparator);
    return text;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

bool parseHex(std::string_view digits, std::int32_t &value)
{
    if (digits.empty())
        return false;
    std::uint32_t acc = 0;
    int significant = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        // Leading zeros do not count towards the eight digits that fit in 32 bits, so "0000000FF"
        // is still 255.
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            return false;
        acc = (acc << 4) | static_cast<std::uint32_t>(d);
    }
    // The bits are taken as two's complement: FFFFFFFF gives -1.
    value = static_cast<std::int32_t>(acc);
    return true;
}

bool parseDecimal(std::string_view digits, bool negative, std::int32_t &value)
{
    if (digits.empty())
        return false;
    // The magnitude of INT32_MIN is one more than INT32_MAX.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t acc = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        acc = acc * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the sum far below the 64-bit limit, however long the
        // input is.
        if (acc > limit)
            return false;
    }
    // Negates in 64 bits because 2147483648 has no positive 32-bit form.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(acc))
                     : static_cast<std::int32_t>(acc);
    return true;
}

} // namespace

bool tryTextToInt(std::string_view text, std::int32_t &value)
{
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.empty())
        return false;

    if (rest.front() == '$' || rest.front() == 'x' || rest.front() == 'X')
        return parseHex(rest.substr(1), value);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return parseHex(rest.substr(2), value);

    bool negative = false;
    // Signs are read only on the decimal path, so "-$10" and "$-1" both fail.
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    return parseDecimal(rest, negative, value);
}

std::int32_t textToInt(std::string_view text)
{
    std::int32_t value = 0;
    if (!tryTextToInt(text, value))
        throw ConvertError(text);
    return value;
}

std::string voltsText(int count, std::string_view decimalSeparator)
{
    const double volts = static_cast<double>(count) * kVoltsPerCount;
    return realToText(volts, decimalSeparator);
}

} // namespace zuvezuz
