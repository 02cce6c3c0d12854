#include "open_serial.h"

namespace zuvezuz {

std::unique_ptr<serial::SerialPort> openConfiguredPort(std::string_view portName)
{
    std::unique_ptr<serial::SerialPort> port = serial::SerialPort::open(portName);
    if (!port || !configurePort(*port))
        return nullptr;
    return port;
}

bool configurePort(serial::SerialPort& port)
{
    // The order is the one the board's tools have always used; only the
    // line settings are checked, the other steps cannot fail on an open port.
    port.setEventMask(serial::kEvRxChar);
    port.setQueueSizes(serial::QueueSizes {});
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
