#pragma once
// The window's UDP socket component: one IPv4 socket bound to LocalPort on
// all addresses, plain settings, SendBuffer/ReadBuffer, and its events run on
// the owner's event loop (also inside a modal box's loop). No widgets.

#include "host_lookup.h"
#include "udp_socket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace zuvezuz {

// What SendBuffer raises for every failure.
class UdpSockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tuning of the receive path; the defaults suit the window.
struct UdpLinkOptions {
    // Datagrams read per wake-up before control goes back to the event loop.
    int batchSize = 64;
    // Kernel receive buffer asked for, so bursts wait in the kernel rather
    // than being dropped while the window is busy. The kernel may grant less.
    int receiveBufferBytes = 16 * 1024 * 1024;
    // The local address bound with LocalPort, host byte order; 0 is every
    // local IPv4 address.
    std::uint32_t localAddress = 0;
    // How a RemoteHost that is not dotted IPv4 is looked up; unset, the
    // system's resolver. Tests give their own answers here.
    NameLookup lookUpName {};
};

// The datagram a receive event is about, as read: valid only while the
// event runs (keep a copy to keep it).
struct UdpDatagramView {
    std::span<const char> bytes;
    std::uint32_t senderAddress = 0; // host byte order
    std::uint16_t senderPort = 0;
    std::int64_t receivedAtUs = 0; // when the kernel took it in, UTC
};

class UdpLink : public QObject {
    Q_OBJECT
public:
    explicit UdpLink(QObject* parent = nullptr);
    explicit UdpLink(const UdpLinkOptions& options, QObject* parent = nullptr);
    ~UdpLink() override;

    // Plain settings: writing them sets off nothing (no lookup, no rebind).
    QString RemoteHost;
    int RemotePort = 8000;
    int LocalPort = 5002;
    int ReportLevel = 1;

    // Creates the socket and binds it to LocalPort on all IPv4 addresses.
    // A port that is taken is no error (nothing is shown; sends still work
    // from a port the system picks). Throws UdpSockError only when no socket
    // can be made at all.
    void open();

    // Binds LocalPort afresh when the socket does not hold it (after open()
    // found it taken): a new socket is tried and replaces the old one only if
    // it gets the port. True when the link holds LocalPort afterwards.
    bool bindLocalPort();
    // Whether the socket holds LocalPort, and else the errno of the last
    // attempt to bind it (0 while bound or before open()).
    [[nodiscard]] bool holdsLocalPort() const;
    [[nodiscard]] int localPortError() const;

    // Sends the first `length` bytes of `buff` to RemoteHost:RemotePort.
    // Throws UdpSockError on failure. Fires OnBufferInvalid, OnInvalidHost,
    // OnStatus ("Sending Data", level 2) and OnDataSend inside the call.
    // A host name is looked up while the call waits (the loop does not run);
    // after OnInvalidHost answers handled, the host it stored is tried once
    // more. A RemotePort outside 1..65535 and a datagram the network layer
    // refuses both throw.
    void SendBuffer(const char* buff, int length);

    // Copies the datagram last received into `buff` (never more than
    // buff.size() bytes) and returns the count copied. Datagrams are read
    // whole (up to 65,507 bytes), so with room enough the count equals the
    // NumberBytes of the receive event.
    int ReadBuffer(std::span<char> buff);

    // The datagram of the receive event that runs now, without a copy:
    // handlers that decode it take the bytes here rather than through
    // ReadBuffer. Empty outside a receive event.
    [[nodiscard]] UdpDatagramView currentDatagram() const;

    // Where the last datagram went that SendBuffer sent: the looked-up IPv4
    // address (host byte order) and port; zeros before the first.
    struct Destination {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
    };
    [[nodiscard]] Destination lastDestination() const;

    // The local port the socket has now: LocalPort once bound, the port the
    // system picked after a send when LocalPort was taken, 0 before either.
    [[nodiscard]] int boundPort() const;
    // Datagrams the kernel dropped for this socket because its receive
    // buffer was full; empty when the socket is not open or not listed.
    [[nodiscard]] std::optional<std::uint64_t> kernelDrops() const;
    // The kernel receive buffer actually granted, in bytes (0 when closed).
    [[nodiscard]] int receiveBufferBytes() const;

    // Events, like closures of a component: unset ones are skipped.
    std::function<void(UdpLink* sender, int numberBytes, const QString& fromIP, int port)>
        OnDataReceived;
    std::function<void(UdpLink* sender)> OnDataSend;
    std::function<void(UdpLink* sender, const QString& status)> OnStatus;
    std::function<void(bool& handled)> OnInvalidHost;
    std::function<void(bool& handled, QByteArray& buff, int& length)> OnBufferInvalid;

private:
    void close();
    SocketHandle makeSocket();
    void watch(SocketHandle fd);
    void onReadable();
    void deliverPending();
    void postContinuation();
    void report(int level, const QString& status);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuvezuz
