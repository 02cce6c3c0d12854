#pragma once
// Watches for a termination request (and an optional deadline) on a thread
// of its own and calls `onStop` once from that thread when either comes, for
// work that blocks in calls of its own (the serial line).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace zuvezuz {

class StopWatcher {
public:
    enum class Reason { Signal, Deadline };

    StopWatcher(std::optional<std::chrono::steady_clock::time_point> deadline,
        std::function<void(Reason)> onStop);
    ~StopWatcher(); // ends the thread without calling onStop if it has not fired
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    std::intptr_t quit_ = -1;
    std::thread thread_;
};

} // namespace zuvezuz
