/*
 * Opens, binds, reads and writes an IPv4 datagram socket and turns its errors into a Failure with
 * an exit code and a message. A factory creates and binds the socket, then passes it to a
 * UdpEndpoint, which closes it at the end of its life. Both ways of reading fill the same batch,
 * which the caller looks at through batch(). Sends and binds report a positive error number, reads
 * and waits a negative one, so the sign is turned before the text is looked up.
 */
#include "udp_endpoint.h"

#include "arguments.h"
#include "error_text.h"
#include "exit_codes.h"
#include "host_lookup.h"
#include "ipv4_text.h"
#include "number_text.h"
#include "socket_drops.h"
#include "termination.h"
#include "udp_socket.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace zuvezuz::tools {

namespace {

    // Large enough that a burst waits in the kernel while output is written.
    constexpr int kReceiveBufferBytes = 16 * 1024 * 1024;
    constexpr int kBatch = 64;

    std::string endpointText(const Endpoint& endpoint)
    {
        return formatIPv4(endpoint.address) + ":" + intToText(endpoint.port);
    }

    SocketHandle newSocket(int receiveBufferBytes)
    {
        const SocketHandle fd = openUdpSocket(receiveBufferBytes);
        if (fd == kNoSocket)
            throw Failure(kExitIoError, std::string("UDP socket: ") + socketErrorText(errno));
        return fd;
    }

    // errno of the bind, 0 when bound.
    int bindTo(SocketHandle fd, const Endpoint& local)
    {
        return bindUdpSocket(fd, local.address, local.port);
    }

    // Closes the socket itself, because no UdpEndpoint owns it yet and no destructor would. The
    // error comes in as an argument, so the close cannot overwrite it.
    [[noreturn]] void portTaken(SocketHandle fd, const Endpoint& local, int error)
    {
        closeUdpSocket(fd);
        // The window and the bridge hold the status port while they run.
        const std::string holder = local.port == kStatusPort
            ? " (a zuvezuz window or bridge running on this machine holds it while it runs)"
            : "";
        if (error == EADDRINUSE && local.address == 0)
            throw Failure(kExitUnavailable,
                "UDP port " + intToText(local.port) + " is in use by another program" + holder);
        if (error == EADDRINUSE)
            throw Failure(kExitUnavailable,
                "UDP address " + endpointText(local) + " is in use by another program" + holder);
        // The fault is in the option's value, not in a port somebody holds, hence the usage code.
        if (error == EADDRNOTAVAIL)
            throw Failure(kExitUsage,
                "option --listen: " + formatIPv4(local.address) + " is no address of this machine");
        throw Failure(
            kExitUnavailable, "UDP address " + endpointText(local) + ": " + socketErrorText(error));
    }

} // namespace

std::uint32_t resolveHost(const std::string& host)
{
    // A C string ends at its first NUL, so a lookup through one could find a different, shorter
    // name; such a text counts as not found.
    if (host.find('\0') != std::string::npos || host.empty())
        throw Failure(kExitNoHost, "host '" + host + "' not found");
    const std::optional<std::uint32_t> address = lookUpIPv4(host);
    if (!address)
        throw Failure(kExitNoHost, "host '" + host + "' not found");
    return *address;
}

Endpoint listenEndpoint(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        usageError("option --listen: '" + text + "' is not ADDR:PORT");
    const std::string address = text.substr(0, colon);
    const auto parsed = parseDottedIPv4(address);
    if (address.empty() || !parsed)
        usageError("option --listen: '" + address + "' is not an IPv4 address");
    // The range keeps the cast to 16 bits lossless and leaves out port 0, with which a bind would
    // let the system choose.
    return { *parsed,
        static_cast<std::uint16_t>(intInRange("listen", text.substr(colon + 1), 1, 65535)) };
}

UdpEndpoint::UdpEndpoint(SocketHandle socket, std::uint16_t boundPort, int batchCapacity)
    : socket_(socket), boundPort_(boundPort), batch_(batchCapacity)
{
}

// The old object is left with kNoSocket, so its destructor does not close the descriptor that now
// belongs to the new one. Declaring this constructor also rules out copying and assignment, so no
// two endpoints own one socket.
UdpEndpoint::UdpEndpoint(UdpEndpoint&& other) noexcept
    : socket_(std::exchange(other.socket_, kNoSocket)), boundPort_(other.boundPort_),
      batch_(std::move(other.batch_))
{
}

UdpEndpoint::~UdpEndpoint() { closeUdpSocket(socket_); }

UdpEndpoint UdpEndpoint::forBoard(bool needStatusPort)
{
    const SocketHandle fd = newSocket(0);
    const Endpoint local { 0, kStatusPort };
    const int error = bindTo(fd, local);
    // Without needStatusPort any bind error is tolerated: the socket stays open and unbound, and
    // the port recorded as 0 makes holdsStatusPort() false.
    if (error != 0 && needStatusPort)
        portTaken(fd, local, error);
    // Without port 5002 the first send binds a port the system picks; the
    // board's answer then goes to the program that holds 5002.
    return UdpEndpoint(fd, error == 0 ? kStatusPort : 0, 4);
}

UdpEndpoint UdpEndpoint::listeningOn(const Endpoint& local)
{
    const SocketHandle fd = newSocket(kReceiveBufferBytes);
    if (const int error = bindTo(fd, local); error != 0)
        portTaken(fd, local, error);
    return UdpEndpoint(fd, local.port, kBatch);
}

void UdpEndpoint::send(const Endpoint& to, std::span<const std::uint8_t> bytes)
{
    if (to.address == 0)
        usageError("cannot send to 0.0.0.0");
    const int error = sendUdpDatagram(socket_, to.address, to.port,
        { reinterpret_cast<const char*>(bytes.data()), bytes.size() });
    // kUdpSentShort is the socket layer's own mark for a datagram cut short, so it borrows the
    // text of EMSGSIZE.
    if (error != 0)
        throw Failure(kExitIoError,
            "send to " + endpointText(to) + ": "
                + socketErrorText(error == kUdpSentShort ? EMSGSIZE : error));
}

UdpEndpoint::Wait UdpEndpoint::receive(int timeoutMs, const TerminationSignal& termination)
{
    for (;;) {
        // Read first: under load the socket is rarely empty, and a wait per
        // batch would cost as much as the read.
        const int count = batch_.receive(socket_);
        if (count > 0)
            return Wait::Datagrams;
        // An empty socket or an interrupted read is no failure; both go on to the wait below.
        if (count < 0 && count != -EAGAIN && count != -EWOULDBLOCK && count != -EINTR)
            throw Failure(kExitIoError, std::string("UDP receive: ") + socketErrorText(-count));
        SocketWait found = SocketWait::TimedOut;
        const int error = waitForDatagrams(socket_, timeoutMs, termination, found);
        if (error == -EINTR)
            continue;
        if (error < 0)
            throw Failure(kExitIoError, std::string("UDP receive: ") + socketErrorText(-error));
        if (found == SocketWait::Terminated)
            return Wait::Signalled;
        // When datagrams are what ended the wait, no return applies and the loop reads them, so
        // Datagrams is returned only with at least one in the batch.
        if (found == SocketWait::TimedOut)
            return Wait::TimedOut;
    }
}

int UdpEndpoint::readWaiting()
{
    const int count = batch_.receive(socket_);
    if (count >= 0)
        return count;
    // An interrupted read counts as nothing read; what is queued stays in the kernel, and the
    // caller's next poll finds the socket readable again.
    if (count == -EAGAIN || count == -EWOULDBLOCK || count == -EINTR)
        return 0;
    throw Failure(kExitIoError, std::string("UDP receive: ") + socketErrorText(-count));
}

std::optional<std::uint64_t> UdpEndpoint::kernelDrops() const
{
    return kernelDropsOfSocket(socket_);
}

} // namespace zuvezuz::tools
