/*
 * Stores one board's samples in time order twice: one by one in chunks, and as summaries in levels
 * of ever larger blocks. append writes both, then drops chunks past the full-resolution time with
 * their finer blocks, so older times are known only by blocks of a whole chunk. Queries turn times
 * into sample indexes and add up the coarsest blocks that fit, so a long range costs few steps.
 * Both need times that never go back.
 */
#include "trends/core/trend_history.h"

#include <algorithm>
#include <cassert>

namespace zuvezuz::trends {

namespace {

    // Samples in one block of a level: 1 at level 0, 16 at level 1, 256 at level 2.
    constexpr std::uint64_t blockSize(int level)
    {
        return std::uint64_t(1) << (TrendHistory::kFanOutBits * level);
    }

    void addBits(BitSpan& span, const BitSpan& later)
    {
        // The step between the two spans counts as well: last 01 followed by first 11 marks bit 1
        // as changed even when neither span changed inside.
        span.changed |= later.changed | (span.last ^ later.first);
        span.last = later.last;
    }

} // namespace

// Structure of arrays: 17 bytes and a bit a sample, no padding.
struct TrendHistory::Chunk {
    static constexpr std::size_t kWords = kChunkSamples / 64;
    std::int64_t times[kChunkSamples];
    std::uint32_t inputs[kChunkSamples];
    std::uint32_t outputs[kChunkSamples];
    std::uint8_t adc[kChunkSamples];
    std::uint64_t gaps[kWords]; // bit o: sample o ended a gap

    [[nodiscard]] bool gapAt(std::size_t o) const { return (gaps[o / 64] >> (o % 64)) & 1; }
    // Whether any of the samples [from, to) ended a gap.
    [[nodiscard]] bool anyGap(std::size_t from, std::size_t to) const
    {
        // Samples 70 to 130 take 58 bits of word 1 from bit 6, then 2 bits of word 2. A full word
        // needs its own mask, as shifting 64 bits by 64 is undefined.
        while (from < to) {
            const std::size_t word = from / 64;
            const std::size_t end = std::min(to, (word + 1) * 64);
            const std::size_t width = end - from;
            const std::uint64_t mask
                = (width == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1) << (from % 64);
            if (gaps[word] & mask)
                return true;
            from = end;
        }
        return false;
    }
};

TrendSummary TrendSummary::of(const TrendSample& sample, bool gapBefore)
{
    TrendSummary s;
    s.count = 1;
    s.gapBefore = gapBefore;
    s.firstUs = s.lastUs = sample.timeUs;
    s.adcFirst = s.adcLast = s.adcMin = s.adcMax = sample.adc;
    s.inputs = { sample.inputs, sample.inputs, 0 };
    s.outputs = { sample.outputs, sample.outputs, 0 };
    return s;
}

// Order matters: the later summary must hold samples that follow these, or the last values and
// changed bits come out wrong. Empty summaries change nothing, so a sum can start from one.
void TrendSummary::add(const TrendSummary& later)
{
    if (later.empty())
        return;
    if (empty()) {
        *this = later;
        return;
    }
    count += later.count;
    // A gap before the later part lies between the two once joined; the sum's own gapBefore stays
    // that of its first sample.
    gapInside = gapInside || later.gapBefore || later.gapInside;
    lastUs = later.lastUs;
    adcLast = later.adcLast;
    adcMin = std::min(adcMin, later.adcMin);
    adcMax = std::max(adcMax, later.adcMax);
    addBits(inputs, later.inputs);
    addBits(outputs, later.outputs);
}

void TrendHistory::BlockRing::push_back(const TrendSummary& block)
{
    if (m_size == m_slots.size()) {
        // The slots number 16 and then double, a power of two, so the mask wraps an index like a
        // remainder. Growing copies the blocks out in order, hence the head at 0.
        std::vector<TrendSummary> grown(std::max<std::size_t>(16, m_slots.size() * 2));
        for (std::size_t i = 0; i < m_size; ++i)
            grown[i] = (*this)[i];
        m_slots = std::move(grown);
        m_head = 0;
    }
    m_slots[(m_head + m_size) & (m_slots.size() - 1)] = block;
    ++m_size;
}

void TrendHistory::BlockRing::dropFront(std::size_t count)
{
    count = std::min(count, m_size);
    m_head = (m_head + count) & (m_slots.size() - 1);
    m_size -= count;
}

TrendHistory::TrendHistory(std::int64_t fullResolutionUs) : m_fullResolutionUs(fullResolutionUs) { }

TrendHistory::~TrendHistory() = default;
TrendHistory::TrendHistory(TrendHistory&&) noexcept = default;
TrendHistory& TrendHistory::operator=(TrendHistory&&) noexcept = default;

void TrendHistory::append(TrendSample sample)
{
    bool gap = false;
    if (m_count == 0) {
        m_firstUs = sample.timeUs;
    } else {
        // A time that steps back is held at the last one: 90 after 100 is stored as 100. The
        // binary searches need times that never fall.
        sample.timeUs = std::max(sample.timeUs, m_lastUs);
        gap = m_gapRule.endsGap(sample.timeUs - m_lastUs);
    }
    m_lastUs = sample.timeUs;

    // Must run before this sample is counted in: a new level copies the top level's first block,
    // which at this moment holds exactly the samples so far.
    growLevels();
    const std::uint64_t offset = m_count % kChunkSamples;
    if (offset == 0) {
        m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
        // The chunk's memory comes uninitialised; the gap bits are set with OR, so they must start
        // at zero, while the other arrays are written before they are read.
        std::fill(std::begin(m_chunks.back()->gaps), std::end(m_chunks.back()->gaps), 0);
    }
    Chunk& chunk = *m_chunks.back();
    chunk.times[offset] = sample.timeUs;
    chunk.inputs[offset] = sample.inputs;
    chunk.outputs[offset] = sample.outputs;
    chunk.adc[offset] = sample.adc;
    chunk.gaps[offset / 64] |= std::uint64_t(gap) << (offset % 64);

    const TrendSummary one = TrendSummary::of(sample, gap);
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        Level& level = m_levels[i];
        const std::uint64_t b = m_count >> (kFanOutBits * int(i + 1));
        if (b == level.firstBlock + level.blocks.size())
            level.blocks.push_back(one);
        else
            level.blocks.back().add(one);
    }
    ++m_count;
    dropOldChunks();
}

// A new level comes when the top one is about to start its second block;
// its first block is the top one's first.
void TrendHistory::growLevels()
{
    // The first pass comes at the second sample, when sample 0 becomes the first block of level 1;
    // level 2 follows at sample 16, from the block of samples 0 to 15.
    while (m_count >= blockSize(int(m_levels.size()))) {
        const int top = int(m_levels.size());
        Level level;
        level.blocks.push_back(block(top, 0));
        m_levels.push_back(std::move(level));
    }
}

void TrendHistory::dropOldChunks()
{
    // The newest chunk always stays, so the newest samples are always there.
    while (m_chunks.size() > 1
        && m_chunks.front()->times[kChunkSamples - 1] < m_lastUs - m_fullResolutionUs) {
        // Even this chunk's last sample is older than the full-resolution time. The levels finer
        // than kKeptLevel lose their blocks of the same samples; kKeptLevel and coarser keep
        // theirs for good and answer for the dropped times.
        m_chunks.pop_front();
        ++m_firstChunk;
        for (int level = 1; level < kKeptLevel; ++level) {
            Level& finer = m_levels[std::size_t(level - 1)];
            const std::uint64_t blocks = kChunkSamples / blockSize(level);
            finer.blocks.dropFront(blocks);
            finer.firstBlock += blocks;
        }
    }
}

std::optional<TrendSample> TrendHistory::newest() const
{
    if (m_count == 0)
        return std::nullopt;
    return sample(m_count - 1);
}

TrendSample TrendHistory::sample(std::uint64_t index) const
{
    assert(index >= firstFullSample() && index < m_count);
    const Chunk& chunk = *m_chunks[std::size_t(index / kChunkSamples - m_firstChunk)];
    const std::size_t offset = std::size_t(index % kChunkSamples);
    return { chunk.times[offset], chunk.adc[offset], chunk.inputs[offset], chunk.outputs[offset] };
}

bool TrendHistory::gapBefore(std::uint64_t index) const
{
    assert(index >= firstFullSample() && index < m_count);
    return m_chunks[std::size_t(index / kChunkSamples - m_firstChunk)]->gapAt(
        std::size_t(index % kChunkSamples));
}

bool TrendHistory::silentAt(std::int64_t timeUs) const
{
    if (m_count == 0 || timeUs < m_firstUs)
        return true;
    // The first place after the time: the gap, if any, ends there. A sample
    // at the time itself was heard then.
    const std::uint64_t next = placeAt(timeUs + 1);
    if (next > placeAt(timeUs))
        return false;
    // No sample follows yet, so the rule's present threshold decides: with the floor of 2 s and
    // the newest sample at 10 s, 12 s is not silent and anything later is.
    if (next >= m_count)
        return timeUs - m_lastUs > m_gapRule.thresholdUs();
    if (next < firstFullSample())
        return keptBlock(next / kChunkSamples).gapBefore;
    return gapBefore(next);
}

std::int64_t TrendHistory::timeOf(std::uint64_t index) const
{
    return m_chunks[std::size_t(index / kChunkSamples - m_firstChunk)]
        ->times[index % kChunkSamples];
}

TrendSummary TrendHistory::block(int level, std::uint64_t blockIndex) const
{
    if (level == 0)
        return TrendSummary::of(sample(blockIndex), gapBefore(blockIndex));
    const Level& l = m_levels[std::size_t(level - 1)];
    assert(blockIndex >= l.firstBlock && blockIndex - l.firstBlock < l.blocks.size());
    return l.blocks[std::size_t(blockIndex - l.firstBlock)];
}

TrendSummary TrendHistory::keptBlock(std::uint64_t blockIndex) const
{
    return block(kKeptLevel, blockIndex);
}

std::int64_t TrendHistory::columnStart(
    std::int64_t fromUs, std::int64_t toUs, int columnCount, int column)
{
    // Rounded up: a time t is then in column floor((t - from) * count / span).
    const __int128 span = __int128(toUs) - fromUs;
    // From 0 to 10 in 3 columns the starts are 0, 4 and 7, and column 3 gives the end, 10. Time 3
    // is in column 0 (9 / 10), time 4 in column 1 (12 / 10). The 128 bits keep the product from
    // overflowing.
    return fromUs + std::int64_t((span * column + columnCount - 1) / columnCount);
}

// The index of the first sample at or after the time, or m_count when there is none. Where the
// single samples are gone the answer is a chunk's start, so a range cut there takes or leaves a
// whole block.
std::uint64_t TrendHistory::placeAt(std::int64_t timeUs) const
{
    const std::uint64_t full = firstFullSample();
    if (m_count == 0)
        return 0;
    if (timeUs > timeOf(full)) {
        std::uint64_t low = full + 1;
        std::uint64_t high = m_count;
        while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (timeOf(mid) < timeUs)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    // At or before the first sample kept one by one: a kept block's start.
    std::uint64_t low = 0;
    std::uint64_t high = m_firstChunk;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        // A block goes by its first sample: one that starts at 50 and ends at 70 counts as before
        // 60, and the place is the start of the next.
        if (keptBlock(mid).firstUs < timeUs)
            low = mid + 1;
        else
            high = mid;
    }
    return low * kChunkSamples;
}

std::uint64_t TrendHistory::addSamples(
    std::uint64_t i, std::uint64_t end, std::int64_t timeUs, TrendSummary& sum) const
{
    end = std::min(end, m_count);
    while (i < end) {
        const Chunk& chunk = *m_chunks[std::size_t(i / kChunkSamples - m_firstChunk)];
        const std::size_t first = std::size_t(i % kChunkSamples);
        const std::size_t stop
            = std::size_t(std::min<std::uint64_t>(kChunkSamples, first + (end - i)));
        // The samples before the time, then their sum in locals: the ADC
        // bytes may alias anything, so sums kept in `sum` would be stored
        // and loaded again at every sample.
        std::size_t upTo = first;
        while (upTo < stop && chunk.times[upTo] < timeUs)
            ++upTo;
        std::size_t o = first;
        if (o < upTo && sum.empty()) {
            sum = TrendSummary::of(
                { chunk.times[o], chunk.adc[o], chunk.inputs[o], chunk.outputs[o] },
                chunk.gapAt(o));
            ++o;
        }
        if (o < upTo) {
            sum.gapInside = sum.gapInside || chunk.anyGap(o, upTo);
            std::uint8_t adcMin = sum.adcMin;
            std::uint8_t adcMax = sum.adcMax;
            std::uint32_t inputsChanged = sum.inputs.changed;
            std::uint32_t inputsLast = sum.inputs.last;
            std::uint32_t outputsChanged = sum.outputs.changed;
            std::uint32_t outputsLast = sum.outputs.last;
            for (std::size_t k = o; k < upTo; ++k) {
                adcMin = std::min(adcMin, chunk.adc[k]);
                adcMax = std::max(adcMax, chunk.adc[k]);
                inputsChanged |= inputsLast ^ chunk.inputs[k];
                inputsLast = chunk.inputs[k];
                outputsChanged |= outputsLast ^ chunk.outputs[k];
                outputsLast = chunk.outputs[k];
            }
            sum.count += upTo - o;
            sum.lastUs = chunk.times[upTo - 1];
            sum.adcLast = chunk.adc[upTo - 1];
            sum.adcMin = adcMin;
            sum.adcMax = adcMax;
            sum.inputs = { sum.inputs.first, inputsLast, inputsChanged };
            sum.outputs = { sum.outputs.first, outputsLast, outputsChanged };
        }
        i += upTo - first;
        if (upTo < stop)
            return i; // the time came
    }
    return i;
}

// Sums the samples up to the time in one pass and returns the place of the first one left, where
// the next column goes on. The start must be among the samples kept one by one.
std::uint64_t TrendHistory::sweepTo(
    std::uint64_t from, std::int64_t timeUs, TrendSummary& sum) const
{
    const int top = int(m_levels.size());
    // Up: samples to the next block of 16, then whole blocks that end before
    // the time, a level coarser whenever a block of the next level begins.
    std::uint64_t i = addSamples(from, (from | (blockSize(1) - 1)) + 1, timeUs, sum);
    if (i >= m_count || (i & (blockSize(1) - 1)) != 0)
        return i; // the time came first, or the samples ended
    int level = top >= 1 ? 1 : 0;
    if (level == 0)
        return addSamples(i, m_count, timeUs, sum);
    for (;;) {
        // The newest block may be partly filled: with 40 samples block 2 of level 1 ends at sample
        // 39, yet i moves on to 48.
        if (i >= m_count)
            return m_count;
        const Level& l = m_levels[std::size_t(level - 1)];
        const TrendSummary& block
            = l.blocks[std::size_t((i >> (kFanOutBits * level)) - l.firstBlock)];
        if (block.lastUs >= timeUs)
            break;
        sum.add(block);
        i = ((i >> (kFanOutBits * level)) + 1) << (kFanOutBits * level);
        if (level < top && (i & (blockSize(level + 1) - 1)) == 0)
            ++level;
    }
    // Down: the time falls inside this block; its finer blocks before the
    // one that reaches the time belong to the sum, then its samples.
    while (level > 1) {
        --level;
        const Level& l = m_levels[std::size_t(level - 1)];
        // Needs no bound: the block above has a last sample at or after the time, so one of its
        // finer blocks does too and stops the loop.
        for (;;) {
            const TrendSummary& block
                = l.blocks[std::size_t((i >> (kFanOutBits * level)) - l.firstBlock)];
            if (block.lastUs >= timeUs)
                break;
            sum.add(block);
            i += blockSize(level);
        }
    }
    return addSamples(i, m_count, timeUs, sum);
}

// From 10 to 40: samples 10 to 15 one by one, samples 16 to 31 as one block of level 1, then 32 to
// 39 one by one.
TrendSummary TrendHistory::summariseRange(std::uint64_t from, std::uint64_t to) const
{
    TrendSummary sum;
    const int top = int(m_levels.size());
    std::uint64_t i = from;
    int level = 0;
    while (i < to) {
        // As coarse as the place's alignment and the rest of the range allow.
        while (
            level < top && (i & (blockSize(level + 1) - 1)) == 0 && to - i >= blockSize(level + 1))
            ++level;
        while (blockSize(level) > to - i)
            --level;
        // Before the first full sample only blocks of a whole chunk or more remain. Both ends come
        // from placeAt, which gives chunk starts there, so no finer step is needed.
        assert(i >= firstFullSample() || level >= kKeptLevel);
        sum.add(block(level, i >> (kFanOutBits * level)));
        i += blockSize(level);
    }
    return sum;
}

std::vector<TrendSummary> TrendHistory::columns(
    std::int64_t fromUs, std::int64_t toUs, int columnCount) const
{
    std::vector<TrendSummary> result(std::size_t(std::max(columnCount, 0)));
    if (columnCount <= 0 || toUs <= fromUs || m_count == 0)
        return result;
    const std::uint64_t full = firstFullSample();
    std::uint64_t start = placeAt(fromUs);
    for (int c = 0; c < columnCount; ++c) {
        const std::int64_t endUs = columnStart(fromUs, toUs, columnCount, c + 1);
        // Among the samples kept one by one, from where the last column ended.
        if (start >= full) {
            start = sweepTo(start, endUs, result[std::size_t(c)]);
        } else {
            // Among the dropped samples a block goes whole into the column that holds its first
            // sample; further columns it spans stay empty, as their start and end are the same
            // place.
            const std::uint64_t end = placeAt(endUs);
            result[std::size_t(c)] = summariseRange(start, end);
            start = end;
        }
    }
    return result;
}

TrendSummary TrendHistory::summarise(std::int64_t fromUs, std::int64_t toUs) const
{
    if (toUs <= fromUs)
        return {};
    return summariseRange(placeAt(fromUs), placeAt(toUs));
}

TrendSummary TrendHistory::before(std::int64_t timeUs) const
{
    const std::uint64_t place = placeAt(timeUs);
    if (place == 0)
        return {};
    // At the first full sample itself the one before is already gone, so the last kept block
    // stands in for it, with all its samples.
    if (place <= firstFullSample())
        return keptBlock(place / kChunkSamples - 1);
    return TrendSummary::of(sample(place - 1), gapBefore(place - 1));
}

std::size_t TrendHistory::memoryBytes() const
{
    std::size_t bytes = m_chunks.size() * sizeof(Chunk);
    for (const Level& level : m_levels)
        bytes += level.blocks.capacity() * sizeof(TrendSummary);
    return bytes;
}

} // namespace zuvezuz::trends
