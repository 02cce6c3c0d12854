#pragma once
// The record that goes with one stream of port operations (the window's
// writes, the monitor's reads): a manual-reset completion event.

#include <atomic>
#include <memory>

namespace zuvezuz::serial {

// A manual-reset event: an operation issued with its record resets it when
// it starts and sets it when it ends. The system's wake-up object behind it
// (an eventfd on POSIX) is signalled only while someone waits, so the
// operations that nobody waits for, one per received block, cost no system
// call for it.
class CompletionEvent {
public:
    // Null when the system has no descriptor left for it.
    [[nodiscard]] static std::unique_ptr<CompletionEvent> create();
    ~CompletionEvent();
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    void set();
    void reset() { set_.store(false); }
    [[nodiscard]] bool isSet() const { return set_.load(); }
    // True when the event is set, or becomes set within timeoutMs.
    [[nodiscard]] bool waitFor(int timeoutMs) const;

private:
    // The system's wake-up object; each implementation defines it and the
    // two calls on it below.
    struct Waker;
    static void wake(Waker& waker);
    // Waits up to timeoutMs for a wake and spends it; false when the wait
    // timed out or failed.
    static bool awaitWake(Waker& waker, int timeoutMs);
    explicit CompletionEvent(std::unique_ptr<Waker> waker);
    std::unique_ptr<Waker> waker_;
    std::atomic<bool> set_ { false };
    mutable std::atomic<int> waiters_ { 0 };
};

// One stream's record. Serial lines have no file position, so it carries no
// offsets; a record without an event is completed through the port alone.
struct IoRecord {
    std::unique_ptr<CompletionEvent> event;
};

} // namespace zuvezuz::serial
