#pragma once
// The board's 80-byte status datagram: its record, the board-side encoder the
// simulator uses, and the texts the window shows. Plain code.

#include "command_datagram.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz {

using StatusDatagram = std::array<std::uint8_t, kDatagramSize>;

// Byte offsets of the status datagram; multi-byte values are little-endian.
inline constexpr std::size_t kStatusOutputs = 0; // four bytes
inline constexpr std::size_t kStatusInputs = 16; // four bytes
inline constexpr std::size_t kStatusAdc = 64;
inline constexpr std::size_t kStatusPlcTime = 68; // uint32, seconds
inline constexpr std::size_t kStatusError1 = 72;
inline constexpr std::size_t kStatusError2 = 73;
inline constexpr std::size_t kStatusControl = 79;

// Everything a status datagram tells about the board.
struct StatusRecord {
    std::array<std::uint8_t, 4> outputs {};
    std::array<std::uint8_t, 4> inputs {};
    std::uint8_t adcCount = 0;
    std::uint32_t plcTime = 0; // the board's running time in seconds
    std::uint8_t error1 = 0;
    std::uint8_t error2 = 0;
    std::uint8_t control = 0;

    friend bool operator==(const StatusRecord&, const StatusRecord&) = default;
};

// A received datagram longer than the status datagram is not decoded: every
// front end marks it instead.
[[nodiscard]] constexpr bool isOverLongStatus(std::size_t length) { return length > kDatagramSize; }

// Decodes the bytes of one datagram. Fields that lie beyond the end of a
// short datagram read as zero; bytes past the 80th are ignored (callers
// reject such datagrams before they read them).
[[nodiscard]] StatusRecord decodeStatusDatagram(std::span<const std::uint8_t> received);

// The board's side: a status datagram with every unused byte zero.
[[nodiscard]] StatusDatagram encodeStatusDatagram(const StatusRecord& record);

// The running time as the window shows it.
struct PlcTimeParts {
    std::uint32_t days = 0;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
};

[[nodiscard]] PlcTimeParts splitPlcTime(std::uint32_t seconds);

// The caption of every status display, as UTF-8.
struct StatusTexts {
    std::array<std::string, 4> outputs;
    std::array<std::string, 4> inputs;
    std::string adcCount;
    std::string volts;
    std::string days;
    std::string hours;
    std::string minutes;
    std::string seconds;
    std::string error1;
    std::string error2;
    std::string control;
};

// `decimalSeparator` is the locale's, as UTF-8 (it is not always one byte).
[[nodiscard]] StatusTexts statusTexts(
    const StatusRecord& record, std::string_view decimalSeparator = ".");

} // namespace zuvezuz
