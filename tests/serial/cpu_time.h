#pragma once
// Processor time of the whole test process, to tell a blocked thread from
// one that spins: a spinning thread burns about a second per second.

#include <chrono>
#include <sys/resource.h>
#include <thread>

inline double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds the process used while the caller slept for one second.
inline double cpuSecondsOverOneSecond()
{
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return processCpuSeconds() - before;
}
