// The completion event's wake-up on Windows: an auto-reset event object that
// a waiter waits on (the wait itself spends the wake).
#include "io_record.h"

#include <windows.h>

namespace zuvezuz::serial {

struct CompletionEvent::Waker {
    explicit Waker(HANDLE eventHandle) : handle(eventHandle) { }
    ~Waker() { ::CloseHandle(handle); }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    const HANDLE handle;
};

std::unique_ptr<CompletionEvent> CompletionEvent::create()
{
    const HANDLE handle = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!handle)
        return nullptr;
    return std::unique_ptr<CompletionEvent>(new CompletionEvent(std::make_unique<Waker>(handle)));
}

CompletionEvent::CompletionEvent(std::unique_ptr<Waker> waker) : waker_(std::move(waker)) { }

CompletionEvent::~CompletionEvent() = default;

void CompletionEvent::wake(Waker& waker) { ::SetEvent(waker.handle); }

bool CompletionEvent::awaitWake(Waker& waker, int timeoutMs)
{
    return ::WaitForSingleObject(waker.handle, DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

} // namespace zuvezuz::serial
