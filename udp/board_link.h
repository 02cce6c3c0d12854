#pragma once
// The board's UDP link without a window: binds the status port, sends
// command datagrams built from values, and reports what it receives and
// sends as signals. The window and the command-line tool both drive it.

#include "board_command.h"
#include "board_status.h"
#include "udp_link.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zuvezuz {

// Where the link listens.
struct BoardLinkSettings {
    std::uint32_t localAddress = 0; // IPv4, host byte order; 0 is every address
    int localPort = 5002; // 0 lets the system pick one
    UdpLinkOptions receive; // batch size and kernel buffer (its address is ignored)
};

// How a send ended: no reason means the datagram went out, to the address
// (IPv4, host byte order) and port given.
struct SendOutcome {
    QString failure;
    std::uint32_t address = 0;
    int port = 0;
    [[nodiscard]] bool sent() const { return failure.isEmpty(); }
};

class BoardLink final : public QObject {
    Q_OBJECT
public:
    // A link of its own, for a program without a window.
    explicit BoardLink(const BoardLinkSettings& settings = {}, QObject* parent = nullptr);
    // Drives `link`, which its owner keeps (the window's component). Takes
    // over its receive, send and status events; the host and empty-buffer
    // questions stay with the owner.
    explicit BoardLink(UdpLink& link, QObject* parent = nullptr);
    ~BoardLink() override;

    // Makes the socket and binds the wanted port. A port held elsewhere is
    // no error: portUnavailable() is emitted, and sends go out from a port
    // the system picks. Throws UdpSockError when no socket can be made.
    // Returns whether the wanted port is held.
    bool open();

    // Tries the wanted port again when it is not held (one bind; nothing
    // when held). Emits portBound() when it is got.
    bool retryBind();
    // Also retry on a timer, only while the port is not held; zero: never.
    void setRetryInterval(std::chrono::milliseconds interval);

    // Whether the retry timer runs now (only while the port is not held).
    [[nodiscard]] bool retrying() const { return m_retryTimer.isActive(); }

    [[nodiscard]] bool holdsPort() const;
    [[nodiscard]] int wantedPort() const;
    // The port the socket has now (the system's pick after a send from a
    // link without its port); 0 before either.
    [[nodiscard]] int boundPort() const;
    // Empty while the port is held; else what keeps it, e.g. "UDP port 5002
    // is in use by another program (Address already in use)" ("UDP port
    // 5002 on 127.0.0.2 ..." when bound to one address).
    [[nodiscard]] QString portProblem() const;

    // Builds the 80-byte command datagram and sends it to command.host at
    // command.port (set on the link first, with report level 8, as a UDP
    // SEND does). Retries the wanted port first when it is not held. Never
    // throws: a failure comes back with its reason and as sendFailed().
    SendOutcome send(const BoardCommand& command);

    // Datagrams the kernel dropped because the receive buffer was full;
    // empty when unknown.
    [[nodiscard]] std::optional<std::uint64_t> kernelDrops() const;

    [[nodiscard]] UdpLink& link() { return *m_link; }

Q_SIGNALS:
    // One per datagram received, on the owner's event loop.
    void statusReceived(const zuvezuz::BoardStatus& status);
    // The link's status reports ("Sending Data"), as its report level admits.
    void reported(const QString& text);
    // A datagram went out.
    void datagramSent();
    void sendFailed(const QString& reason);
    // The wanted port could not be bound (see portProblem()).
    void portUnavailable(const QString& problem);
    // The wanted port is held now, after it was not.
    void portBound(int port);

private:
    void bindEvents();
    void updateRetryTimer();
    void noteBindResult(bool held);

    std::unique_ptr<UdpLink> m_ownLink;
    UdpLink* m_link;
    std::uint32_t m_localAddress = 0; // the address bound with the port; 0: all
    QTimer m_retryTimer;
    bool m_reportedUnavailable = false;
};

} // namespace zuvezuz
