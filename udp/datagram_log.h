#pragma once
// The line the datagram log gets for every received status datagram, with
// the sender, the length and the datagram's bytes as text. Plain code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz {

// What the log gets instead for a datagram longer than 80 bytes.
inline constexpr std::string_view kBufferTooSmallLine = "Buffer too small for data";

// The received bytes up to the first zero byte, as UTF-8 text that is always
// one line: control bytes 0x01..0x1F and 0x7F become their visible Control
// Pictures (U+2401..U+241F, U+2421), so a datagram can neither break the
// line nor forge one of its own; bytes 0x80..0xFF are their Latin-1
// characters.
[[nodiscard]] std::string datagramText(std::span<const std::uint8_t> received);

// "FromIP:<ip>  :Port:<port>  :Bytes:<numberBytes>  :<datagram text>".
[[nodiscard]] std::string datagramLogLine(
    std::string_view fromIp, int port, int numberBytes, std::span<const std::uint8_t> received);

// The log's line for one received status datagram: datagramLogLine of its
// bytes, or kBufferTooSmallLine for an over-long one.
[[nodiscard]] std::string statusLogLine(
    std::string_view fromIp, int port, std::span<const std::uint8_t> received);

} // namespace zuvezuz
