#include "open_serial.h"

#include "port_error.h"
#include "port_names.h"

namespace zuvezuz {

namespace {

    std::unique_ptr<serial::SerialPort> configure(
        std::unique_ptr<serial::SerialPort> port, int* error)
    {
        if (!port)
            return nullptr;
        if (!configurePort(*port)) {
            if (error)
                *error = serial::failureCode(serial::PortFailure::Invalid);
            return nullptr;
        }
        return port;
    }

} // namespace

std::unique_ptr<serial::SerialPort> openConfiguredPort(std::string_view portName, int* error)
{
    return configure(serial::SerialPort::open(portName, error), error);
}

std::unique_ptr<serial::SerialPort> openConfiguredDevice(const std::string& path, int* error)
{
    return configure(serial::SerialPort::openDevice(path, error), error);
}

bool configurePort(serial::SerialPort& port)
{
    // The order is the one the board's tools have always used; only the
    // line settings are checked, the other steps cannot fail on an open
    // port. The tty layer keeps queues of its own size.
    port.setEventMask(serial::kEvRxChar);
    port.purge();
    port.setTimeouts(serial::Timeouts {});
    if (!port.setLineSettings(serial::LineSettings {})) {
        port.close();
        return false;
    }
    port.setDtr(true);
    return true;
}

} // namespace zuvezuz
