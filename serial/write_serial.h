#pragma once
// Writes one block to the port and reports as the operator and the trace
// expect: the values of the "<CE-%u>" boxes through showCommError, totals
// to the trace category.

#include "io_record.h"
#include "serial_port.h"

#include <cstdint>
#include <functional>

namespace zuvezuz {

// How the write ended. On a live port a write that failed at once shows the
// line errors (if any); one that failed after waiting shows its code, then
// the line errors. A device that is gone gets no such box: its loss is the
// caller's to report. Totals of writes that waited are traced.
serial::IoResult writeSerialBlock(serial::SerialPort& port, serial::IoRecord* record,
    const std::uint8_t* data, std::int32_t count,
    const std::function<void(std::uint32_t)>& showCommError);

} // namespace zuvezuz
