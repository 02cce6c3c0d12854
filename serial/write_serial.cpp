/*
 * Sends one block through the port, then sorts the four possible outcomes into message boxes,
 * trace lines or silence, and hands the port's own result back unchanged.
 */
#include "write_serial.h"

#include "port_error.h"
#include "port_trace.h"

namespace zuvezuz {

serial::IoResult writeSerialBlock(serial::SerialPort& port, serial::IoRecord* record,
    const std::uint8_t* data, std::int32_t count,
    const std::function<void(std::uint32_t)>& showCommError)
{
    // Must come before the cast below, which would turn -1 into a huge length.
    if (count < 0)
        return { serial::IoOutcome::FailedAtOnce, 0,
            serial::failureCode(serial::PortFailure::Invalid) };
    const serial::IoResult result
        = port.write(std::span(data, static_cast<std::size_t>(count)), record);
    // Read after the write, so a device lost during the write counts as gone.
    const bool live = !port.isGone();
    auto showLineErrors = [&] {
        const serial::LineStatus status = port.queryStatus();
        if (status.errors != 0)
            showCommError(status.errors);
    };

    switch (result.outcome) {
    case serial::IoOutcome::CompletedAtOnce:
        return result;
    case serial::IoOutcome::FailedAtOnce:
        if (live)
            showLineErrors();
        return result;
    case serial::IoOutcome::FailedAfterWait:
        if (live) {
            showCommError(static_cast<std::uint32_t>(result.error));
            showLineErrors();
        }
        // Goes on to the trace: 5 of 17 bytes sent gives the timeout line with a total of 5.
        break;
    case serial::IoOutcome::CompletedAfterWait:
        break;
    }
    // Trace lines begin with a line feed, as the trace viewer joins them.
    if (result.count == static_cast<std::uint32_t>(count))
        serial::portTrace("\n%u bytes written", result.count);
    else
        serial::portTrace("\nProbable Write Timeout: Total of %u bytes sent", result.count);
    return result;
}

} // namespace zuvezuz
