#include "trends/core/trend_gap_rule.h"

#include <algorithm>

namespace zuvezuz::trends {

std::int64_t GapRule::thresholdUs() const
{
    if (m_known < kMinKnown)
        return kFloorUs;
    std::array<std::int64_t, kRecentIntervals> sorted = m_recent;
    const auto end = sorted.begin() + std::ptrdiff_t(m_known);
    // With an even count, the lower of the two middles: the stricter rule.
    const auto middle = sorted.begin() + std::ptrdiff_t((m_known - 1) / 2);
    std::nth_element(sorted.begin(), middle, end);
    return std::max(kFactor * *middle, kFloorUs);
}

bool GapRule::endsGap(std::int64_t intervalUs)
{
    // Below the floor no median can make it a gap: the common case costs a
    // comparison and a store.
    const bool gap = intervalUs > kFloorUs && intervalUs > thresholdUs();
    m_recent[m_next] = intervalUs;
    m_next = (m_next + 1) % kRecentIntervals;
    m_known = std::min(m_known + 1, kRecentIntervals);
    return gap;
}

} // namespace zuvezuz::trends
