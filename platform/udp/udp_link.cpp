#include "udp_link.h"

#include "datagram_batch.h"
#include "error_text.h"
#include "host_lookup.h"
#include "ipv4_text.h"
#include "socket_drops.h"
#include "udp_socket.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zuvezuz {

namespace {

    Q_LOGGING_CATEGORY(lcUdpLink, "zuvezuz.udp.link", QtWarningMsg)

    constexpr int sendingDataLevel = 2;
    constexpr int highestPort = 65535;

    [[noreturn]] void fail(const std::string& why) { throw UdpSockError(why); }

    std::string systemError(const char* what, int error)
    {
        return std::string(what) + ": " + socketErrorText(error);
    }

} // namespace

// The socket, its read notifier, and the datagrams read but not yet handed out.
struct UdpLink::Private {
    explicit Private(const UdpLinkOptions& linkOptions)
        : options(linkOptions), batch(std::max(1, linkOptions.batchSize))
    {
    }

    UdpLinkOptions options;
    SocketHandle fd = kNoSocket;
    std::unique_ptr<QSocketNotifier> notifier;
    DatagramBatch batch;
    // Index in `batch` of the next datagram to hand out; the batch is read
    // again only when every datagram in it has been handed out.
    int nextPending = 0;
    // Own copy of the datagram last handed out: the batch may be read again
    // (by a nested delivery) while a handler still wants these bytes.
    std::vector<char> current;
    std::uint32_t currentSender = 0;
    std::uint16_t currentPort = 0;
    std::int64_t currentAtUs = 0;
    bool delivering = false;
    int localPortError = 0;
    bool continuationPosted = false;
    Destination lastDestination;
    // Most datagrams come from one board: spare formatting its address each time.
    std::uint32_t lastSender = 0;
    QString lastSenderText;

    [[nodiscard]] bool hasPending() const { return nextPending < batch.count(); }
};

UdpLink::UdpLink(QObject* parent) : UdpLink(UdpLinkOptions {}, parent) { }

UdpLink::UdpLink(const UdpLinkOptions& options, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(options))
{
}

UdpLink::~UdpLink() { close(); }

SocketHandle UdpLink::makeSocket() { return openUdpSocket(d->options.receiveBufferBytes); }

void UdpLink::watch(SocketHandle fd)
{
    d->notifier.reset();
    closeUdpSocket(d->fd);
    d->fd = fd;
    // A child, so that it follows the link should the link change threads.
    d->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read, this);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
}

void UdpLink::open()
{
    close();
    const SocketHandle fd = makeSocket();
    if (fd < 0)
        fail(systemError("cannot create a UDP socket", errno));
    // A port that cannot be had is left alone: the first send then binds a
    // port of the system's choosing.
    d->localPortError = bindUdpSocket(fd, d->options.localAddress, LocalPort);
    if (d->localPortError != 0)
        qCDebug(lcUdpLink) << "port" << LocalPort
                           << "not bound:" << socketErrorText(d->localPortError).c_str();
    watch(fd);
}

bool UdpLink::bindLocalPort()
{
    if (holdsLocalPort())
        return true;
    // A socket that sent is bound to a port of the system's choosing already
    // and cannot be bound again: a fresh one takes its place once it has the port.
    const SocketHandle fd = makeSocket();
    if (fd < 0) {
        d->localPortError = errno;
        return false;
    }
    d->localPortError = bindUdpSocket(fd, d->options.localAddress, LocalPort);
    if (d->localPortError != 0) {
        closeUdpSocket(fd);
        return false;
    }
    qCDebug(lcUdpLink) << "port" << LocalPort << "bound";
    watch(fd);
    return true;
}

bool UdpLink::holdsLocalPort() const { return d->fd >= 0 && d->localPortError == 0; }

int UdpLink::localPortError() const { return d->localPortError; }

void UdpLink::close()
{
    d->notifier.reset();
    closeUdpSocket(d->fd);
    d->fd = kNoSocket;
    d->batch.clear();
    d->nextPending = 0;
}

void UdpLink::SendBuffer(const char* buff, int length)
{
    // Handlers run nested here and may open modal boxes; should one of them
    // destroy the link, nothing of it may be touched afterwards.
    const QPointer<UdpLink> alive(this);
    const auto ensureAlive = [&alive] {
        if (!alive)
            fail("the link was destroyed during the send");
    };

    QByteArray replacement;
    if (length <= 0) {
        bool handled = false;
        int replacementLength = length;
        if (const auto handler = OnBufferInvalid) {
            handler(handled, replacement, replacementLength);
            ensureAlive();
        }
        if (!handled || replacementLength == 0)
            fail("Buffer contains no data");
        if (replacementLength < 0 || replacementLength > replacement.size())
            fail("the length given exceeds the buffer");
        buff = replacement.constData();
        length = replacementLength;
    } else if (buff == nullptr) {
        fail("no buffer to send");
    }

    auto address = lookUpIPv4(RemoteHost.toStdString(), d->options.lookUpName);
    if (!address) {
        bool handled = false;
        if (const auto handler = OnInvalidHost) {
            handler(handled);
            ensureAlive();
        }
        // The handler may have stored a better host; it gets one more try.
        if (handled)
            address = lookUpIPv4(RemoteHost.toStdString(), d->options.lookUpName);
        if (!address)
            fail("Invalid host");
    }
    if (*address == 0)
        fail("cannot send to 0.0.0.0");
    if (RemotePort < 1 || RemotePort > highestPort)
        fail("remote port out of range: " + std::to_string(RemotePort));

    report(sendingDataLevel, QStringLiteral("Sending Data"));
    ensureAlive();
    if (d->fd < 0)
        fail("the link is not open");

    const int sendError = sendUdpDatagram(
        d->fd, *address, std::uint16_t(RemotePort), std::span(buff, std::size_t(length)));
    if (sendError == kUdpSentShort)
        fail("the datagram was cut short");
    if (sendError != 0)
        fail(systemError("the datagram was refused", sendError));
    qCDebug(lcUdpLink) << "sent" << length << "bytes to" << formatIPv4(*address).c_str()
                       << RemotePort;
    d->lastDestination = { *address, std::uint16_t(RemotePort) };

    if (const auto handler = OnDataSend)
        handler(this);
}

UdpLink::Destination UdpLink::lastDestination() const { return d->lastDestination; }

int UdpLink::ReadBuffer(std::span<char> buff)
{
    const std::size_t count = std::min(buff.size(), d->current.size());
    if (count > 0)
        std::memcpy(buff.data(), d->current.data(), count);
    return int(count);
}

UdpDatagramView UdpLink::currentDatagram() const
{
    if (!d->delivering)
        return {};
    return { d->current, d->currentSender, d->currentPort, d->currentAtUs };
}

int UdpLink::boundPort() const { return boundUdpPort(d->fd); }

std::optional<std::uint64_t> UdpLink::kernelDrops() const { return kernelDropsOfSocket(d->fd); }

int UdpLink::receiveBufferBytes() const { return udpReceiveBufferBytes(d->fd); }

void UdpLink::report(int level, const QString& status)
{
    if (level > ReportLevel)
        return;
    if (const auto handler = OnStatus)
        handler(this, status);
}

void UdpLink::onReadable()
{
    if (d->fd < 0)
        return;
    // One batch per wake-up: the event loop gets control back between batches,
    // and the notifier fires again while the socket still holds datagrams.
    if (!d->hasPending()) {
        d->nextPending = 0;
        const int received = d->batch.receive(d->fd);
        if (received < 0) {
            // A failed receive carries no datagram: nothing to hand out.
            qCDebug(lcUdpLink) << "receive failed:" << socketErrorText(-received).c_str();
            return;
        }
    }
    deliverPending();
}

void UdpLink::deliverPending()
{
    const QPointer<UdpLink> alive(this);
    while (d->hasPending()) {
        // Take the datagram off the batch before its handler runs: a modal box
        // in the handler runs the loop, which then delivers the next ones.
        const int index = d->nextPending++;
        const auto bytes = d->batch.data(index);
        d->current.assign(bytes.begin(), bytes.end());
        const auto handler = OnDataReceived;
        if (!handler)
            continue;
        const std::uint32_t sender = d->batch.senderAddress(index);
        if (sender != d->lastSender || d->lastSenderText.isEmpty()) {
            d->lastSender = sender;
            d->lastSenderText = QString::fromStdString(formatIPv4(sender));
        }
        const QString fromIP = d->lastSenderText;
        d->currentSender = sender;
        d->currentPort = d->batch.senderPort(index);
        d->currentAtUs = d->batch.receivedAtUs(index);
        // The socket may be empty while this batch is not: a nested loop
        // would not hear of the rest without a wake-up of its own.
        if (d->hasPending())
            postContinuation();
        d->delivering = true;
        handler(this, int(bytes.size()), fromIP, d->currentPort);
        if (!alive)
            return;
        d->delivering = false;
    }
}

void UdpLink::postContinuation()
{
    if (d->continuationPosted)
        return;
    d->continuationPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->continuationPosted = false;
            if (d->hasPending())
                deliverPending();
        },
        Qt::QueuedConnection);
}

} // namespace zuvezuz
