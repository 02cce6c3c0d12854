/*
 * Holds a window on time that is either worked out from the newest sample at each call or stands
 * still at a fixed stretch. Zooming, panning and pausing take the stretch now shown from the
 * caller, store a fixed one and stop the following; follow() or a span of everything starts it
 * again.
 */
#include "trends/core/trend_timeline.h"

#include <algorithm>
#include <cmath>

namespace zuvezuz::trends {

TimeRange TrendTimeline::range(std::int64_t firstUs, std::int64_t newestUs) const
{
    if (!m_following)
        return m_fixed;
    // The newest sample sits just inside the right edge.
    const std::int64_t end = newestUs + 1;
    if (m_spanUs == kEverything)
        return { std::min(firstUs, newestUs), std::max(end, firstUs + kMinSpanUs) };
    return { end - m_spanUs, end };
}

void TrendTimeline::follow() { m_following = true; }

void TrendTimeline::pause(TimeRange shown)
{
    m_following = false;
    m_fixed = shown;
}

void TrendTimeline::setSpan(std::int64_t spanUs, TimeRange shown)
{
    m_spanUs = spanUs;
    if (m_following || spanUs == kEverything) {
        m_following = true;
        return;
    }
    m_fixed = { shown.toUs - spanUs, shown.toUs };
}

void TrendTimeline::zoomAt(TimeRange shown, double pointerFraction, double factor)
{
    const double fraction = std::clamp(pointerFraction, 0.0, 1.0);
    const double oldSpan = double(shown.spanUs());
    const double newSpan = std::clamp(oldSpan * factor, double(kMinSpanUs), double(kMaxSpanUs));
    // The time under the pointer, kept exactly where it is.
    const std::int64_t pointer = shown.fromUs + std::llround(fraction * oldSpan);
    // With 0 to 1,000,000 shown, the pointer at 0.25 and a factor of 0.5, the pointer's time is
    // 250,000 and the new stretch runs from 125,000 to 625,000.
    const std::int64_t from = pointer - std::llround(fraction * newSpan);
    m_fixed = { from, from + std::llround(newSpan) };
    m_spanUs = m_fixed.spanUs();
    m_following = false;
}

void TrendTimeline::panBy(TimeRange shown, std::int64_t deltaUs)
{
    m_fixed = { shown.fromUs + deltaUs, shown.toUs + deltaUs };
    m_following = false;
}

} // namespace zuvezuz::trends
