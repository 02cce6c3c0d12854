// The completion event on POSIX: an eventfd that a waiter polls.
#include "io_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zuvezuz::serial {

struct CompletionEvent::Waker {
    explicit Waker(int eventFd) : fd(eventFd) { }
    ~Waker() { ::close(fd); }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    const int fd;
};

std::unique_ptr<CompletionEvent> CompletionEvent::create()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<CompletionEvent>(new CompletionEvent(std::make_unique<Waker>(fd)));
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
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(waker_->fd, &one, sizeof one);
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
        pollfd entry { waker_->fd, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, int(std::max<std::int64_t>(left.count(), 0)));
        isSetNow = set_.load();
        if (ready == 0)
            break;
        if (ready < 0 && errno != EINTR)
            break;
        // A wake left by an earlier set is spent here.
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(waker_->fd, &value, sizeof value);
    }
    waiters_.fetch_sub(1);
    return isSetNow;
}

} // namespace zuvezuz::serial
