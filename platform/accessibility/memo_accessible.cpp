#include "memo_accessible.h"

#include "accessible_log.h"
#include "assistive_tools.h"
#include "insert_coalescer.h"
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

    // A memo's store as the boundary logic reads it.
    class MemoBoundaryText final : public BoundaryText {
    public:
        explicit MemoBoundaryText(const MemoText& text) : m_text(text) { }

        qsizetype characterCount() const final { return m_text.characterCount(); }

        TextLine lineAt(qsizetype offset) const final
        {
            const MemoPosition p = m_text.positionAtOffset(offset);
            return { std::clamp<qsizetype>(offset, 0, m_text.characterCount()) - p.column,
                m_text.lineLength(p.line), p.line + 1 >= m_text.lineCount(), p.line };
        }

        QChar charAt(const TextLine& line, qsizetype column) const final
        {
            return m_text.at({ line.index, column });
        }

    private:
        const MemoText& m_text;
    };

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

    QRect characterRect(int offset) const final
    {
        const QRect local = memo()->cellRect(store().positionAtOffset(offset));
        return QRect(viewport()->mapToGlobal(local.topLeft()), local.size());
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
        const TextRange range = unitRange(MemoBoundaryText(t),
            resolveTextOffset(offset, t.characterCount(), caret), boundary, place);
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
            const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
            QAccessible::updateAccessibility(event);
            QAccessible::installUpdateHandler(self);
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

    // The notices of one memo's appends, gathered while they come fast
    // (insert_coalescer.h). Each carries the newest line: the rest of what
    // was appended is in the text, for a reader that asks for it.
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
            const auto now = InsertCoalescer::Clock::now();
            if (m_coalescer.noteAppend(qsizetype(offsetBefore), now)) {
                send(now);
                return;
            }
            if (!m_timer.isActive()) {
                const auto wait
                    = std::chrono::ceil<std::chrono::milliseconds>(m_coalescer.due() - now);
                m_timer.start(std::max<int>(0, int(wait.count())), this);
            }
        }

        void textReplaced()
        {
            m_coalescer.drop();
            m_timer.stop();
        }

    protected:
        void timerEvent(QTimerEvent* e) final
        {
            if (e->timerId() != m_timer.timerId())
                return;
            m_timer.stop();
            if (!m_coalescer.pending())
                return;
            if (!assistiveToolsListen()) {
                m_coalescer.drop();
                return;
            }
            send(InsertCoalescer::Clock::now());
        }

    private:
        static QHash<const QWidget*, AppendNotices*>& all()
        {
            static QHash<const QWidget*, AppendNotices*> notices;
            return notices;
        }

        void send(InsertCoalescer::Clock::time_point now)
        {
            m_timer.stop();
            const MemoText& text = m_log.store();
            const TextRange range
                = newestLines(MemoBoundaryText(text), m_coalescer.take(now), kNoticeCharacters);
            if (range.end <= range.start)
                return;
            const QString added = text.text(
                text.positionAtOffset(range.start), text.positionAtOffset(range.end), u"\n");
            QAccessibleTextInsertEvent event(
                m_memo, int(std::min<qsizetype>(range.start, INT_MAX)), added);
            tellAssistiveTools(&event);
        }

        QWidget* m_memo;
        const AccessibleLog& m_log;
        InsertCoalescer m_coalescer;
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
