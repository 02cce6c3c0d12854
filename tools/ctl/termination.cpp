/*
 * Makes SIGINT and SIGTERM readable from a descriptor and runs a thread that waits for them. The
 * signals have to be blocked before other threads start, or their default action ends the program
 * before the descriptor is read. The watcher's thread polls the signals, the deadline and an
 * eventfd, which the destructor writes to wake it before joining.
 */
#include "termination.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zuvezuz::ctl {

namespace {

    sigset_t terminationSet()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        return set;
    }

} // namespace

void blockTerminationSignals()
{
    sigset_t set = terminationSet();
    // Added here and not in terminationSet, so a closed pipe is not read as a request to stop.
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int terminationSignalFd()
{
    const sigset_t set = terminationSet();
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool takeTerminationSignal(int signalFd)
{
    signalfd_siginfo info {};
    // The descriptor does not block: with nothing pending, read gives -1 and the result is false.
    return ::read(signalFd, &info, sizeof info) == sizeof info;
}

StopWatcher::StopWatcher(std::optional<std::chrono::steady_clock::time_point> deadline,
    std::function<void(Reason)> onStop)
    : quitFd_(::eventfd(0, EFD_CLOEXEC))
{
    thread_ = std::thread([this, deadline, stop = std::move(onStop)] {
        const int signalFd = terminationSignalFd();
        for (;;) {
            int timeoutMs = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                timeoutMs = int(std::max<std::int64_t>(0, left.count()));
            }
            pollfd fds[2] = { { quitFd_, POLLIN, 0 }, { signalFd, POLLIN, 0 } };
            const int ready = ::poll(fds, 2, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            // Looked at first, so onStop is not called when a signal arrives together with the
            // destructor's wake-up.
            if (fds[0].revents)
                break;
            if (fds[1].revents && takeTerminationSignal(signalFd)) {
                stop(Reason::Signal);
                break;
            }
            if (ready == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
                stop(Reason::Deadline);
                break;
            }
        }
        ::close(signalFd);
    });
}

StopWatcher::~StopWatcher()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(quitFd_, &one, sizeof one);
    thread_.join();
    ::close(quitFd_);
}

} // namespace zuvezuz::ctl
