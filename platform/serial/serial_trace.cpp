/*
 * Formats printf-style trace lines into a stack buffer and logs them under lcSerialTrace, doing no
 * formatting while debug output is off.
 */
#include "serial_trace.h"

#include "port_trace.h"

#include <cstdarg>
#include <cstdio>

namespace zuvezuz::serial {
Q_LOGGING_CATEGORY(lcSerialTrace, "zuvezuz.serial", QtWarningMsg)

void portTrace(const char* format, ...)
{
    if (!lcSerialTrace().isDebugEnabled())
        return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer lines are cut to 511 characters.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    qCDebug(lcSerialTrace, "%s", line);
}

} // namespace zuvezuz::serial
