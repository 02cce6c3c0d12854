/*
 * Shows in a status bar which board is being heard, with its age, and offers a checkable action
 * that holds the display to one sender. Statuses enter through take(), while keepOn() and the
 * action set the filter; m_heard holds both. refresh() derives the label, accessible name, action
 * and timer from it, and the timer calls refresh() again so that the age advances between
 * statuses.
 */
#include "shown_board.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QTimerEvent>

namespace zuvezuz {

namespace {

    // Microseconds, because refresh() subtracts heard times from this value; both must use the
    // same unit and epoch.
    std::int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

} // namespace

ShownBoard::ShownBoard(QStatusBar* bar)
    : QObject(bar), m_label(new QLabel(bar)), m_only(new QAction(bar))
{
    m_label->setObjectName(QStringLiteral("shownBoard"));
    m_label->setTextFormat(Qt::PlainText);
    // Its own name, without the age: the text changes ten times a second,
    // the board it names seldom, and only that is news to a screen reader.
    m_label->setAccessibleName(tr("No board heard yet"));
    bar->addPermanentWidget(m_label);
    m_only->setObjectName(QStringLiteral("ShowOnlyBoardAction"));
    m_only->setCheckable(true);
    connect(m_only, &QAction::toggled, this, [this](bool only) {
        // Already in the wanted state, so there is nothing to change. Otherwise checking keeps the
        // newest sender and unchecking lifts the filter.
        if (only == m_heard.keptOn().has_value())
            return;
        m_heard.keepOn(only ? m_heard.newest() : std::nullopt);
        refresh();
    });
    refresh();
}

bool ShownBoard::take(const BoardStatus& status)
{
    const bool first = !m_heard.newest();
    // Read before record() can change it; the comparison below tells a new sender from a repeated
    // one.
    const std::optional<BoardAddress> before = m_heard.newest();
    const bool shown
        = m_heard.record({ status.senderAddress, status.senderPort }, status.receivedAtUs);
    // Between ticks only a new sender is news enough to tell at once.
    if (first || !(m_heard.newest() == before) || !m_tick.isActive())
        refresh();
    return shown;
}

QString ShownBoard::keptOn() const
{
    const std::optional<BoardAddress> kept = m_heard.keptOn();
    return kept ? QString::fromStdString(kept->text()) : QString();
}

// An empty text lifts the filter. Text that does not parse returns false and leaves the filter as
// it was; a sender not heard yet is accepted.
bool ShownBoard::keepOn(const QString& sender)
{
    if (sender.isEmpty()) {
        m_heard.keepOn(std::nullopt);
    } else {
        const std::optional<BoardAddress> parsed = BoardAddress::parse(sender.toStdString());
        if (!parsed)
            return false;
        m_heard.keepOn(parsed);
    }
    refresh();
    return true;
}

void ShownBoard::refresh()
{
    const std::int64_t now = nowUs();
    const QString text = QString::fromStdString(m_heard.summary(now));
    if (text != m_label->text())
        m_label->setText(text);
    const std::optional<BoardAddress> shown = m_heard.shown();
    const QString name = shown ? (m_heard.keptOn() ? tr("Board %1 only") : tr("Board %1"))
                                     .arg(QString::fromStdString(shown->text()))
                               : tr("No board heard yet");
    if (name != m_label->accessibleName())
        m_label->setAccessibleName(name);

    // The menu item names the board it would keep, or the one it keeps.
    const std::optional<BoardAddress> offered = m_heard.keptOn() ? m_heard.keptOn() : m_heard.newest();
    {
        // setChecked() would otherwise emit toggled into the handler that changes the filter. The
        // block ends before setEnabled() and setText(), so their change signals still go out.
        const QSignalBlocker quiet(m_only);
        m_only->setChecked(m_heard.keptOn().has_value());
    }
    m_only->setEnabled(offered.has_value());
    m_only->setText(offered ? tr("Show only %1").arg(QString::fromStdString(offered->text()))
                            : tr("Show only HOST:PORT"));

    // The tick slows as the age grows: 9 s gives 100 ms, exactly 10 s gives 1000 ms, and 60 s or
    // more gives 30 s. With no board shown it stays 0 and the timer stops.
    int tickMs = 0;
    if (shown) {
        const std::optional<std::int64_t> heard = m_heard.heardAt(*shown);
        const std::int64_t age = heard ? now - *heard : 0;
        tickMs = age < 10'000'000 ? 100 : age < 60'000'000 ? 1000 : 30'000;
    }
    if (tickMs == 0) {
        m_tick.stop();
    } else if (tickMs != m_tickMs || !m_tick.isActive()) {
        // Started only when the interval changes or the timer is idle; a restart on each refresh
        // would keep pushing the next tick back.
        m_tick.start(tickMs, Qt::CoarseTimer, this);
    }
    m_tickMs = tickMs;
}

void ShownBoard::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_tick.timerId())
        return QObject::timerEvent(e);
    refresh();
}

} // namespace zuvezuz
