#include "status_report.h"

#include <QLabel>
#include <QStatusBar>

namespace zuvezuz {

StatusReport::StatusReport(QStatusBar* bar)
    : QObject(bar)
    , m_label(new QLabel(bar))
{
    m_label->setObjectName(QStringLiteral("statusText"));
    m_label->setAccessibleDescription(QStringLiteral("Status"));
    m_label->setTextFormat(Qt::PlainText);
    // A permanent widget is not covered by temporary messages.
    bar->addWidget(m_label, 1);
    m_label->hide();
}

void StatusReport::set(StatusTopic topic, const QString& text)
{
    Entry& entry = m_entries[std::size_t(topic)];
    entry.text = text;
    entry.order = m_nextOrder++;
    show();
}

void StatusReport::clear(StatusTopic topic)
{
    m_entries[std::size_t(topic)] = {};
    show();
}

QString StatusReport::text() const
{
    const Entry* newest = nullptr;
    for (const Entry& entry : m_entries)
        if (!entry.text.isEmpty() && (!newest || entry.order > newest->order))
            newest = &entry;
    return newest ? newest->text : QString();
}

void StatusReport::show()
{
    const QString shown = text();
    m_label->setText(shown);
    // The accessible name carries the text too: screen readers announce a
    // label's name when it changes.
    m_label->setAccessibleName(shown);
    m_label->setVisible(!shown.isEmpty());
}

} // namespace zuvezuz
