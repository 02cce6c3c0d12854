#pragma once
// Waits on several descriptors at once (sockets, a termination signal), for
// a loop that serves them all on one thread. POSIX descriptors: the bridge,
// its one user, is a Linux service.

#include <cstdint>
#include <span>

namespace zuvezuz {

// One descriptor to watch, and what the wait found on it.
struct DescriptorWatch {
    std::intptr_t descriptor = -1; // negative: not watched
    bool forWriting = false; // room to write is waited for as well as data
    // Found by the wait: data, a hang-up or an error (which a read then
    // reports), and room to write.
    bool readable = false;
    bool writable = false;
};

// Waits up to timeoutMs (-1: no limit) until a watched descriptor is ready.
// Returns how many are, 0 after the time-out or a signal that interrupted
// the wait, or the errno of a failed wait as a negative number.
int waitForDescriptors(std::span<DescriptorWatch> watches, int timeoutMs);

} // namespace zuvezuz
