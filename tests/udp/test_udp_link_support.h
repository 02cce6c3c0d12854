#pragma once
// Loopback peers and event recorders shared by the UDP link tests.

#include "udp_link.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

#include <optional>
#include <vector>

namespace zuvezuz::test {

inline constexpr quint16 linkPort = 5002;

// The tests' own answers to host-name lookups, so that no row depends on
// this machine's hosts file or DNS (a minimal root has no /etc/hosts).
inline UdpLinkOptions withTestNames()
{
    UdpLinkOptions options;
    options.lookUpName = [](const std::string& name) -> std::optional<std::uint32_t> {
        if (name == "localhost")
            return 0x7F000001;
        return std::nullopt; // no-such-host.invalid and every other name
    };
    return options;
}

// A plain socket on a loopback address, the other end of every exchange.
class Peer {
public:
    explicit Peer(
        const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0)
    {
        bound = socket.bind(address, port);
    }

    [[nodiscard]] quint16 port() const { return socket.localPort(); }

    // The next datagram, waiting for it up to `timeoutMs`; none on time-out.
    std::optional<QNetworkDatagram> take(int timeoutMs = 2000)
    {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        return socket.receiveDatagram(70000);
    }

    // Loopback delivers inside the sender's system call, so no wait is needed.
    [[nodiscard]] bool holdsDatagram() { return socket.hasPendingDatagrams(); }

    void sendToLink(const QByteArray& bytes, quint16 port = linkPort)
    {
        socket.writeDatagram(bytes, QHostAddress(QStringLiteral("127.0.0.1")), port);
    }

    QUdpSocket socket;
    bool bound = false;
};

// One OnDataReceived as the handler saw it, with the bytes ReadBuffer gave.
struct Received {
    int numberBytes = 0;
    QString fromIP;
    int port = 0;
    QByteArray bytes;
};

// Records every receive event and reads the datagram inside the handler.
inline void recordReceives(UdpLink& link, std::vector<Received>& log)
{
    link.OnDataReceived
        = [&log](UdpLink* sender, int numberBytes, const QString& fromIP, int port) {
              QByteArray room(70000, '\0');
              const int copied = sender->ReadBuffer({ room.data(), std::size_t(room.size()) });
              log.push_back({ numberBytes, fromIP, port, room.left(copied) });
          };
}

// Bytes 1, 2, 3, ... with a NUL in the middle, so that no copy can stop early.
inline QByteArray payload(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251 + 1);
    if (size > 2)
        bytes[size / 2] = '\0';
    return bytes;
}

} // namespace zuvezuz::test
