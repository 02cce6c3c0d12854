#pragma once
// The trends in words and in rows: the chart's accessible description, the
// names of the bit rows, and the CSV of "Copy values". Plain code: no Qt.

#include "trends/core/trend_history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz::trends {

// "0.3" for bit 3 of byte 0: bit b of a strip is bit b % 8 of byte b / 8.
[[nodiscard]] std::string bitName(int bit);
// "0.3, 1.5" for the set bits of `mask`; "none" when no bit is set.
[[nodiscard]] std::string bitList(std::uint32_t mask);

// What the description tells: the newest ADC reading (empty before the
// first datagram) and the stretch shown.
struct DescriptionFacts {
    std::optional<std::uint8_t> newestAdc;
    TrendSummary shown;
    // Inputs that differ at the left edge from the state before it count as
    // changed too.
    std::uint32_t inputsChanged = 0;
};

// "ADC 2.5088 V. Inputs changed: 0.3, 1.5. Shown: 0.0196 V to 4.998 V." with
// the volt texts of the main window in the locale's `decimalSeparator`.
[[nodiscard]] std::string describe(
    const DescriptionFacts& facts, std::string_view decimalSeparator);

// The CSV header row of the values, without its line end.
[[nodiscard]] std::string_view valuesCsvHeader();
// Appends one row per sample of [fromUs, toUs), or, when that would be more
// than `maxRows` rows or the samples are no longer kept one by one, one row
// per block of samples (its first time, its sample count, its last values,
// its ADC minimum and maximum). The last column, gap, is 1 where the board
// was silent too long (GapRule) before the row's datagram, or before any of
// its block's. Returns the rows written.
std::uint64_t appendValuesCsv(std::string& out, const TrendHistory& history, std::int64_t fromUs,
    std::int64_t toUs, std::uint64_t maxRows = 1'000'000);

} // namespace zuvezuz::trends
