/*
 * Times the wait for a board's reply: commandSent() arms a timer, and statusReceived(), reset() or
 * timerEvent() ends it. A wait that runs out turns into a silence, so waiting() and silent() are
 * not both true.
 */
#include "answer_watch.h"

#include "ipv4_text.h"

#include <QTimerEvent>

#include <utility>

namespace zuvezuz {

AnswerWatch::AnswerWatch(std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), m_wait(wait)
{
}

void AnswerWatch::commandSent(std::uint32_t address, int port)
{
    reset();
    m_address = address;
    m_port = port;
    m_timer.start(int(m_wait.count()), this);
}

void AnswerWatch::statusReceived(const BoardStatus& status)
{
    if (status.senderAddress != m_address || !(waiting() || m_silent))
        return;
    m_timer.stop();
    // Cleared before the signals go out, so a slot already sees silent() as false.
    const bool wasSilent = std::exchange(m_silent, false);
    Q_EMIT answerArrived(status);
    if (wasSilent)
        Q_EMIT answered();
}

void AnswerWatch::reset()
{
    m_timer.stop();
    m_silent = false;
}

QString AnswerWatch::noAnswerText(std::uint32_t address, int port, std::chrono::milliseconds wait)
{
    return QStringLiteral("No answer from %1:%2 within %3 s")
        .arg(QString::fromStdString(formatIPv4(address)))
        .arg(port)
        .arg(double(wait.count()) / 1000.0);
}

void AnswerWatch::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timer.timerId())
        return;
    // QBasicTimer repeats until stopped; without this, noAnswer() would come again after another
    // interval.
    m_timer.stop();
    m_silent = true;
    Q_EMIT noAnswer(noAnswerText(m_address, m_port, m_wait));
}

} // namespace zuvezuz
