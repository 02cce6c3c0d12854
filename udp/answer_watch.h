#pragma once
// After a command went out: the wait for the addressed board's next status
// datagram. When none from that host arrives in time, noAnswer() says so
// ("No answer from 10.208.4.20:8000 within 2 s"); the next datagram from
// it, or the next send, ends the silence. Nothing else about the send
// changes. No widgets: the window shows the text, a script could too.

#include "board_status.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zuvezuz {

class AnswerWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAnswerWait { 2000 };

    explicit AnswerWatch(std::chrono::milliseconds wait = kAnswerWait, QObject* parent = nullptr);

    // A command went to `address` (IPv4, host byte order) and `port`: the
    // wait starts, and a silence said before ends.
    void commandSent(std::uint32_t address, int port);
    // Any status datagram; one from the addressed host ends the wait, or
    // the silence (answered()).
    void statusReceived(const BoardStatus& status);
    // No wait and no silence (a new send is on its way).
    void reset();

    [[nodiscard]] bool waiting() const { return m_timer.isActive(); }
    // The wait ran out without an answer, and none has come since.
    [[nodiscard]] bool silent() const { return m_silent; }

    // "No answer from HOST:PORT within N s".
    [[nodiscard]] static QString noAnswerText(
        std::uint32_t address, int port, std::chrono::milliseconds wait);

Q_SIGNALS:
    void noAnswer(const QString& text);
    // The addressed host's first status datagram after the command, in
    // time or late.
    void answerArrived(const zuvezuz::BoardStatus& status);
    // The host answered after noAnswer().
    void answered();

protected:
    void timerEvent(QTimerEvent* e) final;

private:
    std::chrono::milliseconds m_wait;
    QBasicTimer m_timer;
    std::uint32_t m_address = 0;
    int m_port = 0;
    bool m_silent = false;
};

} // namespace zuvezuz
