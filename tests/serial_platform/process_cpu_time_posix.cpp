/*
 * Adds getrusage's user and system times; 2 s and 500000 microseconds count as 2.5.
 */
#include "process_cpu_time.h"

#include <sys/resource.h>

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
