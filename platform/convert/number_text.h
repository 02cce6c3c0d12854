#pragma once
// The number-to-text and text-to-number conversions that every component
// and handler uses. Plain code: no Qt, so tools and fuzzers link it alone.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zuvezuz {

// Raised by textToInt; the message is "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// Decimal digits, a leading '-' for negatives, no leading zeros or grouping.
[[nodiscard]] std::string intToText(std::int64_t value);

// General format with 15 significant digits: trailing zeros dropped, the
// separator written only when digits follow it, zero gives "0". Magnitudes
// outside 1e-4 .. 1e15 use the exponent form ("1E-5", "1.5E+20"). The
// separator is UTF-8 text (the locale's; not always one byte).
[[nodiscard]] std::string realToText(double value, std::string_view decimalSeparator = ".");

// The value of one hexadecimal digit of either case, or -1 for any other char.
[[nodiscard]] int hexDigitValue(char c);

// The digits of a byte's hexadecimal text, upper case: b >> 4 and b & 0x0F
// index it ("0A" for 10).
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Leading 0x20 spaces; then [+|-]decimal digits, or a prefix ($ x X 0x 0X)
// and hexadecimal digits without sign; nothing after the digits. Decimal
// range is signed 32-bit; up to eight significant hex digits are taken as
// two's complement. Only ASCII digits count. Throws ConvertError.
[[nodiscard]] std::int32_t textToInt(std::string_view text);

// The same grammar without an exception; false when the text does not convert.
[[nodiscard]] bool tryTextToInt(std::string_view text, std::int32_t &value);

// A count of the ADC or PWM in volts: count * 0.0196, as text.
inline constexpr double kVoltsPerCount = 0.0196;
[[nodiscard]] std::string voltsText(int count, std::string_view decimalSeparator = ".");

} // namespace zuvezuz
