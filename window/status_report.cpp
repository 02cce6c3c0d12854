#include "status_report.h"

#include "announcer.h"
#include "assistive_tools.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <vector>

namespace zuvezuz {

StatusReport::StatusReport(QStatusBar* bar)
    : QObject(bar), m_label(new QLabel(bar)), m_announcer(new Announcer(bar))
{
    m_label->setObjectName(QStringLiteral("statusText"));
    m_label->setAccessibleDescription(QStringLiteral("Status"));
    m_label->setTextFormat(Qt::PlainText);
    // A permanent widget is not covered by temporary messages. It stays
    // shown while empty: a label shown later without a word to the screen
    // reader would stay "not showing" to it.
    bar->addWidget(m_label, 1);
    // A condition found while the window was built (port 5002 held by a
    // first copy) was told to no one yet when the reader starts listening.
    connect(new AssistiveToolsStart(this), &AssistiveToolsStart::started, this,
        &StatusReport::announceLasting);
}

void StatusReport::announceLasting()
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (lasts(StatusTopic(i)) && !m_entries[i].text.isEmpty())
            m_announcer->announce(QStringLiteral("status %1").arg(i), m_entries[i].text);
}

bool StatusReport::lasts(StatusTopic topic) { return topic < StatusTopic::UdpSend; }

void StatusReport::laterWork(StatusTopic topic)
{
    // A board's silence was seen in the two seconds after a send; once the
    // operator has done other work since, it no longer tells the board's
    // state (a failed action's message stays: it is that action's last word).
    Entry& silence = m_entries[std::size_t(StatusTopic::UdpAnswer)];
    if (lasts(topic) || topic == StatusTopic::UdpAnswer || silence.text.isEmpty())
        return;
    silence = {};
    show();
}

void StatusReport::set(StatusTopic topic, const QString& text)
{
    if (text.isEmpty()) {
        clear(topic);
        return;
    }
    laterWork(topic);
    Entry& entry = m_entries[std::size_t(topic)];
    if (entry.text == text)
        return;
    // A condition keeps the place it began at when its wording changes.
    if (!lasts(topic) || entry.text.isEmpty())
        entry.order = m_nextOrder++;
    entry.text = text;
    show();
    m_announcer->announce(QStringLiteral("status %1").arg(int(topic)), text);
}

void StatusReport::clear(StatusTopic topic)
{
    laterWork(topic);
    Entry& entry = m_entries[std::size_t(topic)];
    if (entry.text.isEmpty())
        return;
    entry = {};
    show();
}

QString StatusReport::text(StatusTopic topic) const { return m_entries[std::size_t(topic)].text; }

QString StatusReport::text() const
{
    std::vector<const Entry*> conditions;
    const Entry* message = nullptr;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.text.isEmpty())
            continue;
        if (lasts(StatusTopic(i)))
            conditions.push_back(&entry);
        else if (!message || entry.order > message->order)
            message = &entry;
    }
    std::sort(conditions.begin(), conditions.end(),
        [](const Entry* a, const Entry* b) { return a->order < b->order; });
    std::vector<QString> texts;
    for (const Entry* condition : conditions)
        texts.push_back(condition->text);
    if (message)
        texts.push_back(message->text);
    return joinAnnouncements(texts);
}

void StatusReport::show()
{
    const QString shown = text();
    m_label->setText(shown);
    // The accessible name carries the text too: a reader reads a label by
    // its name.
    m_label->setAccessibleName(shown);
}

} // namespace zuvezuz
