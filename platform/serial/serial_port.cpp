/*
 * Opens a port by its operator-facing name: devicePathForPort finds the path and openDevice opens
 * it, with error optional throughout this step.
 */
#include "serial_port.h"

#include "port_error.h"
#include "port_names.h"

namespace zuvezuz::serial {

std::unique_ptr<SerialPort> SerialPort::open(std::string_view portName, int* error)
{
    const std::optional<std::string> path = devicePathForPort(portName);
    if (!path) {
        if (error)
            *error = failureCode(PortFailure::NoDevice);
        return nullptr;
    }
    return openDevice(*path, error);
}

} // namespace zuvezuz::serial
