#pragma once
// The brute-force reference of the trends' columns: every sample looked at
// once, in order, with no summaries. A history keeps samples older than its
// full-resolution time only in blocks of kChunkSamples, placed by their first
// sample's time; the reference places those blocks the same way and still
// looks at every sample inside them. Shared by the tests and the fuzz target.

#include "trends/core/trend_history.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zuvezuz::trends::reference {

// What a history keeps of `appended`: later samples never go back in time.
inline std::vector<TrendSample> inTimeOrder(std::vector<TrendSample> appended)
{
    for (std::size_t i = 1; i < appended.size(); ++i)
        appended[i].timeUs = std::max(appended[i].timeUs, appended[i - 1].timeUs);
    return appended;
}

// Whether each sample ended a gap, by the rule written out plainly: the
// interval before it against three times the lower median of up to 15
// intervals before that (once three are known), never less than 2 s.
inline std::vector<bool> gapFlags(const std::vector<TrendSample>& samples)
{
    std::vector<bool> flags(samples.size(), false);
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const std::int64_t interval = samples[i].timeUs - samples[i - 1].timeUs;
        std::int64_t threshold = 2'000'000;
        if (intervals.size() >= 3) {
            std::vector<std::int64_t> recent(
                intervals.end() - std::ptrdiff_t(std::min<std::size_t>(intervals.size(), 15)),
                intervals.end());
            std::sort(recent.begin(), recent.end());
            threshold = std::max(threshold, 3 * recent[(recent.size() - 1) / 2]);
        }
        flags[i] = interval > threshold;
        intervals.push_back(interval);
    }
    return flags;
}

// Column of `timeUs` among `columnCount` columns over [fromUs, toUs), or -1.
inline int columnOf(std::int64_t timeUs, std::int64_t fromUs, std::int64_t toUs, int columnCount)
{
    if (timeUs < fromUs || timeUs >= toUs)
        return -1;
    return int((__int128(timeUs) - fromUs) * columnCount / (__int128(toUs) - fromUs));
}

struct Column {
    std::uint64_t count = 0;
    std::int64_t firstUs = 0, lastUs = 0;
    int adcFirst = 0, adcLast = 0, adcMin = 256, adcMax = -1;
    std::uint32_t inFirst = 0, inLast = 0, inChanged = 0;
    std::uint32_t outFirst = 0, outLast = 0, outChanged = 0;
    bool gapBefore = false, gapInside = false;

    void take(const TrendSample& s, bool gap)
    {
        if (count == 0) {
            gapBefore = gap;
            firstUs = s.timeUs;
            adcFirst = s.adc;
            inFirst = s.inputs;
            outFirst = s.outputs;
        } else {
            gapInside = gapInside || gap;
            inChanged |= inLast ^ s.inputs;
            outChanged |= outLast ^ s.outputs;
        }
        ++count;
        lastUs = s.timeUs;
        adcLast = s.adc;
        adcMin = std::min(adcMin, int(s.adc));
        adcMax = std::max(adcMax, int(s.adc));
        inLast = s.inputs;
        outLast = s.outputs;
    }

    [[nodiscard]] bool matches(const TrendSummary& got) const
    {
        if (count == 0)
            return got.empty();
        return got.count == count && got.firstUs == firstUs && got.lastUs == lastUs
            && got.adcFirst == adcFirst && got.adcLast == adcLast && got.adcMin == adcMin
            && got.adcMax == adcMax && got.gapBefore == gapBefore && got.gapInside == gapInside
            && got.inputs == BitSpan { inFirst, inLast, inChanged }
        && got.outputs == BitSpan { outFirst, outLast, outChanged };
    }
};

// `samples` in time order; the first `firstFull` of them are kept in blocks.
inline std::vector<Column> columns(const std::vector<TrendSample>& samples, std::uint64_t firstFull,
    std::int64_t fromUs, std::int64_t toUs, int columnCount)
{
    std::vector<Column> result(static_cast<std::size_t>(columnCount));
    const std::vector<bool> gaps = gapFlags(samples);
    std::size_t i = 0;
    while (i < samples.size()) {
        const bool blocked = i < firstFull;
        const std::size_t unitEnd = blocked
            ? std::min<std::size_t>(i + TrendHistory::kChunkSamples, samples.size())
            : i + 1;
        const int c = columnOf(samples[i].timeUs, fromUs, toUs, columnCount);
        if (c >= 0)
            for (std::size_t k = i; k < unitEnd; ++k)
                result[std::size_t(c)].take(samples[k], gaps[k]);
        i = unitEnd;
    }
    return result;
}

} // namespace zuvezuz::trends::reference
