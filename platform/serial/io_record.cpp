#include "io_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zuvezuz::serial {

std::unique_ptr<CompletionEvent> CompletionEvent::create()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<CompletionEvent>(new CompletionEvent(fd));
}

CompletionEvent::CompletionEvent(int fd) : fd_(fd) { }

CompletionEvent::~CompletionEvent() { ::close(fd_); }

void CompletionEvent::set()
{
    // Sequentially consistent on both sides: either a waiter that has just
    // arrived sees the flag, or this sees the waiter and wakes it.
    set_.store(true);
    if (waiters_.load() == 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void CompletionEvent::reset() { set_.store(false); }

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
        pollfd entry { fd_, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, int(std::max<std::int64_t>(left.count(), 0)));
        isSetNow = set_.load();
        if (ready == 0)
            break;
        if (ready < 0 && errno != EINTR)
            break;
        // A wake left by an earlier set is spent here.
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd_, &value, sizeof value);
    }
    waiters_.fetch_sub(1);
    return isSetNow;
}

} // namespace zuvezuz::serial
