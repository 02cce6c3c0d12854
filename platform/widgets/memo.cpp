#include "memo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace zuvezuz {

namespace {

    const QEvent::Type flushEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

    // About one frame of a 60 Hz screen: no one sees the log change faster.
    constexpr int flushIntervalMs = 16;

    // CR LF, a lone CR and a lone LF all end a line; the document wants '\n'.
    QString toDocumentBreaks(const QString& text)
    {
        if (!text.contains(QLatin1Char('\r')))
            return text;
        QString out = text;
        out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return out;
    }

    // Events by which the operator may act on the text. The widget's own
    // queued calls and timers are not among them: flushing on those would
    // undo the coalescing of appends.
    bool isOperatorInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // A log grows without bound; an undo record per append would too.
    setUndoRedoEnabled(false);
}

bool Memo::endsWithBreak() const
{
    if (!m_pending.isEmpty())
        return m_pending.endsWith(QLatin1Char('\n'));
    // An empty last block: the text is empty or ends with a line break.
    return document()->lastBlock().length() <= 1;
}

void Memo::appendLine(const QString& line)
{
    const QString text = toDocumentBreaks(line);
    if (endsWithBreak())
        queue(text + QLatin1Char('\n'));
    else
        queue(QLatin1Char('\n') + text);
}

void Memo::appendText(const QString& piece)
{
    if (!piece.isEmpty())
        queue(toDocumentBreaks(piece));
}

void Memo::queue(const QString& piece)
{
    m_pending += piece;
    if (m_flushPosted || m_flushTimer.isActive())
        return;
    const qint64 sinceFlush = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : flushIntervalMs;
    if (sinceFlush >= flushIntervalMs) {
        m_flushPosted = true;
        QCoreApplication::postEvent(this, new QEvent(flushEvent));
    } else {
        m_flushTimer.start(int(flushIntervalMs - sinceFlush), Qt::PreciseTimer, this);
    }
}

void Memo::flush()
{
    m_flushPosted = false;
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    m_sinceFlush.start();
    // Taken first: inserting sends the memo events (input method queries)
    // that must find nothing left to insert.
    const QString pending = std::exchange(m_pending, QString());
    QScrollBar* bar = verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(pending);
    // Keep a log that was showing its end showing it; leave a reader alone.
    if (followEnd)
        bar->setValue(bar->maximum());
}

bool Memo::event(QEvent* e)
{
    if (e->type() == flushEvent) {
        flush();
        return true;
    }
    // Operator input lands on the text as it will be, not as it was.
    if (!m_pending.isEmpty() && isOperatorInput(e->type()))
        flush();
    return QPlainTextEdit::event(e);
}

// Mouse presses and drops reach the viewport, not the memo itself.
bool Memo::viewportEvent(QEvent* e)
{
    if (!m_pending.isEmpty() && isOperatorInput(e->type()))
        flush();
    return QPlainTextEdit::viewportEvent(e);
}

void Memo::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_flushTimer.timerId()) {
        flush();
        return;
    }
    QPlainTextEdit::timerEvent(e);
}

void Memo::resetTo(const QString& plain)
{
    m_pending.clear();
    QPlainTextEdit::setPlainText(plain);
}

void Memo::clear() { resetTo(QString()); }

void Memo::setText(const QString& text) { resetTo(toDocumentBreaks(text)); }

void Memo::setLines(const QStringList& lines)
{
    QString plain;
    for (const QString& line : lines)
        plain += toDocumentBreaks(line) + QLatin1Char('\n');
    resetTo(plain);
}

QString Memo::text() const
{
    QString out;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document()->firstBlock())
            out += QLatin1String("\r\n");
        out += block.text();
    }
    if (!m_pending.isEmpty()) {
        QString pending = m_pending;
        out += pending.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return out;
}

QStringList Memo::lines() const
{
    QStringList out = text().split(QLatin1String("\r\n"));
    // The part after a final break is the empty line the caret sits on.
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}

int Memo::lineCount() const
{
    int count = document()->blockCount() + int(m_pending.count(QLatin1Char('\n')));
    if (endsWithBreak())
        --count;
    return count;
}

} // namespace zuvezuz
