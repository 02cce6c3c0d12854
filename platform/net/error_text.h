#pragma once
// The text of an errno value as the socket calls of this layer give them,
// worded as the C library of Linux words it: Windows' C library knows only
// the old values and calls EADDRINUSE and the other socket errors "Unknown
// error". Plain code.

#include <string>

namespace zuvezuz {

// "Address already in use" for EADDRINUSE, on every system.
[[nodiscard]] std::string socketErrorText(int error);

} // namespace zuvezuz
