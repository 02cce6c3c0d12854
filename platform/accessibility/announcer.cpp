/*
 * Speaks short texts to a screen reader through one hidden widget per window. announce() files a
 * text under its source and starts a timer; timerEvent() puts the flush off while a box is open,
 * the program is inactive or the focus has just moved, then announceWaiting() joins the queue and
 * hands it to say(). announceNow() goes straight to say(), past both queue and timer.
 */
#include "announcer.h"

#include "accessible_factory.h"
#include "assistive_tools.h"

#include <QAccessible>
#include <QApplication>
#include <QStatusBar>
#include <QTimerEvent>

#include <algorithm>

namespace zuvezuz {

namespace {

    int waitMs(std::chrono::milliseconds wait) { return int(std::max<qint64>(0, wait.count())); }

} // namespace

Announcer& windowAnnouncer(QWidget* widget)
{
    QWidget* window = widget->window();
    auto* bar = window->findChild<QStatusBar*>();
    QWidget* home = bar ? static_cast<QWidget*>(bar) : window;
    if (auto* announcer = home->findChild<Announcer*>())
        return *announcer;
    if (bar == nullptr)
        if (auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly))
            return *announcer;
    // The status bar or window becomes the parent and so the owner: the returned reference lives
    // no longer than that widget.
    return *new Announcer(home);
}

QString joinAnnouncements(const std::vector<QString>& texts)
{
    QString joined;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        // "Saved", "Done!" and "Ready" become "Saved. Done! Ready": a stop is added just where the
        // text so far lacks an end mark.
        if (!joined.isEmpty()) {
            const QChar last = joined.back();
            if (last != u'.' && last != u'!' && last != u'?')
                joined += u'.';
            joined += u' ';
        }
        joined += text;
    }
    return joined;
}

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    installAccessibleFactory();
    setObjectName(QStringLiteral("announcer"));
    // Nothing to see: it speaks only. Hidden, so that a window that shows
    // does not show it too: a reader would say "notification" with no text.
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The clock stays invalid until the first focus change, which is why timerEvent() tests
    // isValid() before it reads the elapsed time.
    connect(qApp, &QApplication::focusChanged, this, [this] { m_sinceFocusMoved.start(); });
}

void Announcer::announce(const QString& source, const QString& text)
{
    if (!assistiveToolsListen() || text.isEmpty())
        return;
    const auto same = [&](const auto& waiting) { return waiting.first == source; };
    // A replaced text keeps its source's place in the order.
    if (const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), same);
        it != m_waiting.end())
        it->second = text;
    else
        m_waiting.emplace_back(source, text);
    // A running timer is left alone, so that a steady stream of texts cannot put the flush off:
    // texts at 0 and 300 ms are both due at 400 ms.
    if (!m_timer.isActive())
        m_timer.start(waitMs(kSettle), this);
}

void Announcer::withdraw(const QString& source)
{
    std::erase_if(m_waiting, [&](const auto& waiting) { return waiting.first == source; });
    if (m_waiting.empty())
        m_timer.stop();
}

void Announcer::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timer.timerId())
        return;
    // QBasicTimer repeats until stopped; the branches below start it again with their own wait.
    m_timer.stop();
    // A box the operator reads, or the place the focus just went, comes
    // first; the announcement follows it.
    if (QApplication::activeModalWidget() || !QApplication::activeWindow()) {
        m_timer.start(waitMs(kSettle), this);
        return;
    }
    // With the focus moved 300 ms ago, the timer is set for the remaining 700 ms.
    if (m_sinceFocusMoved.isValid() && m_sinceFocusMoved.elapsed() < kAfterFocusMoved.count()) {
        m_timer.start(
            waitMs(kAfterFocusMoved - std::chrono::milliseconds(m_sinceFocusMoved.elapsed())),
            this);
        return;
    }
    announceWaiting();
}

void Announcer::announceNow(const QString& text)
{
    if (!assistiveToolsListen() || text.isEmpty())
        return;
    say(text);
}

void Announcer::announceWaiting()
{
    std::vector<QString> texts;
    for (const auto& waiting : m_waiting)
        texts.push_back(waiting.second);
    // Emptied before the check, so that texts are dropped, not kept for later, when the tool has
    // stopped listening.
    m_waiting.clear();
    if (!assistiveToolsListen())
        return;
    say(joinAnnouncements(texts));
}

void Announcer::say(const QString& text)
{
    // The name first, so that a reader asking for it on the show hears this.
    setAccessibleName(text);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    tellAssistiveTools(&shown);
}

} // namespace zuvezuz
