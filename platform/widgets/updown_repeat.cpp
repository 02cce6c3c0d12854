/*
 * Interpolates in whole milliseconds between two clamped ends.
 */
#include "updown_repeat.h"

namespace zuvezuz {

std::chrono::milliseconds arrowRepeatInterval(std::chrono::milliseconds held)
{
    if (held <= kArrowSpeedUpFrom)
        return kArrowRepeatSlowest;
    if (held >= kArrowSpeedUpUntil)
        return kArrowRepeatFastest;
    const auto span = (kArrowSpeedUpUntil - kArrowSpeedUpFrom).count();
    const auto into = (held - kArrowSpeedUpFrom).count();
    const auto range = (kArrowRepeatSlowest - kArrowRepeatFastest).count();
    // Multiplied before dividing: 1250 ms held gives 100 - 90 * 750 / 1500 = 55, while 750 / 1500
    // first would truncate to 0.
    return kArrowRepeatSlowest - std::chrono::milliseconds(range * into / span);
}

} // namespace zuvezuz
