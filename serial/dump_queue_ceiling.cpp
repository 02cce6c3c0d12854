#include "dump_queue_ceiling.h"

#include <algorithm>

namespace zuvezuz {

void DumpQueueCeiling::noteShown(std::int64_t characters, Clock::time_point now)
{
    if (!started_) {
        started_ = true;
        spanStart_ = now;
    }
    const auto elapsed = now - spanStart_;
    if (elapsed >= kSpan) {
        // Scaled to one span: an owner that was held up (a box, the pause
        // of a press) counts as slow for the time it showed nothing.
        lastSpan_ = std::int64_t(double(inSpan_) * double(kSpan.count())
            / std::chrono::duration<double, std::milli>(elapsed).count());
        inSpan_ = 0;
        spanStart_ = now;
    }
    inSpan_ += characters;
}

std::int64_t DumpQueueCeiling::characters() const
{
    return std::clamp(std::max(lastSpan_, inSpan_), kLeastCharacters, kMostCharacters);
}

} // namespace zuvezuz
