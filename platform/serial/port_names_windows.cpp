// The serial ports' device names: COM1..COM4 are the ports of those numbers,
// in the form that opens every port number (COM10 and up need it).
#include "port_names.h"

namespace zuvezuz::serial {

std::string systemDevicePath(int index) { return "\\\\.\\COM" + std::to_string(index + 1); }

} // namespace zuvezuz::serial
