/*
 * Starts a D-Bus session bus and then acts like a screen reader towards one program, timing how
 * long it takes to answer. The session bus has to come first, because its address goes into the
 * environment and the accessibility bus is looked up through it. The questioner finds the program
 * by process id; after that each finished call arms a timer for the next question, until stopped.
 */
#include "xvfb_bench_a11y.h"

#include "xvfb_bench_probes.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace zuvezuz::bench {

SessionBus::SessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { "--session", "--nofork", "--nopidfile", "--print-address=1" });
    // The address printed on descriptor 1 is the sign that the daemon is up; on failure m_address
    // stays empty and the environment is left alone.
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
        return;
    m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
}

SessionBus::~SessionBus()
{
    // The accessibility bus launcher ends with the session it serves.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
    // Reaps the daemon after a kill; returns at once if it has already ended.
    m_daemon.waitForFinished();
}

namespace {

    constexpr auto kRootPath = "/org/a11y/atspi/accessible/root";

    QString accessibilityBusAddress()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")),
            QDBus::Block, 5000);
        // An error or a timeout gives an empty address, which ends as an unconnected bus in the
        // constructor below.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                          : QString();
    }

    // The bus names of the applications the registry knows.
    QStringList registeredApplications(const QDBusConnection& bus)
    {
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                QString::fromLatin1(kRootPath), QStringLiteral("org.a11y.atspi.Accessible"),
                QStringLiteral("GetChildren")),
            QDBus::Block, 5000);
        QStringList names;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        // The reply is an array of (bus name, object path) structures, unpacked by hand; only the
        // name is kept.
        const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
        children.beginArray();
        while (!children.atEnd()) {
            QString name;
            QDBusObjectPath path;
            children.beginStructure();
            children >> name >> path;
            children.endStructure();
            names << name;
        }
        children.endArray();
        return names;
    }

} // namespace

ScreenReaderQuestions::ScreenReaderQuestions(pid_t pid)
    : m_connectionName(QStringLiteral("bench-a11y-%1").arg(pid)),
      m_bus(QDBusConnection::connectToBus(accessibilityBusAddress(), m_connectionName))
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, [this] { ask(); });
    if (!m_bus.isConnected())
        return;
    // The program registers itself shortly after its window shows.
    QElapsedTimer waited;
    waited.start();
    while (m_service.isEmpty() && waited.elapsed() < 10'000) {
        for (const QString& name : registeredApplications(m_bus)) {
            // An application may leave the bus between the two calls; its invalid reply is
            // skipped.
            const QDBusReply<uint> owner = m_bus.interface()->servicePid(name);
            if (owner.isValid() && pid_t(owner.value()) == pid)
                m_service = name;
        }
        if (m_service.isEmpty())
            runEventLoopFor(100);
    }
}

ScreenReaderQuestions::~ScreenReaderQuestions()
{
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void ScreenReaderQuestions::start()
{
    m_asking = true;
    if (found())
        ask();
}

void ScreenReaderQuestions::stop()
{
    // A question already sent is not cancelled: its answer still counts, but no further one is
    // scheduled.
    m_asking = false;
    m_next.stop();
}

void ScreenReaderQuestions::ask()
{
    if (!m_asking)
        return;
    QDBusMessage question
        = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kRootPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    // Taken at sending, so a late answer is booked to the phase in which it was asked.
    const Phase phase = m_phase;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question, 10'000), this);
    QElapsedTimer clock;
    clock.start();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, phase, clock](QDBusPendingCallWatcher* call) {
            if (call->isError())
                ++unanswered;
            else
                answerMs[phase].push_back(double(clock.nsecsElapsed()) / 1e6);
            call->deleteLater();
            // The pause starts only after the answer or error, so a slow program is not flooded
            // with overlapping questions.
            if (m_asking)
                m_next.start(kPauseMs);
        });
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, with share as a fraction: for 10 values, 0.5 gives index 4 (the fifth
    // smallest) and 0.95 gives ceil(9.5) - 1 = 9, the largest.
    const auto at = std::size_t(std::ceil(share * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

} // namespace zuvezuz::bench
