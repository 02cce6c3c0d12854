#pragma once
// Receive times as text: UTC, ISO 8601 extended format with milliseconds
// ("2026-12-17T08:51:00.123Z"), and the compact form that names the log
// files ("20261217T085100Z", no colons, so the names travel to any disk).

#include <cstdint>
#include <string>

namespace zuvezuz {

// Length of a stamp: "YYYY-MM-DDTHH:MM:SS.mmmZ".
inline constexpr std::size_t kUtcStampLength = 24;

// Appends the stamp of `microsecondsSince1970` (UTC; earlier times too).
// Remembers the last whole second, so a stream of receive times costs a
// few digit writes each, not a calendar computation.
class UtcStamper {
public:
    void append(std::string& out, std::int64_t microsecondsSince1970);

private:
    std::int64_t m_second = INT64_MIN;
    char m_secondText[20] = {}; // "YYYY-MM-DDTHH:MM:SS"
};

[[nodiscard]] std::string utcStamp(std::int64_t microsecondsSince1970);
// "YYYYMMDDTHHMMSSZ" of the same instant.
[[nodiscard]] std::string compactUtcStamp(std::int64_t microsecondsSince1970);

} // namespace zuvezuz
