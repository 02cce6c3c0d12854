// The requests as SIGTERM and SIGINT: the handler only writes a byte into a
// pipe, and a notifier on the event loop does the rest.
#include "termination_requests.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zuvezuz {

namespace {

    int signalPipe[2] = { -1, -1 };

    void onTerminationSignal(int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
        errno = savedErrno;
    }

} // namespace

void catchTerminationRequests()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void onTerminationRequest(QObject& context, std::function<void()> onRequest)
{
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &context);
    QObject::connect(
        notifier, &QSocketNotifier::activated, &context, [notifier, act = std::move(onRequest)] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) { }
            notifier->setEnabled(false);
            act();
        });
}

} // namespace zuvezuz
