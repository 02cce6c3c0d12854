/*
 * Lets assistive technology read and move through a memo as one editable text, by way of Qt's
 * accessibility framework. Once the factory is installed, Qt can build an adapter for a memo; the
 * adapter has no fields of its own and reads the memo's store anew on each query. Qt speaks in
 * flat character offsets, so calls translate between these and the store's line and column
 * positions, and requests to set the caret or selection go through the memo's moveCaret(). The
 * notify functions carry news the other way and return early while accessibility is inactive.
 */
#include "memo_accessible.h"

#include "memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace zuvezuz {

// A memo as an editable text. Offsets count each line break as one "\n".
class MemoAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) { }

    // The downcast relies on the constructor, which accepts only a Memo.
    [[nodiscard]] Memo* memo() const { return static_cast<Memo*>(widget()); }
    [[nodiscard]] const MemoText& store() const { return memo()->m_text; }

    QAccessible::State state() const final
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The value is the whole text, built on request only.
    QString text(QAccessible::Text t) const final
    {
        if (t == QAccessible::Value)
            return memo()->text();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) final
    {
        // With two base classes the text interface has its own address inside the object, so the
        // pointer must be converted before it becomes a void*; Qt casts it straight back to the
        // interface type.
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
        // Joining with "\n" rather than the memo's CR LF keeps the string's length in step with
        // the offsets: lines "ab" and "c" give "ab\nc", with "c" at offset 3.
        return t.text(t.positionAtOffset(startOffset), t.positionAtOffset(end), u"\n");
    }

    int cursorPosition() const final { return clampToInt(store().offsetOf(memo()->m_caret)); }

    void setCursorPosition(int position) final
    {
        memo()->moveCaret(store().positionAtOffset(position), false);
    }

    int selectionCount() const final { return memo()->hasSelection() ? 1 : 0; }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const final
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !memo()->hasSelection())
            return;
        *startOffset = clampToInt(store().offsetOf(memo()->selectionStart()));
        *endOffset = clampToInt(store().offsetOf(memo()->selectionEnd()));
    }

    void addSelection(int startOffset, int endOffset) final
    {
        // A memo has one anchor and one caret, so adding a selection replaces the current one.
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) final
    {
        if (selectionIndex == 0)
            memo()->moveCaret(memo()->m_caret, false);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) final
    {
        if (selectionIndex != 0)
            return;
        // The first call drops the old selection and sets the anchor, the second extends from
        // there, so their order matters. Offsets 5 then 2 leave the caret at 2, while selection()
        // still reports 2 to 5.
        memo()->moveCaret(store().positionAtOffset(startOffset), false);
        memo()->moveCaret(store().positionAtOffset(endOffset), true);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        const auto [start, end] = range(offset, boundary);
        return rangeText(start, end, startOffset, endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        const auto [start, end] = range(offset, boundary);
        if (boundary == QAccessible::NoBoundary || start == 0)
            return rangeText(0, 0, startOffset, endOffset);
        const auto before = range(start - 1, boundary);
        return rangeText(before.first, before.second, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const final
    {
        const auto [start, end] = range(offset, boundary);
        const qsizetype count = store().characterCount();
        if (boundary == QAccessible::NoBoundary || end >= count)
            return rangeText(count, count, startOffset, endOffset);
        // Ranges exclude their end, so `end` is already the first offset of the following unit.
        const auto after = range(end, boundary);
        return rangeText(after.first, after.second, startOffset, endOffset);
    }

    QRect characterRect(int offset) const final
    {
        Memo* m = memo();
        const MemoPosition p = store().positionAtOffset(offset);
        qsizetype rowStart = 0;
        // The scroll bar counts rows, and rowStart is the column where the wrapped row begins.
        // With 8 by 16 pixel cells and the bar at 10, column 25 in row 12 starting at column 20
        // lands at x = 5 * 8 + 4 = 44, y = 2 * 16 + 4 = 36.
        const qsizetype row = m->rowOf(p, &rowStart);
        const int x = int(Memo::kMargin + qreal(p.column - rowStart) * m->m_cellWidth);
        const int y = int(row - m->verticalScrollBar()->value()) * m->m_rowHeight + Memo::kMargin;
        const QRect local(x, y, std::max(1, int(m->m_cellWidth)), m->m_rowHeight);
        return QRect(m->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint& point) const final
    {
        Memo* m = memo();
        const QPoint local = m->viewport()->mapFromGlobal(point);
        // A point outside the viewport has no character, which the interface reports as -1.
        if (!m->viewport()->rect().contains(local))
            return -1;
        return clampToInt(store().offsetOf(m->positionAtPoint(local)));
    }

    void scrollToSubstring(int startIndex, int) final
    {
        Memo* m = memo();
        const qsizetype row = m->rowOf(store().positionAtOffset(startIndex));
        QScrollBar* bar = m->verticalScrollBar();
        // A row already in view causes no scrolling; any other goes to the top, or as near as the
        // bar's maximum allows.
        if (row < bar->value() || row >= bar->value() + m->visibleRows())
            bar->setValue(int(std::min<qsizetype>(row, bar->maximum())));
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
    // Qt's interface takes int while the store counts in qsizetype; larger values stop at INT_MAX
    // instead of wrapping to negative.
    static int clampToInt(qsizetype n) { return int(std::min<qsizetype>(n, INT_MAX)); }

    QString rangeText(qsizetype start, qsizetype end, int* startOffset, int* endOffset) const
    {
        *startOffset = clampToInt(start);
        *endOffset = clampToInt(end);
        const MemoText& t = store();
        return t.text(t.positionAtOffset(start), t.positionAtOffset(end), u"\n");
    }

    // The range of the unit around `offset`. A line runs from its first
    // character up to and with its break, as AT-SPI's line start boundary
    // has it; words are runs of non-blanks with the blanks after them.
    std::pair<qsizetype, qsizetype> range(
        qsizetype offset, QAccessible::TextBoundaryType boundary) const
    {
        const MemoText& t = store();
        const qsizetype count = t.characterCount();
        // The count itself is a valid offset: the caret's place after the last character.
        offset = std::clamp<qsizetype>(offset, 0, count);
        const MemoPosition p = t.positionAtOffset(offset);
        const qsizetype lineStart = offset - p.column;
        const qsizetype length = t.lineLength(p.line);
        switch (boundary) {
        case QAccessible::CharBoundary:
            return { offset, std::min(offset + 1, count) };
        case QAccessible::WordBoundary: {
            // This test also covers empty lines, and keeps blank() below from reading a column
            // past the line's end.
            if (p.column == length) {
                const bool last = p.line + 1 >= t.lineCount();
                return { offset, offset + (last ? 0 : 1) }; // the line break alone
            }
            const auto blank = [&](qsizetype column) { return t.at({ p.line, column }).isSpace(); };
            // From a blank, step back over the blanks and then over the word they follow. In "foo
            // bar", column 4 goes back to 3 and then 0, and the end moves on to 5, giving "foo  ".
            // Blanks that open a line form a unit of their own.
            qsizetype begin = p.column;
            if (blank(begin))
                while (begin > 0 && blank(begin - 1))
                    --begin;
            while (begin > 0 && !blank(begin - 1))
                --begin;
            qsizetype end = p.column;
            while (end < length && !blank(end))
                ++end;
            while (end < length && blank(end))
                ++end;
            return { lineStart + begin, lineStart + end };
        }
        case QAccessible::NoBoundary:
            return { 0, count };
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary:
        default: {
            // The last line has no break to include: "ab\ncd" splits into 0..3 and 3..5.
            const bool last = p.line + 1 >= t.lineCount();
            return { lineStart, lineStart + length + (last ? 0 : 1) };
        }
        }
    }
};

namespace {

    QAccessibleInterface* memoFactory(const QString& className, QObject* object)
    {
        // Qt tries the class names up the object's inheritance chain, so nullptr just passes the
        // request on.
        if (className == QLatin1String("zuvezuz::Memo"))
            if (auto* memo = qobject_cast<Memo*>(object))
                return new MemoAccessible(memo);
        return nullptr;
    }

} // namespace

void installMemoAccessibility()
{
    // The static's initializer runs once, so repeated calls are harmless. Call this before a
    // memo's interface is first requested, because Qt caches the interface it gets for an object.
    static const bool installed = [] {
        QAccessible::installFactory(memoFactory);
        return true;
    }();
    (void)installed;
}

void notifyMemoTextChanged(QWidget* memo)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(memo, QAccessible::ValueChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyMemoAppended(QWidget* memo, const MemoText& text, long long offsetBefore)
{
    if (!QAccessible::isActive())
        return;
    // Call this after the append, with the characterCount() taken before it. Memo::textLength()
    // will not do, as it counts each CR LF as two characters.
    const QString added = text.text(text.positionAtOffset(offsetBefore), text.end(), u"\n");
    if (added.isEmpty())
        return;
    QAccessibleTextInsertEvent event(memo, int(std::min<long long>(offsetBefore, INT_MAX)), added);
    QAccessible::updateAccessibility(&event);
}

void notifyMemoCaretMoved(QWidget* memo, const MemoText& text, const MemoPosition& caret)
{
    if (!QAccessible::isActive())
        return;
    const qsizetype offset = text.offsetOf(caret);
    QAccessibleTextCursorEvent event(memo, int(std::min<qsizetype>(offset, INT_MAX)));
    QAccessible::updateAccessibility(&event);
}

} // namespace zuvezuz
