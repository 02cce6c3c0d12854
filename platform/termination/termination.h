#pragma once
// Ctrl-C and SIGTERM as an ordinary event for the programs without a window:
// the requests are held back in every thread and taken from a signal that a
// wait watches beside its sockets, so that a loop ends, flushes and reports
// instead of dying mid-line.

#include <cstdint>

namespace zuvezuz {

// Holds back SIGINT and SIGTERM (and SIGPIPE, so that a closed pipe is a
// write error) in the calling thread and every thread started later. Call
// first in main, before any thread exists.
void blockTerminationSignals();

// A termination request as something to wait on: its handle becomes ready
// when one arrives (also one that came before it was made).
class TerminationSignal {
public:
    TerminationSignal();
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // What a wait watches (a descriptor here).
    [[nodiscard]] std::intptr_t handle() const { return handle_; }
    // Takes the request that has arrived; true when one was there.
    bool take();

private:
    std::intptr_t handle_ = -1;
};

} // namespace zuvezuz
