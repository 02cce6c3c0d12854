/*
 * Adds the kernel and user times that GetProcessTimes gives, in seconds, or returns 0 when the
 * call fails.
 */
#include "process_cpu_time.h"

#include <windows.h>

#include <cstdint>

double processCpuSeconds()
{
    FILETIME created {}, ended {}, kernel {}, user {};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    // 100-nanosecond units.
    auto seconds = [](const FILETIME& t) {
        // The halves join to one 64-bit count; 10000000 units are 1 s.
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}
