// The requests as console control events (Ctrl+C, Ctrl+Break, the console
// closed, logging off, shutting down): the handler sets one manual-reset
// event that the waits watch, shared by every TerminationSignal.
#include "termination.h"

#include <windows.h>

#include <atomic>

namespace zuvezuz {

namespace {

    std::atomic<bool> pending { false };

    HANDLE requestEvent()
    {
        static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return event;
    }

    BOOL WINAPI onConsoleControl(DWORD type)
    {
        pending.store(true);
        ::SetEvent(requestEvent());
        switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return TRUE;
        default:
            // Closing the console or ending the session ends the process as
            // soon as this handler returns: it waits instead, so that the
            // program's own teardown runs and its exit ends the process
            // (the system ends it after a few seconds if it does not).
            ::Sleep(INFINITE);
            return TRUE;
        }
    }

} // namespace

void blockTerminationSignals()
{
    // Made now, before any thread could race to make it.
    (void)requestEvent();
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

TerminationSignal::TerminationSignal()
{
    handle_ = reinterpret_cast<std::intptr_t>(requestEvent());
}

// The event is the process's, shared by every signal: it stays.
TerminationSignal::~TerminationSignal() = default;

bool TerminationSignal::take()
{
    if (!pending.exchange(false))
        return false;
    ::ResetEvent(requestEvent());
    // A request that came between the two steps keeps the event set.
    if (pending.load())
        ::SetEvent(requestEvent());
    return true;
}

} // namespace zuvezuz
