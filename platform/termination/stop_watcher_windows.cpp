// The watcher's thread waits on the termination event and an event that
// ends it.
#include "stop_watcher.h"

#include "termination.h"

#include <windows.h>

#include <algorithm>

namespace zuvezuz {

StopWatcher::StopWatcher(std::optional<std::chrono::steady_clock::time_point> deadline,
    std::function<void(Reason)> onStop)
    : quit_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr)))
{
    thread_ = std::thread([this, deadline, stop = std::move(onStop)] {
        TerminationSignal termination;
        // When both are set, the wait reports the lower index, so quit_ stands first and
        // destruction wins over a request.
        const HANDLE handles[2] = { reinterpret_cast<HANDLE>(quit_),
            reinterpret_cast<HANDLE>(termination.handle()) };
        for (;;) {
            DWORD timeoutMs = INFINITE;
            if (deadline) {
                // Rounded up so that a fraction of a millisecond does not become a busy loop; a
                // passed deadline gives 0.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                timeoutMs = DWORD(std::max<std::int64_t>(0, left.count()));
            }
            const DWORD found = ::WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
            // A failed wait also ends the thread, without calling onStop.
            if (found == WAIT_OBJECT_0 || found == WAIT_FAILED)
                break;
            if (found == WAIT_OBJECT_0 + 1) {
                // The request event is shared by the whole process: another TerminationSignal may
                // have taken the request first, and then the wait goes on.
                if (termination.take()) {
                    stop(Reason::Signal);
                    break;
                }
                continue;
            }
            if (found == WAIT_TIMEOUT && deadline
                && std::chrono::steady_clock::now() >= *deadline) {
                stop(Reason::Deadline);
                break;
            }
        }
    });
}

StopWatcher::~StopWatcher()
{
    ::SetEvent(reinterpret_cast<HANDLE>(quit_));
    // The quit event is manual-reset and stays set, so the thread sees it even if it was not
    // waiting yet. Only after the join may the handle be closed.
    thread_.join();
    ::CloseHandle(reinterpret_cast<HANDLE>(quit_));
}

} // namespace zuvezuz
