#pragma once
// How fast a held up-down arrow repeats: slowly at first, so that a short
// hold moves a few steps, then faster the longer it is held, so that the
// whole range of a byte takes seconds, not half a minute.

#include <chrono>

namespace zuvezuz {

// From the press to the first repeat.
inline constexpr std::chrono::milliseconds kArrowRepeatDelay { 300 };
// Between repeats while the hold is young, and once it has sped up fully.
inline constexpr std::chrono::milliseconds kArrowRepeatSlowest { 100 };
inline constexpr std::chrono::milliseconds kArrowRepeatFastest { 10 };
// The hold at which the repeat starts to speed up, and the one at which it
// reaches its fastest.
inline constexpr std::chrono::milliseconds kArrowSpeedUpFrom { 500 };
inline constexpr std::chrono::milliseconds kArrowSpeedUpUntil { 2000 };

// The wait before the next repeat of an arrow held for `held`: the slowest
// interval up to kArrowSpeedUpFrom, then shorter in a straight line down to
// the fastest at kArrowSpeedUpUntil, and the fastest from then on.
[[nodiscard]] std::chrono::milliseconds arrowRepeatInterval(std::chrono::milliseconds held);

} // namespace zuvezuz
