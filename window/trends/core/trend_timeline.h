#pragma once
// Which stretch of time the trends chart shows: the newest (following, the
// default) over a chosen span or everything, or a stretch the user fixed by
// pausing, zooming or panning. Plain code: no Qt.

#include <cstdint>

namespace zuvezuz::trends {

// [fromUs, toUs), microseconds since 1970 (UTC).
struct TimeRange {
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    [[nodiscard]] std::int64_t spanUs() const { return toUs - fromUs; }
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

class TrendTimeline final {
public:
    // 0 shows everything since the first sample.
    static constexpr std::int64_t kEverything = 0;
    static constexpr std::int64_t kDefaultSpanUs = 60LL * 1000 * 1000;
    // Zoom stops at a millisecond across and at about 30 years.
    static constexpr std::int64_t kMinSpanUs = 1000;
    static constexpr std::int64_t kMaxSpanUs = 30LL * 365 * 24 * 3600 * 1000 * 1000;

    // The stretch shown, given the first and the newest sample's time.
    [[nodiscard]] TimeRange range(std::int64_t firstUs, std::int64_t newestUs) const;

    [[nodiscard]] bool following() const { return m_following; }
    // The span chosen (kEverything or microseconds); while the user's own
    // stretch is shown, its width.
    [[nodiscard]] std::int64_t spanUs() const { return m_spanUs; }

    // Follow the newest again, with the span chosen last.
    void follow();
    // Keep showing `shown` (what range() gave last) while samples come in.
    void pause(TimeRange shown);
    // A span from the buttons: following goes on with it; a fixed stretch
    // keeps its end and takes the new width.
    void setSpan(std::int64_t spanUs, TimeRange shown);
    // Zoom by `factor` (below 1: in) keeping the time at `pointerFraction`
    // of the width (0 left edge, 1 right edge) where it is. Pauses.
    void zoomAt(TimeRange shown, double pointerFraction, double factor);
    // Moves the stretch by `deltaUs` (positive: later). Pauses.
    void panBy(TimeRange shown, std::int64_t deltaUs);

private:
    bool m_following = true;
    std::int64_t m_spanUs = kDefaultSpanUs;
    TimeRange m_fixed;
};

} // namespace zuvezuz::trends
