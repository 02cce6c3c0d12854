// The serial ports' device nodes: COM1..COM4 are the first four UARTs.
#include "port_names.h"

namespace zuvezuz::serial {

std::string systemDevicePath(int index) { return "/dev/ttyS" + std::to_string(index); }

bool isDeviceName(std::string_view text) { return text.starts_with('/'); }

std::string_view deviceNameRule() { return "A device path starts with /"; }

} // namespace zuvezuz::serial
