#include "memo_accessible.h"

#include "accessible_log.h"
#include "announcer.h"
#include "append_pace.h"
#include "assistive_tools.h"
#include "insert_coalescer.h"
#include "memo_boundary_text.h"
#include "text_boundaries.h"
#include "unit_text_interface.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBasicTimer>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace zuvezuz {

namespace {

    // What a notice of an append carries at most: the newest line, cut to
    // its end if it is longer (screen readers skip longer insertions).
    constexpr qsizetype kNoticeCharacters = 500;

    // The most a log's accessible value holds (see MemoAccessible::text).
    constexpr qsizetype kValueCharacters = 64 * 1024;

    quint64 appendsNoticed = 0;

} // namespace

// A memo as an editable text. Offsets count each line break as one "\n".
class MemoAccessible final : public QAccessibleWidget, public UnitTextInterface {
public:
    MemoAccessible(QAbstractScrollArea* memo, AccessibleLog& log)
        : QAccessibleWidget(memo, QAccessible::EditableText), m_log(log)
    {
    }

    [[nodiscard]] AccessibleLog* memo() const { return &m_log; }
    [[nodiscard]] const MemoText& store() const { return m_log.store(); }

    QAccessible::State state() const final
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The value is the whole text of a short log, built on request only. A
    // long one (the store holds millions of lines) answers with its newest
    // whole lines: one question must not build gigabytes. Every line stays
    // reachable through the text interface.
    QString text(QAccessible::Text t) const final
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        const MemoText& s = store();
        const qsizetype count = s.characterCount();
        if (count <= kValueCharacters)
            return s.text(u"\r\n");
        MemoPosition from = s.positionAtOffset(count - kValueCharacters);
        if (from.column > 0 && from.line + 1 < s.lineCount())
            from = { from.line + 1, 0 };
        else if (from.column < s.lineLength(from.line) && s.at(from).isLowSurrogate())
            ++from.column; // never half of a character outside the basic plane
        return s.text(from, s.positionAtOffset(count), u"\r\n");
    }

    void* interface_cast(QAccessible::InterfaceType type) final
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface
    int characterCount() const final { return clampToInt(store().characterCount()); }

    QString text(int startOffset, int endOffset) const final
    {
        const MemoText& t = store();
        // -1 asks for everything up to the end.
        const qsizetype end = endOffset < 0 ? t.characterCount() : endOffset;
        return t.text(t.positionAtOffset(startOffset), t.positionAtOffset(end), u"\n");
    }

    int cursorPosition() const final { return clampToInt(store().offsetOf(memo()->caret())); }

    void setCursorPosition(int position) final
    {
        memo()->moveCaret(store().positionAtOffset(position), false);
    }

    int selectionCount() const final { return hasSelection() ? 1 : 0; }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const final
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !hasSelection())
            return;
        *startOffset = clampToInt(store().offsetOf(memo()->selectionStart()));
        *endOffset = clampToInt(store().offsetOf(memo()->selectionEnd()));
    }

    void addSelection(int startOffset, int endOffset) final
    {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) final
    {
        if (selectionIndex == 0)
            memo()->moveCaret(memo()->caret(), false);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) final
    {
        if (selectionIndex != 0)
            return;
        memo()->moveCaret(store().positionAtOffset(startOffset), false);
        memo()->moveCaret(store().positionAtOffset(endOffset), true);
    }

    // A character of a row on screen is where it is shown. Rows scrolled
    // out of view lie beyond the edge of the window they are hidden by,
    // in their order: a reader that reviews the window by places (and
    // clips to the window, not to the log) never finds them among the
    // components around the log.
    QRect characterRect(int offset) const final
    {
        // The cell in the viewport, where the log draws it (or would).
        const QRect local = memo()->cellRect(store().positionAtOffset(offset));
        QWidget* view = viewport();
        const QRect shown(view->mapToGlobal(local.topLeft()), local.size());
        if (local.top() >= 0 && local.top() < view->height())
            return shown; // a row on screen, the last one perhaps cut
        // Off screen: beyond the window's edge, as far as beyond the view's
        // (a row further above it: the margin over the first row is the log's).
        const QRect frame = widget()->window()->frameGeometry();
        const qint64 y = local.top() < 0
            ? qint64(frame.top()) + local.top() - local.height()
            : qint64(frame.bottom()) + 1 + (qint64(local.top()) - view->height());
        const qint64 limit = INT_MAX - 2 * qint64(std::max(1, local.height()));
        return QRect(QPoint(shown.left(), int(std::clamp<qint64>(y, -limit, limit))), local.size());
    }

    int offsetAtPoint(const QPoint& point) const final
    {
        const QPoint local = viewport()->mapFromGlobal(point);
        if (!viewport()->rect().contains(local))
            return -1;
        return clampToInt(store().offsetOf(memo()->positionAtPoint(local)));
    }

    void scrollToSubstring(int startIndex, int) final
    {
        memo()->scrollRowIntoView(store().positionAtOffset(startIndex));
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const final
    {
        // One run of plain text: no attributes anywhere.
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    static int clampToInt(qsizetype n) { return int(std::min<qsizetype>(n, INT_MAX)); }

    [[nodiscard]] QWidget* viewport() const
    {
        return static_cast<QAbstractScrollArea*>(widget())->viewport();
    }
    [[nodiscard]] bool hasSelection() const
    {
        return m_log.selectionStart() != m_log.selectionEnd();
    }

    QString rangeText(qsizetype start, qsizetype end, int* startOffset, int* endOffset) const
    {
        *startOffset = clampToInt(start);
        *endOffset = clampToInt(end);
        const MemoText& t = store();
        return t.text(t.positionAtOffset(start), t.positionAtOffset(end), u"\n");
    }

    QString unitText(int offset, QAccessible::TextBoundaryType boundary, TextUnitPlace place,
        int* startOffset, int* endOffset) const final
    {
        const MemoText& t = store();
        const qsizetype caret = t.offsetOf(memo()->caret());
        const qsizetype at = resolveTextOffset(offset, t.characterCount(), caret);
        // Lines are the rows the caret moves by; the other units follow
        // the logical lines.
        const TextRange range = boundary == QAccessible::LineBoundary
            ? unitRange(MemoRowText(t), at, boundary, place)
            : unitRange(MemoBoundaryText(t), at, boundary, place);
        return rangeText(range.start, range.end, startOffset, endOffset);
    }

    AccessibleLog& m_log;
};

QAccessibleInterface* makeMemoAccessible(QAbstractScrollArea* memo, AccessibleLog& log)
{
    return new MemoAccessible(memo, log);
}

namespace {

    // A log that grows moves its scroll bar every frame, and Qt tells
    // assistive tools of every move: under a flood that alone keeps a
    // screen reader busy for seconds. The value events of a memo's bar pass
    // this gate: the first after a quiet spell at once, then at most one per
    // interval, with the newest value. Every other event passes untouched.
    // Qt calls the gate only while its bridge is active.
    class BarValueGate final : public QObject {
    public:
        static BarValueGate& instance()
        {
            static BarValueGate gate;
            return gate;
        }

        void install()
        {
            if (!m_installed) {
                m_next = QAccessible::installUpdateHandler(&BarValueGate::filter);
                m_installed = true;
            }
        }

        [[nodiscard]] quint64 held() const { return m_held; }

    protected:
        void timerEvent(QTimerEvent* e) final
        {
            if (e->timerId() != m_timer.timerId())
                return;
            m_timer.stop();
            if (!m_waiting)
                return;
            m_waiting = false;
            m_lastPassed = InsertCoalescer::Clock::now();
            for (const QPointer<QScrollBar>& bar : std::exchange(m_bars, {}))
                if (bar) {
                    QAccessibleValueChangeEvent event(bar, bar->value());
                    pass(&event);
                }
        }

    private:
        static void filter(QAccessibleEvent* event)
        {
            BarValueGate& gate = instance();
            if (event->type() == QAccessible::ValueChanged && ofALog(event->object()))
                if (gate.hold(static_cast<QScrollBar*>(event->object())))
                    return;
            gate.pass(event);
        }

        // A memo's scroll bar sits in a container inside the memo.
        static bool ofALog(QObject* object)
        {
            if (!qobject_cast<QScrollBar*>(object))
                return false;
            for (QObject* up = object->parent(); up; up = up->parent())
                if (dynamic_cast<AccessibleLog*>(up))
                    return true;
            return false;
        }

        // Whether the event waits (true) or passes now (false).
        bool hold(QScrollBar* bar)
        {
            const auto now = InsertCoalescer::Clock::now();
            const auto interval = InsertCoalescer::kDefaultInterval;
            if (!m_waiting && now - m_lastPassed >= interval) {
                m_lastPassed = now;
                return false;
            }
            ++m_held;
            m_waiting = true;
            if (!m_bars.contains(bar))
                m_bars.append(bar);
            if (!m_timer.isActive()) {
                const auto wait
                    = std::chrono::ceil<std::chrono::milliseconds>(m_lastPassed + interval - now);
                m_timer.start(std::max<int>(0, int(wait.count())), this);
            }
            return true;
        }

        // On to the bridge (or the handler that was there before).
        void pass(QAccessibleEvent* event)
        {
            if (m_next) {
                m_next(event);
                return;
            }
            passPastUpdateHandlers(event);
        }

        bool m_installed = false;
        QAccessible::UpdateHandler m_next = nullptr;
        QList<QPointer<QScrollBar>> m_bars;
        QBasicTimer m_timer;
        bool m_waiting = false;
        InsertCoalescer::Clock::time_point m_lastPassed {};
        quint64 m_held = 0;
    };

} // namespace

void holdLogBarEvents() { BarValueGate::instance().install(); }

quint64 memoBarEventsHeld() { return BarValueGate::instance().held(); }

namespace {

    // The notices of one memo's appends. While the memo has no focus, no
    // reader speaks them: they are gathered while they come fast
    // (insert_coalescer.h), each carrying the newest line, the rest being
    // in the text for a tool that asks. In the memo with the focus, each is
    // spoken, and they follow append_pace.h: lines told as they are at the
    // board's pace, "N new lines" now and then under a flood.
    class AppendNotices final : public QObject {
    public:
        AppendNotices(QWidget* memo, const AccessibleLog& log)
            : QObject(memo), m_memo(memo), m_log(log)
        {
            all().insert(memo, this);
        }
        ~AppendNotices() override { all().remove(m_memo); }

        static AppendNotices* of(QWidget* memo, const AccessibleLog& log)
        {
            AppendNotices* notices = all().value(memo);
            return notices ? notices : new AppendNotices(memo, log);
        }
        static AppendNotices* existing(QWidget* memo) { return all().value(memo); }

        void appended(long long offsetBefore)
        {
            const auto now = AppendPace::Clock::now();
            if (m_memo->hasFocus()) {
                m_coalescer.drop();
                const MemoText& text = m_log.store();
                const qsizetype from = qsizetype(offsetBefore);
                m_pace.noteAppend(from, text.positionAtOffset(from).line, now);
                wakeAt(m_pace.due(), now);
                return;
            }
            m_pace.drop();
            if (m_coalescer.noteAppend(qsizetype(offsetBefore), now)) {
                sendNewest(now);
                return;
            }
            wakeAt(m_coalescer.due(), now);
        }

        void textReplaced()
        {
            m_coalescer.drop();
            m_pace.drop();
            m_timer.stop();
        }

    protected:
        void timerEvent(QTimerEvent* e) final
        {
            if (e->timerId() != m_timer.timerId())
                return;
            m_timer.stop();
            if (!assistiveToolsListen()) {
                m_coalescer.drop();
                m_pace.drop();
                return;
            }
            const auto now = AppendPace::Clock::now();
            if (m_pace.pending()) {
                if (now < m_pace.due())
                    wakeAt(m_pace.due(), now);
                else
                    sendPaced(now);
            }
            if (m_coalescer.pending())
                sendNewest(now);
        }

    private:
        static QHash<const QWidget*, AppendNotices*>& all()
        {
            static QHash<const QWidget*, AppendNotices*> notices;
            return notices;
        }

        void wakeAt(AppendPace::Clock::time_point due, AppendPace::Clock::time_point now)
        {
            if (m_timer.isActive())
                return;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            m_timer.start(std::max<int>(0, int(wait.count())), this);
        }

        void tellInserted(qsizetype start, qsizetype end)
        {
            if (end <= start)
                return;
            const MemoText& text = m_log.store();
            const QString added
                = text.text(text.positionAtOffset(start), text.positionAtOffset(end), u"\n");
            QAccessibleTextInsertEvent event(
                m_memo, int(std::min<qsizetype>(start, INT_MAX)), added);
            tellAssistiveTools(&event);
        }

        void sendNewest(AppendPace::Clock::time_point now)
        {
            m_timer.stop();
            const MemoText& text = m_log.store();
            const TextRange range
                = newestLines(MemoBoundaryText(text), m_coalescer.take(now), kNoticeCharacters);
            tellInserted(range.start, range.end);
        }

        void sendPaced(AppendPace::Clock::time_point now)
        {
            const MemoText& text = m_log.store();
            const qsizetype end = text.characterCount();
            const AppendPace::Notice notice
                = m_pace.take(end, text.positionAtOffset(end).line, now);
            switch (notice.kind) {
            case AppendPace::Notice::Kind::Text:
                tellInserted(notice.from, end);
                break;
            case AppendPace::Notice::Kind::Count:
                // Not an insertion: the reader would take it for the text.
                windowAnnouncer(m_memo).announce(QStringLiteral("log %1").arg(quintptr(m_memo)),
                    AppendPace::countText(notice.lines));
                break;
            case AppendPace::Notice::Kind::None:
                break;
            }
        }

        QWidget* m_memo;
        const AccessibleLog& m_log;
        InsertCoalescer m_coalescer;
        AppendPace m_pace;
        QBasicTimer m_timer;
    };

} // namespace

void notifyMemoTextChanged(QWidget* memo)
{
    if (AppendNotices* notices = AppendNotices::existing(memo))
        notices->textReplaced();
    if (!assistiveToolsListen())
        return;
    // A value event must be of its own class: a bridge casts to it.
    QAccessibleValueChangeEvent event(memo, QVariant());
    tellAssistiveTools(&event);
}

void notifyMemoAppended(QWidget* memo, const MemoText&, long long offsetBefore)
{
    // Nobody listens: not even the notice's place is noted.
    if (!assistiveToolsListen())
        return;
    const auto* log = dynamic_cast<const AccessibleLog*>(memo);
    if (!log)
        return;
    ++appendsNoticed;
    AppendNotices::of(memo, *log)->appended(offsetBefore);
}

quint64 memoAppendsNoticed() { return appendsNoticed; }

void notifyMemoCaretMoved(QWidget* memo, const MemoText& text, const MemoPosition& caret)
{
    if (!assistiveToolsListen())
        return;
    const qsizetype offset = text.offsetOf(caret);
    QAccessibleTextCursorEvent event(memo, int(std::min<qsizetype>(offset, INT_MAX)));
    tellAssistiveTools(&event);
}

} // namespace zuvezuz
