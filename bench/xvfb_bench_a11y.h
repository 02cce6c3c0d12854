#pragma once
// What the Xvfb benchmark needs to stand in for a screen reader: a private
// D-Bus session (whose accessibility bus the desktop's launcher starts on
// demand) and a questioner that asks a program's accessible root for its
// name, one question at a time, and times each answer.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <array>
#include <vector>

namespace zuvezuz::bench {

// A dbus-daemon of our own, named in DBUS_SESSION_BUS_ADDRESS for the
// children started after it; ended with this object.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    [[nodiscard]] bool running() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};

// Asks the program `pid` over the accessibility bus, as a screen reader
// would, every kPauseMs after the last answer; the answer times (ms) are
// kept per phase, the phase of the moment the question went out.
class ScreenReaderQuestions final : public QObject {
public:
    enum Phase { Idle, Streaming, Pressed, After, PhaseCount };
    static constexpr int kPauseMs = 50;

    explicit ScreenReaderQuestions(pid_t pid);
    ~ScreenReaderQuestions() override;
    // Whether the program was found on the accessibility bus.
    [[nodiscard]] bool found() const { return !m_service.isEmpty(); }
    void setPhase(Phase phase) { m_phase = phase; }
    void start();
    void stop();

    std::array<std::vector<double>, PhaseCount> answerMs;
    // Questions that got an error or no answer within 10 s.
    int unanswered = 0;

private:
    void ask();

    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_service;
    Phase m_phase = Idle;
    bool m_asking = false;
    QTimer m_next;
};

// The given percentile (0..1) of the values, 0 when there are none.
[[nodiscard]] double percentile(std::vector<double> values, double share);

} // namespace zuvezuz::bench
