#pragma once
// One board's history for the trends: every status sample at full resolution
// for the last hour, and above the samples a pyramid of summaries, each level
// 16 times coarser than the one below. A pixel column of any width is summed
// from a few dozen summaries, so drawing costs the same at any span. Samples
// older than the hour are dropped with the two finest levels; blocks of 4,096
// samples and coarser stay for the rest of the run. Plain code: no Qt.

#include "trends/core/trend_gap_rule.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace zuvezuz::trends {

// What one status datagram contributes. Bit b of `inputs` is bit b % 8 of
// input byte b / 8 (the same for `outputs`).
struct TrendSample {
    std::int64_t timeUs = 0; // the kernel's receive time, microseconds since 1970 (UTC)
    std::uint8_t adc = 0;
    std::uint32_t inputs = 0;
    std::uint32_t outputs = 0;
};

// 32 bits over a stretch of samples: the first and last state, and the bits
// that changed between two samples inside the stretch.
struct BitSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t changed = 0;
    friend bool operator==(const BitSpan&, const BitSpan&) = default;
};

// A stretch of samples: empty (count 0), one sample, a block, a pixel column.
// Gaps are silences the board's GapRule judged too long (trend_gap_rule.h).
struct TrendSummary {
    std::uint64_t count = 0;
    std::int64_t firstUs = 0;
    std::int64_t lastUs = 0;
    std::uint8_t adcFirst = 0;
    std::uint8_t adcLast = 0;
    std::uint8_t adcMin = 0;
    std::uint8_t adcMax = 0;
    bool gapBefore = false; // between the first sample and the one before it
    bool gapInside = false; // between two samples of the stretch
    BitSpan inputs;
    BitSpan outputs;

    [[nodiscard]] bool empty() const { return count == 0; }
    [[nodiscard]] static TrendSummary of(const TrendSample& sample, bool gapBefore = false);
    // Appends the stretch that follows this one (either may be empty).
    void add(const TrendSummary& later);
    friend bool operator==(const TrendSummary&, const TrendSummary&) = default;
};

class TrendHistory final {
public:
    static constexpr int kFanOutBits = 4; // each level 16 times coarser
    static constexpr int kKeptLevel = 3; // its blocks (4,096 samples) outlive the hour
    static constexpr std::uint64_t kChunkSamples = std::uint64_t(1) << (kFanOutBits * kKeptLevel);
    static constexpr std::int64_t kFullResolutionUs = 3600LL * 1000 * 1000;

    explicit TrendHistory(std::int64_t fullResolutionUs = kFullResolutionUs);
    ~TrendHistory();
    TrendHistory(TrendHistory&&) noexcept;
    TrendHistory& operator=(TrendHistory&&) noexcept;

    // A sample older than the newest (the clock was set back) is taken at
    // the newest time, so the history stays in time order.
    void append(TrendSample sample);

    // Samples appended since the start, kept one by one or not.
    [[nodiscard]] std::uint64_t sampleCount() const { return m_count; }
    // The first sample still kept one by one; those before it are in blocks
    // of kChunkSamples only.
    [[nodiscard]] std::uint64_t firstFullSample() const { return m_firstChunk * kChunkSamples; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] std::int64_t firstTimeUs() const { return m_firstUs; }
    [[nodiscard]] std::int64_t lastTimeUs() const { return m_lastUs; }
    [[nodiscard]] std::optional<TrendSample> newest() const;
    // A sample kept one by one: firstFullSample() <= index < sampleCount().
    [[nodiscard]] TrendSample sample(std::uint64_t index) const;
    // Whether that sample ended a gap (its board was silent too long before it).
    [[nodiscard]] bool gapBefore(std::uint64_t index) const;
    // Whether nothing was heard at `timeUs` by the gap rule: it lies inside a
    // gap between two samples, or after the newest by more than the rule now
    // allows. Before the first sample nothing was heard either: also true.
    [[nodiscard]] bool silentAt(std::int64_t timeUs) const;
    // The longest silence after the newest sample that is not a gap yet.
    [[nodiscard]] std::int64_t gapThresholdUs() const { return m_gapRule.thresholdUs(); }

    // Where column c of `columnCount` columns over [fromUs, toUs) begins: the
    // first whole microsecond at or after c / columnCount of the span.
    [[nodiscard]] static std::int64_t columnStart(
        std::int64_t fromUs, std::int64_t toUs, int columnCount, int column);
    // One summary per column: the samples whose time falls in the column.
    // Before firstFullSample() the unit is a kept block, placed by the time
    // of its first sample.
    [[nodiscard]] std::vector<TrendSummary> columns(
        std::int64_t fromUs, std::int64_t toUs, int columnCount) const;
    // Everything in [fromUs, toUs), by the same rule.
    [[nodiscard]] TrendSummary summarise(std::int64_t fromUs, std::int64_t toUs) const;
    // The last sample (or kept block) before `timeUs`; empty when none.
    [[nodiscard]] TrendSummary before(std::int64_t timeUs) const;

    // The first place at or after `timeUs`: a sample index, or the first
    // index of a kept block before firstFullSample(); sampleCount() when none.
    [[nodiscard]] std::uint64_t placeAt(std::int64_t timeUs) const;
    // The summary of [from, to), both places as placeAt() gives them.
    [[nodiscard]] TrendSummary summariseRange(std::uint64_t from, std::uint64_t to) const;

    // Bytes held for the samples and the summaries.
    [[nodiscard]] std::size_t memoryBytes() const;

private:
    struct Chunk;
    // Summaries in one ring of contiguous memory: a column's blocks are
    // neighbours in memory, and dropping the oldest moves nothing.
    class BlockRing {
    public:
        [[nodiscard]] std::size_t size() const { return m_size; }
        [[nodiscard]] const TrendSummary& operator[](std::size_t i) const
        {
            return m_slots[(m_head + i) & (m_slots.size() - 1)];
        }
        [[nodiscard]] TrendSummary& back()
        {
            return m_slots[(m_head + m_size - 1) & (m_slots.size() - 1)];
        }
        void push_back(const TrendSummary& block);
        void dropFront(std::size_t count);
        [[nodiscard]] std::size_t capacity() const { return m_slots.size(); }

    private:
        std::vector<TrendSummary> m_slots; // a power of two long
        std::size_t m_head = 0;
        std::size_t m_size = 0;
    };
    struct Level {
        std::uint64_t firstBlock = 0;
        BlockRing blocks;
    };

    [[nodiscard]] std::int64_t timeOf(std::uint64_t index) const;
    // placeAt(timeUs) found from an earlier place `from` (kept one by one,
    // every sample before it earlier than timeUs), adding what lies between
    // to `sum` on the way: the search climbs the levels over whole blocks and
    // comes down near the time, so the columns of a chart are summed in one
    // sweep over memory that is mostly in the cache.
    std::uint64_t sweepTo(std::uint64_t from, std::int64_t timeUs, TrendSummary& sum) const;
    // Adds the samples from place i up to `end` that come before `timeUs`;
    // returns the first place not added.
    std::uint64_t addSamples(
        std::uint64_t i, std::uint64_t end, std::int64_t timeUs, TrendSummary& sum) const;
    [[nodiscard]] TrendSummary block(int level, std::uint64_t blockIndex) const;
    [[nodiscard]] TrendSummary keptBlock(std::uint64_t blockIndex) const;
    void growLevels();
    void dropOldChunks();

    std::int64_t m_fullResolutionUs;
    GapRule m_gapRule;
    std::uint64_t m_count = 0;
    std::int64_t m_firstUs = 0;
    std::int64_t m_lastUs = 0;
    std::uint64_t m_firstChunk = 0;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    // m_levels[i] is level i + 1: blocks of 16^(i + 1) samples.
    std::vector<Level> m_levels;
};

} // namespace zuvezuz::trends
