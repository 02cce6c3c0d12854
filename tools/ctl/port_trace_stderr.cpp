// The serial port's trace lines for the tool: to standard error when
// ZUVEZUZCTL_TRACE is set, else nowhere. Defining it here keeps Qt out of
// the tool, whose start-up time is most of a send.
#include "port_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zuvezuz::serial {

void portTrace(const char* format, ...)
{
    static const bool enabled = std::getenv("ZUVEZUZCTL_TRACE") != nullptr;
    if (!enabled)
        return;
    std::fputs("zuvezuzctl: trace: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

} // namespace zuvezuz::serial
