#include "io_record.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace zuvezuz::serial {

void CompletionEvent::set()
{
    // Sequentially consistent on both sides: either a waiter that has just
    // arrived sees the flag, or this sees the waiter and wakes it.
    set_.store(true);
    if (waiters_.load() == 0)
        return;
    wake(*waker_);
}

bool CompletionEvent::waitFor(int timeoutMs) const
{
    if (set_.load())
        return true;
    waiters_.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool isSetNow = set_.load();
    while (!isSetNow) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A wake left by an earlier set is spent here, before the flag is
        // read again, so a set that comes meanwhile wakes the next wait.
        const bool woken = awaitWake(*waker_, int(std::max<std::int64_t>(left.count(), 0)));
        isSetNow = set_.load();
        if (!woken)
            break;
    }
    waiters_.fetch_sub(1);
    return isSetNow;
}

} // namespace zuvezuz::serial
