#include "write_serial.h"

#include "comm_error_text.h"
#include "serial_trace.h"

namespace zuvezuz {

bool writeSerialBlock(serial::SerialPort& port, serial::IoRecord* record, const std::uint8_t* data,
    std::int32_t count, const std::function<void(const std::string&)>& showMessage)
{
    if (count < 0)
        return false;
    const serial::IoResult result
        = port.write(std::span(data, static_cast<std::size_t>(count)), record);
    auto showLineErrors = [&] {
        const serial::LineStatus status = port.queryStatus();
        if (status.errors != 0)
            showMessage(commErrorText(status.errors));
    };

    switch (result.outcome) {
    case serial::IoOutcome::CompletedAtOnce:
        return true;
    case serial::IoOutcome::FailedAtOnce:
        showLineErrors();
        return false;
    case serial::IoOutcome::FailedAfterWait:
        showMessage(commErrorText(static_cast<std::uint32_t>(result.error)));
        showLineErrors();
        break;
    case serial::IoOutcome::CompletedAfterWait:
        break;
    }
    // Trace lines begin with a line feed, as the trace viewer joins them.
    if (result.count == static_cast<std::uint32_t>(count))
        qCDebug(serial::lcSerialTrace, "\n%u bytes written", result.count);
    else
        qCDebug(serial::lcSerialTrace, "\nProbable Write Timeout: Total of %u bytes sent",
            result.count);
    return true;
}

} // namespace zuvezuz
