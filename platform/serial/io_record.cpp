#include "io_record.h"

#include <cerrno>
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
    const std::uint64_t one = 1;
    // The counter only grows towards "set"; a full counter is set already.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void CompletionEvent::reset()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_, &value, sizeof value);
}

bool CompletionEvent::isSet() const { return waitFor(0); }

bool CompletionEvent::waitFor(int timeoutMs) const
{
    pollfd entry { fd_, POLLIN, 0 };
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & POLLIN);
}

} // namespace zuvezuz::serial
