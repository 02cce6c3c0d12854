/*
 * Computes randomised reconnect pauses whose nominal length doubles per call: 0.5, 1, 2, 4, 8, 16,
 * then 30 s.
 */
#include "reconnect_pause.h"

#include <algorithm>
#include <random>

namespace zuvezuz::bridge {

std::chrono::steady_clock::duration jitteredPause(
    std::chrono::steady_clock::duration nominal, double unit)
{
    // Unit 0.25 gives 0.625, so a nominal 2 s becomes 1.25 s.
    const double factor = 0.5 + 0.5 * std::clamp(unit, 0.0, 1.0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(nominal * factor);
}

ReconnectPause::ReconnectPause(std::function<double()> unitRandom)
    : unitRandom_(std::move(unitRandom))
{
    if (!unitRandom_)
        unitRandom_ = [generator = std::mt19937_64(std::random_device {}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
        };
}

ReconnectPause::Duration ReconnectPause::next()
{
    const Duration pause = jitteredPause(nominal_, unitRandom_());
    // Doubled only after the draw, so the first pause uses kFirst; 16 s doubles to 32 and is cut
    // to 30.
    nominal_ = std::min(nominal_ * 2, kLast);
    return pause;
}

} // namespace zuvezuz::bridge
