#pragma once
// The POSIX socket headers, for the code both systems' socket files share.
// CMake puts this folder on the include path of a POSIX build only.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zuvezuz::socket_api {

// POSIX sockets need nothing started first.
inline bool started() { return true; }

} // namespace zuvezuz::socket_api
