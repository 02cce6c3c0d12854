#pragma once
// When a board's silence counts as a gap in its trends: an interval between
// two of its datagrams longer than
//
//     max(kFactor × the median of its last kRecentIntervals intervals, kFloorUs)
//
// The median follows the board's own pace (polled every 10 ms or every
// 10 s) and is not moved by a few lost datagrams; three times it lets two
// datagrams in a row go missing before the line breaks. The floor is the
// window's own wait for an answer (2 s): a shorter silence is not one the
// operator is told about anywhere else. Until kMinKnown intervals are known
// there is no usual pace yet and the floor alone decides. Each interval is
// judged by the intervals before it, once, as it arrives, so a change of
// pace breaks the line until the new pace is the usual one. Plain code: no Qt.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zuvezuz::trends {

class GapRule final {
public:
    static constexpr std::int64_t kFloorUs = 2'000'000;
    static constexpr std::int64_t kFactor = 3;
    static constexpr std::size_t kRecentIntervals = 15; // odd: one middle
    static constexpr std::size_t kMinKnown = 3;

    // Judges the interval that ended with a datagram, then counts it among
    // the recent ones. True: nothing was heard for longer than the rule allows.
    bool endsGap(std::int64_t intervalUs);
    // The longest silence that is not a gap now.
    [[nodiscard]] std::int64_t thresholdUs() const;

private:
    std::array<std::int64_t, kRecentIntervals> m_recent {};
    std::size_t m_known = 0; // up to kRecentIntervals
    std::size_t m_next = 0; // where the next interval goes
};

} // namespace zuvezuz::trends
