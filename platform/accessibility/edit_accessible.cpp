/*
 * Lets assistive tools read, select and edit an entry field. The adapter holds no text of its own:
 * each call asks the QLineEdit, so answers follow its present state. The echo mode decides what is
 * told: the range and boundary queries give text in Normal mode alone, while the value of a masked
 * field is a row of asterisks. Inserting and deleting both end in replaceText(), and boundary
 * queries end in unitText(), which uses the shared stringUnit().
 */
#include "edit_accessible.h"

#include "text_boundaries.h"
#include "unit_text_interface.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace zuvezuz {

namespace {

    // What Qt's own line edit interface offers, with the boundary queries
    // and attribute runs answered here.
    class EditAccessible final : public QAccessibleWidget,
                                 public UnitTextInterface,
                                 public QAccessibleEditableTextInterface {
    public:
        explicit EditAccessible(QLineEdit* edit)
            : QAccessibleWidget(edit, QAccessible::EditableText)
        {
            // Qt reports objects connected to these signals as controlled by this field. The names
            // are matched as text, so they must follow the signals' signatures.
            addControllingSignal(QStringLiteral("textChanged(const QString&)"));
            addControllingSignal(QStringLiteral("returnPressed()"));
        }

        [[nodiscard]] QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

        QString text(QAccessible::Text t) const final
        {
            QString s;
            // A value of "abc" is told as "abc" in Normal mode and as "***" in the password modes.
            // With NoEcho nothing is set here, and the request falls through to the base class, as
            // it does for an empty field.
            if (t == QAccessible::Value && edit()->echoMode() == QLineEdit::Normal)
                s = edit()->text();
            else if (t == QAccessible::Value && edit()->echoMode() != QLineEdit::NoEcho)
                s = QString(edit()->text().size(), u'*');
            if (s.isEmpty())
                s = QAccessibleWidget::text(t);
            // The placeholder serves as description just when the base class has none to give.
            if (s.isEmpty() && t == QAccessible::Description)
                s = edit()->placeholderText();
            return s;
        }

        void setText(QAccessible::Text t, const QString& text) final
        {
            if (t != QAccessible::Value) {
                QAccessibleWidget::setText(t, text);
                return;
            }
            QString newText = text;
            // A text that is merely Intermediate is refused as well, and the field then stays as
            // it was. The validator works on a copy it may alter, and the altered copy is what
            // gets set.
            if (const QValidator* validator = edit()->validator()) {
                int position = 0;
                if (validator->validate(newText, position) != QValidator::Acceptable)
                    return;
            }
            edit()->setText(newText);
        }

        QAccessible::State state() const final
        {
            QAccessible::State s = QAccessibleWidget::state();
            if (edit()->isReadOnly())
                s.readOnly = true;
            else
                s.editable = true;
            // Each mode other than Normal counts as a password field, NoEcho included.
            if (edit()->echoMode() != QLineEdit::Normal)
                s.passwordEdit = true;
            s.selectableText = true;
            return s;
        }

        void* interface_cast(QAccessible::InterfaceType type) final
        {
            // Each interface is a separate base with its own address, so the pointer is cast to
            // the requested type before it becomes void*.
            if (type == QAccessible::TextInterface)
                return static_cast<QAccessibleTextInterface*>(this);
            if (type == QAccessible::EditableTextInterface)
                return static_cast<QAccessibleEditableTextInterface*>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        // QAccessibleTextInterface
        int characterCount() const final { return int(edit()->text().size()); }

        QString text(int startOffset, int endOffset) const final
        {
            // A masked field gives no text here, not even asterisks.
            if (edit()->echoMode() != QLineEdit::Normal)
                return {};
            const QString all = edit()->text();
            // With "192.168", (4, -1) gives "168", since a negative end reads to the end; (5, 3)
            // gives an empty string.
            const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
            const qsizetype end
                = endOffset < 0 ? all.size() : std::min<qsizetype>(endOffset, all.size());
            return end > start ? all.mid(start, end - start) : QString();
        }

        int cursorPosition() const final { return edit()->cursorPosition(); }
        void setCursorPosition(int position) final { edit()->setCursorPosition(position); }

        int selectionCount() const final { return edit()->hasSelectedText() ? 1 : 0; }

        void selection(int selectionIndex, int* startOffset, int* endOffset) const final
        {
            *startOffset = *endOffset = 0;
            // The outputs are already zeroed, so a caller gets an empty range when nothing is
            // selected or the index is not 0.
            if (selectionIndex != 0 || !edit()->hasSelectedText())
                return;
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }

        void addSelection(int startOffset, int endOffset) final
        {
            // A field has a single selection, so adding one replaces what was selected.
            setSelection(0, startOffset, endOffset);
        }

        void removeSelection(int selectionIndex) final
        {
            if (selectionIndex == 0)
                edit()->deselect();
        }

        void setSelection(int selectionIndex, int startOffset, int endOffset) final
        {
            // QLineEdit takes a start and a length, not two ends: 2 to 5 becomes start 2, length
            // 3. A reversed 5 to 2 becomes length -3, which Qt accepts and selects leftwards.
            if (selectionIndex == 0)
                edit()->setSelection(startOffset, endOffset - startOffset);
        }

        // Measured from the caret, whose place the field tells: the rest
        // of the text lies at its advance from there (within a pixel).
        QRect characterRect(int offset) const final
        {
            // The displayed text is measured, not the real one, so that masked characters get the
            // width they have on screen.
            const QString shown = edit()->displayText();
            if (offset < 0 || offset >= shown.size() || edit()->echoMode() == QLineEdit::NoEcho)
                return {};
            const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const QFontMetricsF metrics(edit()->font());
            const auto advance
                = [&](qsizetype n) { return metrics.horizontalAdvance(shown.left(n)); };
            // The caret's place already includes the field's sideways scrolling. With the caret at
            // offset 3 and x 30, and characters 8 wide, offset 5 lies at 30 + 40 - 24 = 46.
            const qreal x
                = caret.center().x() + advance(offset) - advance(edit()->cursorPosition());
            const qreal width = metrics.horizontalAdvance(shown.mid(offset, 1));
            // At least one pixel wide, so that a character without an advance still has a
            // rectangle that is not empty.
            const QRect local(int(x), caret.top(), std::max(1, qRound(width)), caret.height());
            return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
        }

        int offsetAtPoint(const QPoint& point) const final
        {
            const QPoint local = edit()->mapFromGlobal(point);
            if (!edit()->rect().contains(local))
                return -1;
            // This is a caret place, so a point to the right of the text can give the text's
            // length, one past the last character.
            return edit()->cursorPositionAt(local);
        }

        void scrollToSubstring(int startIndex, int endIndex) final
        {
            // Scrolling works through the caret, which the field keeps in view. The start comes
            // last, so the caret stays there afterwards.
            edit()->setCursorPosition(endIndex);
            edit()->setCursorPosition(startIndex);
        }

        // One run of plain text: a reader that walks the runs gets the whole
        // text in one piece.
        QString attributes(int offset, int* startOffset, int* endOffset) const final
        {
            (void)offset;
            *startOffset = 0;
            *endOffset = characterCount();
            return {};
        }

        // QAccessibleEditableTextInterface
        void deleteText(int startOffset, int endOffset) final
        {
            replaceText(startOffset, endOffset, QString());
        }

        void insertText(int offset, const QString& text) final
        {
            replaceText(offset, offset, text);
        }

        void replaceText(int startOffset, int endOffset, const QString& text) final
        {
            QString all = edit()->text();
            const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
            // The end is never below the start, so a reversed range turns into an insertion. In
            // "COM3", replacing 3 to 4 by "12" gives "COM12"; 3 to 1 by "x" gives "COMx3".
            const qsizetype end = std::clamp<qsizetype>(endOffset, start, all.size());
            // The whole text is set anew, which in QLineEdit also moves the caret to the end and
            // clears the selection and the undo history.
            edit()->setText(all.replace(start, end - start, text));
        }

    private:
        QString unitText(int offset, QAccessible::TextBoundaryType boundary, TextUnitPlace place,
            int* startOffset, int* endOffset) const final
        {
            // Offsets of -1 say that there is no unit: the bounds of a word would tell something
            // about the masked text.
            if (edit()->echoMode() != QLineEdit::Normal) {
                *startOffset = *endOffset = -1;
                return {};
            }
            const QString all = edit()->text();
            // The caret is passed along with the length, so that an offset can be resolved against
            // either.
            const qsizetype at = resolveTextOffset(offset, all.size(), edit()->cursorPosition());
            return stringUnit(all, at, boundary, place, startOffset, endOffset);
        }
    };

} // namespace

QAccessibleInterface* makeEditAccessible(QLineEdit* edit) { return new EditAccessible(edit); }

} // namespace zuvezuz
