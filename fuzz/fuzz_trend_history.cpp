// Any series of samples (times that step forward, stand still, jump or go
// back; any values) and any queries: every column of the history's summaries
// equals the brute-force reference's, with a full-resolution time short
// enough that blocks beyond it come into play.
#include "trends/core/trend_history.h"
#include "trend_reference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zuvezuz::trends;
    FuzzedDataProvider input(data, size);
    const std::int64_t fullResolutionUs = input.ConsumeIntegralInRange<std::int64_t>(1, 50'000'000);
    // Many samples from few bytes: each step repeats its sample a few times.
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 40'000);
    std::vector<TrendSample> series;
    series.reserve(count);
    std::int64_t time = input.ConsumeIntegral<std::int32_t>();
    TrendSample sample;
    while (series.size() < count && input.remaining_bytes() > 8) {
        const int repeat = input.ConsumeIntegralInRange<int>(1, 64);
        const std::int64_t step = input.ConsumeIntegralInRange<std::int64_t>(-100'000, 2'000'000);
        sample.adc = input.ConsumeIntegral<std::uint8_t>();
        sample.inputs ^= std::uint32_t(1) << input.ConsumeIntegralInRange<int>(0, 31);
        sample.outputs
            = input.ConsumeBool() ? input.ConsumeIntegral<std::uint32_t>() : sample.outputs;
        for (int r = 0; r < repeat && series.size() < count; ++r) {
            time += step;
            sample.timeUs = time;
            series.push_back(sample);
        }
    }
    TrendHistory history(fullResolutionUs);
    for (const TrendSample& s : series)
        history.append(s);
    const std::vector<TrendSample> kept = reference::inTimeOrder(series);
    if (history.sampleCount() != kept.size())
        std::abort();
    if (kept.empty())
        return 0;

    const std::int64_t first = kept.front().timeUs;
    const std::int64_t span = kept.back().timeUs - first + 1;
    for (int query = 0; query < 4 && input.remaining_bytes() >= 6; ++query) {
        const std::int64_t from
            = first + input.ConsumeIntegralInRange<std::int64_t>(-span / 4, span);
        const std::int64_t width = input.ConsumeIntegralInRange<std::int64_t>(1, span + span / 4);
        const int columnCount = input.ConsumeIntegralInRange<int>(1, 2000);
        const auto got = history.columns(from, from + width, columnCount);
        const auto want
            = reference::columns(kept, history.firstFullSample(), from, from + width, columnCount);
        for (int c = 0; c < columnCount; ++c)
            if (!want[std::size_t(c)].matches(got[std::size_t(c)]))
                std::abort();
    }
    return 0;
}
