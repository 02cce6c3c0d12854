#pragma once
// Writes one block to the port and reports as the operator and the trace
// expect: error boxes through showMessage, totals to the trace category.

#include "io_record.h"
#include "serial_port.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zuvezuz {

// False when the write failed at once (a box shows the line errors, if
// any); true when it completed at once or ended after waiting: completely,
// short (traced only) or with an error (boxes for the code and the flags).
bool writeSerialBlock(serial::SerialPort& port, serial::IoRecord* record, const std::uint8_t* data,
    std::int32_t count, const std::function<void(const std::string&)>& showMessage);

} // namespace zuvezuz
