#pragma once
// Maps the names the operator chooses ("COM1" to "COM4") to device paths.

#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz::serial {

// "COM1".."COM4" give /dev/ttyS0../dev/ttyS3, unless the environment variable
// ZUVEZUZ_COM1..ZUVEZUZ_COM4 names another device (a USB adapter, a
// pseudo-terminal). Every other name, "ERROR" among them, names no device.
[[nodiscard]] std::optional<std::string> devicePathForPort(std::string_view portName);

} // namespace zuvezuz::serial
