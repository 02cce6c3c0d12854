#pragma once
// Ctrl-C and SIGTERM as an ordinary event: the signals are blocked in every
// thread and read from a descriptor, so a subcommand ends its loop, flushes
// and reports instead of dying mid-line. Also ends a wait at a deadline.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace zuvezuz::ctl {

// Blocks SIGINT, SIGTERM (and SIGPIPE, so a closed pipe is a write error) in
// the calling thread and every thread started later. Call first in main.
void blockTerminationSignals();

// A descriptor that becomes readable when SIGINT or SIGTERM arrives.
[[nodiscard]] int terminationSignalFd();
// Reads the pending signal off the descriptor; true when one was there.
bool takeTerminationSignal(int signalFd);

// Watches for a termination signal (and an optional deadline) on a thread
// of its own and calls `onStop` once from that thread when either comes,
// for subcommands that block in calls of their own (the serial line).
class StopWatcher {
public:
    enum class Reason { Signal, Deadline };

    StopWatcher(std::optional<std::chrono::steady_clock::time_point> deadline,
        std::function<void(Reason)> onStop);
    ~StopWatcher(); // ends the thread without calling onStop if it has not fired
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    int quitFd_ = -1;
    std::thread thread_;
};

} // namespace zuvezuz::ctl
