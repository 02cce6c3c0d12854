#pragma once
// The 17-byte frame that carries the board's network settings into its
// EEPROM: MAC address, IP address, UDP port (high byte first), five spaces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zuvezuz {

// The converted field values. Each is taken as two's complement: the frame
// keeps the low 8 bits of every MAC and IP value and the low 16 bits of the
// port, without any range test.
struct EepromSettings {
    std::array<std::int32_t, 6> mac {};
    std::array<std::int32_t, 4> ip {};
    std::int32_t port = 0;
};

inline constexpr std::size_t kSettingsFrameSize = 17;
using SettingsFrame = std::array<std::uint8_t, kSettingsFrameSize>;

[[nodiscard]] SettingsFrame encodeSettingsFrame(const EepromSettings& settings);

// What a board takes from a frame: MAC and IP bytes 0..255, the port
// 0..65535. Nothing when the five closing bytes are not spaces.
[[nodiscard]] std::optional<EepromSettings> decodeSettingsFrame(const SettingsFrame& frame);

} // namespace zuvezuz
