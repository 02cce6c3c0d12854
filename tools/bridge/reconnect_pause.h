#pragma once
// The pause before the bridge's next connection attempt: nominally 0.5 s,
// doubled after each failure up to 30 s, back to the start once connected.
// Each pause is drawn at random between half its nominal length and the
// whole of it, so that bridges that lost the same broker do not all come
// back in the same instant. Plain code.

#include <chrono>
#include <functional>

namespace zuvezuz::bridge {

// `nominal` scaled by a factor between 0.5 (unit 0) and 1 (unit 1); units
// outside 0..1 are taken as the nearer end.
[[nodiscard]] std::chrono::steady_clock::duration jitteredPause(
    std::chrono::steady_clock::duration nominal, double unit);

class ReconnectPause {
public:
    using Duration = std::chrono::steady_clock::duration;
    static constexpr Duration kFirst = std::chrono::milliseconds(500);
    static constexpr Duration kLast = std::chrono::seconds(30);

    // `unitRandom` draws a number in [0, 1]; unset, a generator seeded from
    // the system's entropy.
    explicit ReconnectPause(std::function<double()> unitRandom = {});

    // The next pause, after which the nominal length doubles (up to kLast).
    Duration next();
    void reset() { nominal_ = kFirst; }

private:
    std::function<double()> unitRandom_;
    Duration nominal_ = kFirst;
};

} // namespace zuvezuz::bridge
