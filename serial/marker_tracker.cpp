#include "marker_tracker.h"

namespace zuvezuz {

namespace {
    // Exact byte values: lower-case letters never match.
    constexpr std::uint8_t kMarkerWord[] = { 'V', 'E', 'R', 'S', 'I', 'O', 'N' };
    constexpr int kMarkerLength = sizeof kMarkerWord;
} // namespace

bool MarkerTracker::MarkerStep(std::uint8_t b)
{
    if (b != kMarkerWord[MarkerState])
        return false;
    if (++MarkerState < kMarkerLength)
        return false;
    MarkerState = 0;
    return true;
}

} // namespace zuvezuz
