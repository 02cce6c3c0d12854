// The completion event on Windows: an auto-reset event object that a waiter
// waits on.
#include "io_record.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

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

void CompletionEvent::set()
{
    // Sequentially consistent on both sides: either a waiter that has just
    // arrived sees the flag, or this sees the waiter and wakes it.
    set_.store(true);
    if (waiters_.load() == 0)
        return;
    ::SetEvent(waker_->handle);
}

bool CompletionEvent::waitFor(int timeoutMs) const
{
    if (set_.load())
        return true;
    waiters_.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool isSetNow = set_.load();
    while (!isSetNow) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A wake left by an earlier set is spent here.
        const DWORD waited
            = ::WaitForSingleObject(waker_->handle, DWORD(std::max<std::int64_t>(left.count(), 0)));
        isSetNow = set_.load();
        if (waited != WAIT_OBJECT_0)
            break;
    }
    waiters_.fetch_sub(1);
    return isSetNow;
}

} // namespace zuvezuz::serial
