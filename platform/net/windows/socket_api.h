#pragma once
// The Winsock headers, for the code both systems' socket files share. CMake
// puts this folder on the include path of a Windows build only.

#include "winsock_windows.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zuvezuz::socket_api {

// Winsock is started once, on first use.
inline bool started() { return winsock::ensureStarted(); }

} // namespace zuvezuz::socket_api
