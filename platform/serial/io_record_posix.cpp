// The completion event's wake-up on POSIX: an eventfd that a waiter polls.
#include "io_record.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zuvezuz::serial {

// Lets a thread sleep until another wakes it, through an eventfd that closes with its owner.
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

// Defaulted here because unique_ptr can delete a Waker only where the type is complete.
CompletionEvent::~CompletionEvent() = default;

void CompletionEvent::wake(Waker& waker)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(waker.fd, &one, sizeof one);
}

bool CompletionEvent::awaitWake(Waker& waker, int timeoutMs)
{
    pollfd entry { waker.fd, POLLIN, 0 };
    const int ready = ::poll(&entry, 1, timeoutMs);
    // An interrupted poll counts as a wake: waitFor then rereads its flag and works out the time
    // left.
    if (ready == 0 || (ready < 0 && errno != EINTR))
        return false;
    std::uint64_t value = 0;
    // One read zeroes the counter, spending several wakes together; being non-blocking, it returns
    // even if another waiter emptied it first.
    [[maybe_unused]] const ssize_t got = ::read(waker.fd, &value, sizeof value);
    return true;
}

} // namespace zuvezuz::serial
