// The wait on poll.
#include "descriptor_wait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace zuvezuz {

int waitForDescriptors(std::span<DescriptorWatch> watches, int timeoutMs)
{
    std::vector<pollfd> fds(watches.size());
    for (std::size_t i = 0; i < watches.size(); ++i) {
        // poll skips a negative descriptor and reports nothing for it.
        fds[i] = { int(watches[i].descriptor),
            short(POLLIN | (watches[i].forWriting ? POLLOUT : 0)), 0 };
        // Cleared before the wait, because the return on a failure or a signal skips the loop
        // below and would leave an earlier call's results standing.
        watches[i].readable = watches[i].writable = false;
    }
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -errno;
    for (std::size_t i = 0; i < watches.size(); ++i) {
        // Every bit but POLLOUT counts as readable: poll reports POLLHUP, POLLERR and POLLNVAL
        // unasked, so a broken descriptor also wakes its reader.
        watches[i].readable = (fds[i].revents & ~POLLOUT) != 0;
        watches[i].writable = (fds[i].revents & POLLOUT) != 0;
    }
    return ready;
}

} // namespace zuvezuz
