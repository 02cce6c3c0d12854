/*
 * Drives one UdpLink, owned or borrowed, and turns its callbacks into Qt signals. Every bind
 * attempt, from open(), the retry timer or send(), ends in noteBindResult(), which compares the
 * result with m_reportedUnavailable to decide whether to signal and whether the timer runs. A send
 * tries the wanted port first and then reports success or failure through its SendOutcome.
 */
#include "board_link.h"

#include "error_text.h"
#include "ipv4_text.h"
#include "udp_log.h"

#include <cstring>
#include <exception>
#include <new>

namespace zuvezuz {

Q_LOGGING_CATEGORY(lcUdp, "zuvezuz.udp", QtInfoMsg)

namespace {

    UdpLinkOptions linkOptions(const BoardLinkSettings& settings)
    {
        UdpLinkOptions options = settings.receive;
        options.localAddress = settings.localAddress;
        return options;
    }

    constexpr int commandReportLevel = 8;

} // namespace

// The class declares m_ownLink before m_link, so the link exists when its pointer is taken;
// swapping the two members would break this. The port is only noted here: nothing is bound until
// open() or a retry.
BoardLink::BoardLink(const BoardLinkSettings& settings, QObject* parent)
    : QObject(parent), m_ownLink(std::make_unique<UdpLink>(linkOptions(settings))),
      m_link(m_ownLink.get()), m_localAddress(settings.localAddress)
{
    m_link->LocalPort = settings.localPort;
    bindEvents();
}

BoardLink::BoardLink(UdpLink& link, QObject* parent) : QObject(parent), m_link(&link)
{
    bindEvents();
}

BoardLink::~BoardLink()
{
    // A borrowed link outlives this object: it must not call into it.
    if (!m_ownLink) {
        // These are the three callbacks bindEvents() sets, and each captures this. One added there
        // must be cleared here too.
        m_link->OnDataReceived = nullptr;
        m_link->OnDataSend = nullptr;
        m_link->OnStatus = nullptr;
    }
}

void BoardLink::bindEvents()
{
    m_retryTimer.setSingleShot(false);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { retryBind(); });

    m_link->OnDataReceived = [this](UdpLink* link, int, const QString&, int) {
        // The bytes come with the event: one copy into the value, one decode.
        const UdpDatagramView datagram = link->currentDatagram();
        // fromDatagram() copies the bytes, so a status that a slot keeps or queues does not depend
        // on the link's buffer.
        Q_EMIT statusReceived(BoardStatus::fromDatagram(
            datagram.bytes, datagram.senderAddress, datagram.senderPort, datagram.receivedAtUs));
    };
    m_link->OnDataSend = [this](UdpLink*) { Q_EMIT datagramSent(); };
    m_link->OnStatus = [this](UdpLink*, const QString& text) { Q_EMIT reported(text); };
}

bool BoardLink::open()
{
    m_link->open();
    const bool held = holdsPort();
    // Forgetting the earlier report makes each open() that fails announce the problem anew. It
    // also means that an open() that succeeds at once emits no portBound(); the caller learns it
    // from the return value.
    m_reportedUnavailable = false;
    noteBindResult(held);
    return held;
}

bool BoardLink::retryBind()
{
    if (holdsPort())
        return true;
    const bool held = m_link->bindLocalPort();
    noteBindResult(held);
    return held;
}

void BoardLink::noteBindResult(bool held)
{
    if (held) {
        // Only a port reported missing before is announced as bound, so portBound() follows an
        // earlier portUnavailable().
        if (m_reportedUnavailable) {
            qCInfo(lcUdp) << "UDP port" << wantedPort() << "bound";
            m_reportedUnavailable = false;
            Q_EMIT portBound(wantedPort());
        }
    } else if (!m_reportedUnavailable) {
        // Said once per spell, not at every retry.
        m_reportedUnavailable = true;
        const QString problem = portProblem();
        qCWarning(lcUdp).noquote() << problem;
        Q_EMIT portUnavailable(problem);
    }
    updateRetryTimer();
}

void BoardLink::setRetryInterval(std::chrono::milliseconds interval)
{
    m_retryTimer.setInterval(interval);
    updateRetryTimer();
}

void BoardLink::updateRetryTimer()
{
    // An idle program stays idle: the timer runs only while the port is missing.
    const bool wanted = m_retryTimer.interval() > 0 && m_reportedUnavailable;
    // Starting an active QTimer restarts its interval. Since failed retries from send() also come
    // through here, frequent sends would otherwise keep putting off the timed retry.
    if (wanted && !m_retryTimer.isActive())
        m_retryTimer.start();
    else if (!wanted)
        m_retryTimer.stop();
}

bool BoardLink::holdsPort() const { return m_link->holdsLocalPort(); }

int BoardLink::wantedPort() const { return m_link->LocalPort; }

int BoardLink::boundPort() const { return m_link->boundPort(); }

QString BoardLink::portProblem() const
{
    if (holdsPort())
        return {};
    // A port on one address names the address too.
    QString port = QString::number(wantedPort());
    // A borrowed link leaves m_localAddress at 0, so its messages name the port alone.
    if (m_localAddress != 0)
        port += QStringLiteral(" on ") + QString::fromStdString(formatIPv4(m_localAddress));
    const int error = m_link->localPortError();
    if (error == 0)
        return QStringLiteral("UDP port %1 is not open").arg(port);
    const QString reason = QString::fromStdString(socketErrorText(error));
    if (error == EADDRINUSE)
        return QStringLiteral("UDP port %1 is in use by another program (%2)").arg(port, reason);
    return QStringLiteral("UDP port %1 cannot be bound (%2)").arg(port, reason);
}

SendOutcome BoardLink::send(const BoardCommand& command)
{
    // Done before the datagram is built, so that it leaves from the wanted port if that has become
    // free since the last try. The result is not checked: a port still missing does not stop the
    // send.
    retryBind();
    SendOutcome outcome;
    // Every failure of the send is one outcome; its kind does not matter to
    // the caller, only its reason.
    try {
        m_link->RemoteHost = QString::fromStdString(command.host);
        m_link->RemotePort = command.port;
        m_link->ReportLevel = commandReportLevel;
        const CommandDatagram datagram = encodeBoardCommand(command);
        m_link->SendBuffer(reinterpret_cast<const char*>(datagram.data()), int(datagram.size()));
        // Read after the send, because command.host may be a name and the outcome carries a
        // numeric address. If the send throws, these lines are skipped and both fields stay 0.
        const UdpLink::Destination sentTo = m_link->lastDestination();
        outcome.address = sentTo.address;
        outcome.port = sentTo.port;
    } catch (const std::exception& e) {
        outcome.failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome.failure = QStringLiteral("unknown failure");
    }
    // Both catch branches meet here, so a failure gives one log line and one signal besides the
    // returned outcome.
    if (!outcome.sent()) {
        qCWarning(lcUdp).noquote() << "send to" << QString::fromStdString(command.host) << "port"
                                   << command.port << "failed:" << outcome.failure;
        Q_EMIT sendFailed(outcome.failure);
    }
    return outcome;
}

std::optional<std::uint64_t> BoardLink::kernelDrops() const { return m_link->kernelDrops(); }

} // namespace zuvezuz
