// Winsock's start-up and its error codes as errno values.
#include "winsock_windows.h"

#include <winsock2.h>

#include <cerrno>

namespace zuvezuz::winsock {

bool ensureStarted()
{
    // Never cleaned up: the sockets live until the process ends, and the
    // system releases Winsock with it.
    static const bool started = [] {
        WSADATA data {};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int errnoOf(int wsaError)
{
    switch (wsaError) {
    case 0:
        return 0;
    case WSAEINTR:
        return EINTR;
    case WSAEWOULDBLOCK:
        return EWOULDBLOCK;
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAEACCES:
        return EACCES;
    case WSAEINVAL:
        return EINVAL;
    case WSAEMSGSIZE:
        return EMSGSIZE;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAENETDOWN:
        return ENETDOWN;
    case WSAECONNRESET:
        return ECONNRESET;
    case WSAENOBUFS:
        return ENOBUFS;
    case WSAEMFILE:
        return EMFILE;
    case WSAENOTSOCK:
        return ENOTSOCK;
    case WSAEAFNOSUPPORT:
        return EAFNOSUPPORT;
    case WSANOTINITIALISED:
        return ENETDOWN;
    default:
        return EIO;
    }
}

} // namespace zuvezuz::winsock
