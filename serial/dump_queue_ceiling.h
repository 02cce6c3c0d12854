#pragma once
// How much dump text may wait for its owner to show it: about what the owner
// showed in the last 100 ms, so that a line faster than the window is held
// back by the driver instead of leaving the window seconds behind.

#include <chrono>
#include <cstdint>

namespace zuvezuz {

class DumpQueueCeiling {
public:
    using Clock = std::chrono::steady_clock;

    // The span whose worth of shown text may wait.
    static constexpr std::chrono::milliseconds kSpan { 100 };
    // Never less: a line at the board's 9,600 baud (960 bytes, about 7,000
    // characters of dump a second) is never held back, not even by a box
    // that holds the owner for two minutes, and a fast owner is fed in
    // batches, not block by block.
    static constexpr std::int64_t kLeastCharacters = std::int64_t(1) << 20;
    // Never more, however fast the owner seems: 32 MiB of text at most.
    static constexpr std::int64_t kMostCharacters = std::int64_t(16) << 20;

    // The owner has shown this many characters now.
    void noteShown(std::int64_t characters, Clock::time_point now);
    // Characters that may wait, from what was shown in the last full span
    // (or the one under way, when that is more).
    [[nodiscard]] std::int64_t characters() const;

private:
    Clock::time_point spanStart_ {};
    bool started_ = false;
    std::int64_t inSpan_ = 0; // shown since spanStart_
    std::int64_t lastSpan_ = 0; // shown per kSpan in the span before
};

} // namespace zuvezuz
