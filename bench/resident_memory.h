#pragma once
// The process's resident memory, as the benchmarks that watch growth read it.

#include <fstream>
#include <string>

namespace zuvezuz::bench {

// VmRSS of /proc/self/status in KiB (0 where it cannot be read).
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace zuvezuz::bench
