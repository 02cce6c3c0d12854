#pragma once
// The port name for each choice of the "Serial Port" radio group.

#include <string>

namespace zuvezuz {

// 0 to 3 give "COM1" to "COM4"; any other index "ERROR", which names no port.
[[nodiscard]] std::string portNameForChoice(int itemIndex);

} // namespace zuvezuz
