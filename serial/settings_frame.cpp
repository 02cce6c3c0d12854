/*
 * Packs six MAC values, four IP values and a port into a fixed byte array, and unpacks such an
 * array again. Both directions use the same offsets, so a layout change must be made once here and
 * holds for both. Packing accepts every value and truncates it, while unpacking can refuse.
 */
#include "settings_frame.h"

namespace zuvezuz {

namespace {
    constexpr std::size_t kMacOffset = 0;
    constexpr std::size_t kIpOffset = 6;
    constexpr std::size_t kPortHighOffset = 10;
    constexpr std::size_t kPortLowOffset = 11;
    constexpr std::uint8_t kPadding = 0x20; // bytes 12 to 16
} // namespace

SettingsFrame encodeSettingsFrame(const EepromSettings& settings)
{
    SettingsFrame frame;
    // Filling first leaves bytes 12 to 16 as padding, since the later writes stop at byte 11.
    frame.fill(kPadding);
    auto lowByte = [](std::int32_t value) {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
    };
    for (std::size_t i = 0; i < settings.mac.size(); ++i)
        frame[kMacOffset + i] = lowByte(settings.mac[i]);
    for (std::size_t i = 0; i < settings.ip.size(); ++i)
        frame[kIpOffset + i] = lowByte(settings.ip[i]);
    // Port 5002 is 0x138A, so byte 10 becomes 0x13 and byte 11 becomes 0x8A.
    const auto port = static_cast<std::uint32_t>(settings.port);
    frame[kPortHighOffset] = static_cast<std::uint8_t>((port >> 8) & 0xFFu);
    frame[kPortLowOffset] = static_cast<std::uint8_t>(port & 0xFFu);
    return frame;
}

std::optional<EepromSettings> decodeSettingsFrame(const SettingsFrame& frame)
{
    for (std::size_t i = kPortLowOffset + 1; i < frame.size(); ++i)
        if (frame[i] != kPadding)
            return std::nullopt;
    EepromSettings settings;
    for (std::size_t i = 0; i < settings.mac.size(); ++i)
        settings.mac[i] = frame[kMacOffset + i];
    for (std::size_t i = 0; i < settings.ip.size(); ++i)
        settings.ip[i] = frame[kIpOffset + i];
    settings.port = (frame[kPortHighOffset] << 8) | frame[kPortLowOffset];
    return settings;
}

} // namespace zuvezuz
