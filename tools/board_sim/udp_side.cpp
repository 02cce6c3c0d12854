/*
 * Gives a simulated board its UDP socket, with two paths to the wire that share the socket and the
 * board's state. An incoming command is applied to the board and answered from readCommands().
 * Unasked datagrams are paced by a timer that calls sendDue(), or sent by an outside caller
 * through sendUnasked(). Both paths end in sendStatus(), which encodes the state as of that moment
 * and counts failures. start() must succeed before commands are heard or the pacing runs.
 */
#include "udp_side.h"

#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QNetworkDatagram>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSimUdp, "zuvezuz.boardsim.udp")

namespace zuvezuz::sim {

namespace {

    // Unasked datagrams sent per turn of the event loop at most, so that a fast
    // rate never keeps commands from being answered.
    constexpr qint64 kMaxBurst = 1024;

    bool parsePort(const QString& text, quint16& port)
    {
        bool ok = false;
        const uint value = text.toUInt(&ok);
        // Checked before the cast, which would turn 65536 into port 0.
        if (!ok || value > 65535)
            return false;
        port = static_cast<quint16>(value);
        return true;
    }

    bool parseIPv4(const QString& text, QHostAddress& address)
    {
        QHostAddress parsed;
        // setAddress() also takes IPv6 text such as ::1, hence the protocol check. The caller's
        // address stays as it was on failure.
        if (!parsed.setAddress(text) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        address = parsed;
        return true;
    }

} // namespace

UdpSide::UdpSide(BoardState& board, const UdpSideSettings& settings, QObject* parent)
    : QObject(parent), m_board(board), m_settings(settings)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpSide::readCommands);
    connect(&m_paceTimer, &QTimer::timeout, this, &UdpSide::sendDue);
}

void UdpSide::addOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        { "address", "Listen on <address> (IPv4; default 127.0.0.1).", "address", "127.0.0.1" },
        { "port", "Listen for command datagrams on UDP <port> (default 8000; 0: any).", "port",
            "8000" },
        { "reply-port", "Send status datagrams to UDP <port> (default 5002).", "port", "5002" },
        { "rate",
            "Also send status datagrams unasked, <n> per second ('max': as fast as possible).",
            "n" },
        { "to", "Send the unasked status datagrams to <address> (default 127.0.0.1).", "address",
            "127.0.0.1" },
        { "count", "Stop after <n> unasked datagrams, print a summary and exit.", "n" },
    });
}

std::optional<UdpSideSettings> UdpSide::settingsFrom(
    const QCommandLineParser& parser, QString& error)
{
    UdpSideSettings settings;
    if (!parseIPv4(parser.value("address"), settings.bindAddress)) {
        error = QStringLiteral("--address: not an IPv4 address: %1").arg(parser.value("address"));
        return std::nullopt;
    }
    if (!parseIPv4(parser.value("to"), settings.unaskedTo)) {
        error = QStringLiteral("--to: not an IPv4 address: %1").arg(parser.value("to"));
        return std::nullopt;
    }
    if (!parsePort(parser.value("port"), settings.listenPort)) {
        error = QStringLiteral("--port: not a port number: %1").arg(parser.value("port"));
        return std::nullopt;
    }
    // Port 0 is fine for listening, where the system picks a free one, but nothing can be sent to
    // it.
    if (!parsePort(parser.value("reply-port"), settings.replyPort) || settings.replyPort == 0) {
        error
            = QStringLiteral("--reply-port: not a port number: %1").arg(parser.value("reply-port"));
        return std::nullopt;
    }
    if (parser.isSet("rate")) {
        const QString text = parser.value("rate");
        bool ok = false;
        const double rate = text.toDouble(&ok);
        if (text == QLatin1String("max"))
            settings.unaskedRate = std::numeric_limits<double>::infinity();
        else if (ok && rate > 0 && std::isfinite(rate))
            settings.unaskedRate = rate;
        else {
            error = QStringLiteral("--rate: not a positive number or 'max': %1").arg(text);
            return std::nullopt;
        }
    }
    if (parser.isSet("count")) {
        bool ok = false;
        settings.unaskedCount = parser.value("count").toLongLong(&ok);
        if (!ok || settings.unaskedCount < 0) {
            error = QStringLiteral("--count: not a count: %1").arg(parser.value("count"));
            return std::nullopt;
        }
        // The rate must have been read by now. Accepted rates are above 0, so 0 here means --rate
        // was not given, and the count would never be reached.
        if (settings.unaskedRate == 0) {
            error = QStringLiteral("--count needs --rate");
            return std::nullopt;
        }
    }
    return settings;
}

bool UdpSide::start(QString& error)
{
    if (!m_socket.bind(m_settings.bindAddress, m_settings.listenPort)) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(m_settings.bindAddress.toString())
                    .arg(m_settings.listenPort)
                    .arg(m_socket.errorString());
        return false;
    }
    // Logs the socket's own port, since with listenPort 0 the number is known only after the bind.
    qCInfo(lcSimUdp).noquote() << "listening on" << m_settings.bindAddress.toString() << "port"
                               << m_socket.localPort() << "- status datagrams go to port"
                               << m_settings.replyPort;

    if (m_settings.unaskedRate > 0) {
        // A rate of 50 gives a 20 ms tick, 5000 gives 1 ms, and 2 gives the upper limit of 100 ms.
        // An interval of 0 fires on every turn of the event loop.
        const bool asFastAsPossible = std::isinf(m_settings.unaskedRate);
        // Short ticks for high rates; each tick sends what is due by the clock.
        const int intervalMs = asFastAsPossible
            ? 0
            : std::clamp(static_cast<int>(1000.0 / m_settings.unaskedRate), 1, 100);
        m_paceTimer.setTimerType(Qt::PreciseTimer);
        m_paceTimer.setInterval(intervalMs);
        m_paceClock.start();
        m_paceTimer.start();
        // Sends the first datagram without waiting out an interval, yet not inside start(), so the
        // caller can still connect to unaskedDone.
        QTimer::singleShot(0, this, &UdpSide::sendDue);
    }
    return true;
}

void UdpSide::readCommands()
{
    // Reads until the queue is empty, as one readyRead may stand for several datagrams.
    while (m_socket.hasPendingDatagrams()) {
        // The extra byte exposes oversized datagrams: cut to exactly kDatagramSize, a longer one
        // would pass the size check below.
        const QNetworkDatagram datagram = m_socket.receiveDatagram(kDatagramSize + 1);
        const QByteArray bytes = datagram.data();
        if (bytes.size() != static_cast<qsizetype>(kDatagramSize)) {
            qCWarning(lcSimUdp) << "ignored a datagram that is no command:" << bytes.size()
                                << "bytes from" << datagram.senderAddress().toString();
            continue;
        }
        // Applied before the answer is sent, so the status already shows this command's outputs
        // and control byte.
        m_board.apply(decodeCommandDatagram(std::span<const std::uint8_t, kDatagramSize>(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), kDatagramSize)));
        qCDebug(lcSimUdp) << "command from" << datagram.senderAddress().toString() << "port"
                          << datagram.senderPort();
        // The answer goes to the sender's address but to the configured reply port, not the port
        // the command came from. Only answers that went out are counted.
        if (sendStatus(datagram.senderAddress(), m_settings.replyPort))
            ++m_answered;
    }
}

void UdpSide::sendDue()
{
    // The single shot from start() can arrive after a timer tick has already finished the count;
    // without this check unaskedDone would be emitted twice.
    if (!m_paceTimer.isActive())
        return;
    // A total since the start, not a number per tick, so late ticks catch up. At rate 50 after 110
    // ms it is 5 + 1 = 6; with 4 sent, this call sends 2.
    qint64 due = std::isinf(m_settings.unaskedRate)
        ? m_unaskedSent + kMaxBurst
        // The first datagram goes at once, then one every 1/rate seconds.
        : static_cast<qint64>(
              static_cast<double>(m_paceClock.nsecsElapsed()) * 1e-9 * m_settings.unaskedRate)
            + 1;
    if (m_settings.unaskedCount >= 0)
        due = std::min(due, m_settings.unaskedCount);
    // A backlog of 5000 is worked off over several ticks, 1024 at most in each.
    due = std::min(due, m_unaskedSent + kMaxBurst);

    while (m_unaskedSent < due) {
        if (!sendUnasked())
            break; // the socket is full or the network refuses: try again next tick
    }
    // Also true at once for a count of 0, which sends nothing and still reports done. The timer
    // stops before the signal, so no later tick can emit it again.
    if (m_settings.unaskedCount >= 0 && m_unaskedSent >= m_settings.unaskedCount) {
        m_paceTimer.stop();
        m_unaskedSeconds = static_cast<double>(m_paceClock.nsecsElapsed()) * 1e-9;
        Q_EMIT unaskedDone();
    }
}

// Counts only what went out, so a failed send stays due and is tried again.
bool UdpSide::sendUnasked()
{
    if (!sendStatus(m_settings.unaskedTo, m_settings.replyPort))
        return false;
    ++m_unaskedSent;
    return true;
}

bool UdpSide::sendStatus(const QHostAddress& to, quint16 port)
{
    const StatusDatagram bytes = encodeStatusDatagram(m_board.status());
    const qint64 written = m_socket.writeDatagram(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()), to, port);
    if (written == static_cast<qint64>(bytes.size()))
        return true;
    // Only the first failure is logged, as a fast rate could fail thousands of times; the rest
    // show in sendFailures().
    if (m_sendFailures++ == 0)
        qCWarning(lcSimUdp).noquote()
            << "cannot send to" << to.toString() << "port" << port << "-" << m_socket.errorString();
    return false;
}

} // namespace zuvezuz::sim
