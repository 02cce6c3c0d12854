// The watcher's thread polls the termination signal and an eventfd that
// ends it.
#include "stop_watcher.h"

#include "termination.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace zuvezuz {

StopWatcher::StopWatcher(std::optional<std::chrono::steady_clock::time_point> deadline,
    std::function<void(Reason)> onStop)
    : quit_(::eventfd(0, EFD_CLOEXEC))
{
    // Started in the body, when quit_ is already set, because the thread reads it.
    thread_ = std::thread([this, deadline, stop = std::move(onStop)] {
        TerminationSignal termination;
        for (;;) {
            int timeoutMs = -1;
            if (deadline) {
                // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on 0. A passed
                // deadline is held at 0, as a negative time-out would make poll wait without
                // limit.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                timeoutMs = int(std::max<std::int64_t>(0, left.count()));
            }
            pollfd fds[2] = { { int(quit_), POLLIN, 0 }, { int(termination.handle()), POLLIN, 0 } };
            const int ready = ::poll(fds, 2, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            // Tested first, so that when destruction and a signal coincide, onStop is not called.
            if (fds[0].revents)
                break;
            if (fds[1].revents && termination.take()) {
                stop(Reason::Signal);
                break;
            }
            if (ready == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
                stop(Reason::Deadline);
                break;
            }
        }
    });
}

StopWatcher::~StopWatcher()
{
    // Writing makes the eventfd readable and wakes the poll. The join must precede the close, and
    // onStop must not destroy the watcher, as the thread would join itself.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(int(quit_), &one, sizeof one);
    thread_.join();
    ::close(int(quit_));
}

} // namespace zuvezuz
