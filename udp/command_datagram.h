#pragma once
// The 80-byte command datagram the window sends to the board: four output
// bytes, the PWM byte, the control byte and fixed marker bytes. Plain code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zuvezuz {

inline constexpr std::size_t kDatagramSize = 80;

using CommandDatagram = std::array<std::uint8_t, kDatagramSize>;

// Byte offsets of the command datagram.
inline constexpr std::size_t kCommandOutputs = 0; // four bytes
inline constexpr std::size_t kCommandFixedHead = 48; // twelve bytes: 70 .. 81
inline constexpr std::size_t kCommandPwm = 66;
inline constexpr std::size_t kCommandFixedTail = 75; // four bytes: 76 .. 79
inline constexpr std::size_t kCommandControl = 79;

// Every byte the datagram gives no meaning holds this value, the same in
// every datagram, so that two presses without a change send equal bytes.
inline constexpr std::uint8_t kCommandFill = 0x00;

// The up-down positions a command carries; only the low 8 bits are sent.
struct CommandPositions {
    std::array<int, 4> outputs {}; // UpDown2, UpDown6, UpDown9, UpDown10
    int pwm = 0; // UpDown11
    int control = 0; // UpDown1
};

[[nodiscard]] CommandDatagram encodeCommandDatagram(const CommandPositions& positions);

// What the board reads back out of a command datagram (the simulator's side).
struct CommandFields {
    std::array<std::uint8_t, 4> outputs {};
    std::uint8_t pwm = 0;
    std::uint8_t control = 0;
};

[[nodiscard]] CommandFields decodeCommandDatagram(
    std::span<const std::uint8_t, kDatagramSize> bytes);

} // namespace zuvezuz
