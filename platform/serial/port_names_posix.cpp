// The serial ports' device nodes: COM1..COM4 are the first four UARTs.
#include "port_names.h"

namespace zuvezuz::serial {

std::string systemDevicePath(int index) { return "/dev/ttyS" + std::to_string(index); }

} // namespace zuvezuz::serial
