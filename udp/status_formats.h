#pragma once
// A received status datagram as one line of JSON (JSON Lines) or CSV, for
// scripts and file logs. Every byte of the datagram is escaped, so no
// datagram can break the line structure. Plain code: no Qt.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz {

// One datagram as it arrived, with its sender and the time it was read.
struct ReceivedDatagram {
    std::int64_t receivedUs = 0; // microseconds since 1970-01-01T00:00:00Z
    std::string_view fromIp; // dotted IPv4 text
    int port = 0;
    std::span<const std::uint8_t> bytes; // the whole datagram, any length
};

// "2026-12-17T07:43:45.123456Z": UTC, ISO 8601, six fraction digits.
[[nodiscard]] std::string utcTimestamp(std::int64_t microsSinceEpoch);

// Appends one JSON object and a line feed; every decoded field is a number,
// volts too (the window's digits with a full stop: 4.998). A datagram of
// more than 80 bytes gets only its time, sender and length, with
// "over_long":true.
void appendStatusJson(std::string& out, const ReceivedDatagram& datagram);

// The CSV header row, without its line end.
[[nodiscard]] std::string_view statusCsvHeader();
// Appends one CSV row and a line feed, in the columns of the header; the
// decoded columns of an over-long datagram are empty.
void appendStatusCsv(std::string& out, const ReceivedDatagram& datagram);

// Appends `text` as a JSON string, quotes included (UTF-8 passes through,
// controls, quote and backslash are escaped).
void appendJsonString(std::string& out, std::string_view text);
// Appends `text` as one quoted CSV field (quotes doubled; line ends and
// other controls become their \uXXXX form so a row is always one line).
void appendCsvField(std::string& out, std::string_view text);

} // namespace zuvezuz
