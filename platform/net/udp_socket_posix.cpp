// The socket functions on POSIX sockets and poll.
#include "udp_socket.h"

#include "ipv4_socket_address.h"
#include "termination.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace zuvezuz {

namespace {

    constexpr int highestPort = 65535;

    void growReceiveBuffer(int fd, int bytes)
    {
        if (bytes <= 0)
            return;
        // The forced form passes the system's limit but needs the network
        // administration right; without it the limit caps the plain form,
        // and a buffer left as it was only costs datagrams under load.
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

} // namespace

SocketHandle openUdpSocket(int receiveBufferBytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    growReceiveBuffer(fd, receiveBufferBytes);
    // The kernel's own receive time, which a busy reader does not delay;
    // without it the batch reads the clock itself.
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    return fd;
}

int bindUdpSocket(SocketHandle socket, std::uint32_t address, int port)
{
    if (port < 0 || port > highestPort)
        return EINVAL;
    const sockaddr_in local = ipv4SocketAddress(address, std::uint16_t(port));
    return ::bind(int(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
        ? 0
        : errno;
}

int sendUdpDatagram(
    SocketHandle socket, std::uint32_t address, std::uint16_t port, std::span<const char> bytes)
{
    const sockaddr_in remote = ipv4SocketAddress(address, port);
    ssize_t sent;
    do
        sent = ::sendto(int(socket), bytes.data(), bytes.size(), 0,
            reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno;
    return sent == static_cast<ssize_t>(bytes.size()) ? 0 : kUdpSentShort;
}

void closeUdpSocket(SocketHandle socket)
{
    if (socket >= 0)
        ::close(int(socket));
}

int boundUdpPort(SocketHandle socket)
{
    sockaddr_in local {};
    socklen_t size = sizeof local;
    if (socket < 0 || ::getsockname(int(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int udpReceiveBufferBytes(SocketHandle socket)
{
    int bytes = 0;
    socklen_t size = sizeof bytes;
    if (socket < 0 || ::getsockopt(int(socket), SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0)
        return 0;
    return bytes;
}

int waitForDatagrams(
    SocketHandle socket, int timeoutMs, const TerminationSignal& termination, SocketWait& result)
{
    pollfd fds[2] = { { int(socket), POLLIN, 0 }, { int(termination.handle()), POLLIN, 0 } };
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0)
        return -errno;
    result = fds[1].revents ? SocketWait::Terminated
        : ready == 0        ? SocketWait::TimedOut
                            : SocketWait::Readable;
    return 0;
}

} // namespace zuvezuz
