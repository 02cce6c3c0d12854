#pragma once
// Opens a port by name or a device by path and sets it up as the board's
// configuration port expects: receive events, time-outs, 9600 8N1 raw, DTR.

#include "serial_port.h"

#include <memory>
#include <string>
#include <string_view>

namespace zuvezuz {

// Null when the name names no device, the device cannot be had
// exclusively, or it refuses the line settings (it is closed again then);
// *error then holds the system's reason (port_error.h).
[[nodiscard]] std::unique_ptr<serial::SerialPort> openConfiguredPort(
    std::string_view portName, int* error = nullptr);
[[nodiscard]] std::unique_ptr<serial::SerialPort> openConfiguredDevice(
    const std::string& path, int* error = nullptr);

// The set-up alone, on a port already open; false when the device refuses
// the line settings (the port is closed again then).
[[nodiscard]] bool configurePort(serial::SerialPort& port);

} // namespace zuvezuz
