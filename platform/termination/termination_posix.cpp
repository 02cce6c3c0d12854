// The requests as signals, blocked and read from a signalfd.
#include "termination.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zuvezuz {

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
    // Blocked but left out of terminationSet(), so a SIGPIPE is never taken for a termination
    // request.
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignal::TerminationSignal()
{
    const sigset_t set = terminationSet();
    // The signals must be blocked already, or their default action ends the process before they
    // can be read. Non-blocking lets take() return false when no request is there.
    handle_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

TerminationSignal::~TerminationSignal()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

bool TerminationSignal::take()
{
    signalfd_siginfo info {};
    return ::read(int(handle_), &info, sizeof info) == sizeof info;
}

} // namespace zuvezuz
