// The socket functions on Winsock 2. Sockets are made non-blocking at once:
// Winsock has no per-call MSG_DONTWAIT, and the batch reads until the socket
// is empty.
#include "udp_socket.h"

#include "ipv4_socket_address.h"
#include "termination.h"
#include "winsock_windows.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace zuvezuz {

namespace {

    constexpr int highestPort = 65535;

    SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

    int lastError() { return winsock::errnoOf(::WSAGetLastError()); }

    SOCKET newSocket()
    {
        const SOCKET made = ::WSASocketW(
            AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (made != INVALID_SOCKET)
            return made;
        // Systems before Windows 7 SP1 do not know the flag: the handle is
        // kept from later programs by hand instead.
        const SOCKET plain = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (plain != INVALID_SOCKET)
            ::SetHandleInformation(reinterpret_cast<HANDLE>(plain), HANDLE_FLAG_INHERIT, 0);
        return plain;
    }

} // namespace

SocketHandle openUdpSocket(int receiveBufferBytes)
{
    if (!winsock::ensureStarted()) {
        errno = ENETDOWN;
        return kNoSocket;
    }
    const SOCKET made = newSocket();
    if (made == INVALID_SOCKET) {
        errno = lastError();
        return kNoSocket;
    }
    // Without it any other program could bind the same port with
    // SO_REUSEADDR and take the board's datagrams silently; with it, that
    // program's bind fails as ours does on Linux.
    const BOOL on = TRUE;
    (void)::setsockopt(
        made, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (receiveBufferBytes > 0)
        (void)::setsockopt(made, SOL_SOCKET, SO_RCVBUF,
            reinterpret_cast<const char*>(&receiveBufferBytes), sizeof receiveBufferBytes);
    // A datagram sent to a port nobody listens on would otherwise make the
    // next read fail with WSAECONNRESET (the ICMP answer), where Linux reads
    // on as nothing happened.
    BOOL report = FALSE;
    DWORD returned = 0;
    (void)::WSAIoctl(
        made, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    u_long nonBlocking = 1;
    if (::ioctlsocket(made, FIONBIO, &nonBlocking) != 0) {
        errno = lastError();
        ::closesocket(made);
        return kNoSocket;
    }
    // Winsock has no receive time stamp on UDP sockets that every Windows 10
    // offers: the batch stamps its datagrams with the time of its read.
    return static_cast<SocketHandle>(made);
}

int bindUdpSocket(SocketHandle socket, std::uint32_t address, int port)
{
    if (port < 0 || port > highestPort)
        return EINVAL;
    const sockaddr_in local = ipv4SocketAddress(address, std::uint16_t(port));
    return ::bind(native(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
        ? 0
        : lastError();
}

int sendUdpDatagram(
    SocketHandle socket, std::uint32_t address, std::uint16_t port, std::span<const char> bytes)
{
    const sockaddr_in remote = ipv4SocketAddress(address, port);
    for (;;) {
        const int sent = ::sendto(native(socket), bytes.data(), int(bytes.size()), 0,
            reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
        if (sent >= 0)
            return sent == int(bytes.size()) ? 0 : kUdpSentShort;
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return lastError();
        // The socket is non-blocking for the reads; a send waits for room
        // as a blocking one would.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(native(socket), &writable);
        if (::select(0, nullptr, &writable, nullptr, nullptr) == SOCKET_ERROR)
            return lastError();
    }
}

void closeUdpSocket(SocketHandle socket)
{
    if (socket != kNoSocket)
        ::closesocket(native(socket));
}

int boundUdpPort(SocketHandle socket)
{
    sockaddr_in local {};
    int size = sizeof local;
    if (socket == kNoSocket
        || ::getsockname(native(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int udpReceiveBufferBytes(SocketHandle socket)
{
    int bytes = 0;
    int size = sizeof bytes;
    if (socket == kNoSocket
        || ::getsockopt(
               native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes), &size)
            != 0)
        return 0;
    return bytes;
}

int waitForDatagrams(
    SocketHandle socket, int timeoutMs, const TerminationSignal& termination, SocketWait& result)
{
    // FD_READ is recorded at once when a datagram already waits, so nothing
    // that came before the wait is missed.
    const WSAEVENT arrived = ::WSACreateEvent();
    if (arrived == WSA_INVALID_EVENT)
        return -lastError();
    if (::WSAEventSelect(native(socket), arrived, FD_READ) != 0) {
        const int error = lastError();
        ::WSACloseEvent(arrived);
        return -error;
    }
    const auto stop = reinterpret_cast<HANDLE>(termination.handle());
    const HANDLE handles[2] = { stop, arrived };
    const DWORD found
        = ::WaitForMultipleObjects(2, handles, FALSE, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs));
    const int lastWaitError = found == WAIT_FAILED ? int(::GetLastError()) : 0;
    // Ends the association; the socket stays non-blocking, as it was made.
    (void)::WSAEventSelect(native(socket), nullptr, 0);
    ::WSACloseEvent(arrived);
    if (found == WAIT_FAILED)
        return lastWaitError == ERROR_INVALID_HANDLE ? -EBADF : -EIO;
    result = found == WAIT_OBJECT_0 ? SocketWait::Terminated
        : found == WAIT_TIMEOUT     ? SocketWait::TimedOut
                                    : SocketWait::Readable;
    return 0;
}

} // namespace zuvezuz
