// The socket errors that winsock_windows.cpp turns Winsock's codes into, in
// glibc's words; the old values in the C library's own.
#include "error_text.h"

#include <cerrno>
#include <cstring>

namespace zuvezuz {

std::string socketErrorText(int error)
{
    switch (error) {
    case EADDRINUSE:
        return "Address already in use";
    case EADDRNOTAVAIL:
        return "Cannot assign requested address";
    case EWOULDBLOCK:
        return "Resource temporarily unavailable";
    case EMSGSIZE:
        return "Message too long";
    case ENETUNREACH:
        return "Network is unreachable";
    case EHOSTUNREACH:
        return "No route to host";
    case ENETDOWN:
        return "Network is down";
    case ECONNRESET:
        return "Connection reset by peer";
    case ECONNREFUSED:
        return "Connection refused";
    case ENOBUFS:
        return "No buffer space available";
    case ENOTSOCK:
        return "Socket operation on non-socket";
    case EAFNOSUPPORT:
        return "Address family not supported by protocol";
    case ETIMEDOUT:
        return "Connection timed out";
    default:
        return std::strerror(error);
    }
}

} // namespace zuvezuz
