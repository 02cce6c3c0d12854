/*
 * Presents a choice box to assistive tools as a read-only text that holds the current choice. The
 * text methods read the combo's current text afresh on each call and keep no copy, so offsets hold
 * just until the choice changes. Caret and selection are fixed at nothing, and the calls that
 * would set them do nothing. Role, child list and popup actions sit on top of QAccessibleWidget,
 * and the boundary queries go through unitText() to stringUnit().
 */
#include "combo_accessible.h"

#include "text_boundaries.h"
#include "unit_text_interface.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

#include <algorithm>

namespace zuvezuz {

namespace {

    class ComboBoxAccessible final : public QAccessibleWidget, public UnitTextInterface {
    public:
        explicit ComboBoxAccessible(QComboBox* combo)
            : QAccessibleWidget(combo, QAccessible::ComboBox)
        {
        }

        [[nodiscard]] QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

        QString text(QAccessible::Text t) const final
        {
            if (t == QAccessible::Value)
                return combo()->currentText();
            return QAccessibleWidget::text(t);
        }

        QAccessible::State state() const final
        {
            // The popup's visibility is the one source of "expanded" here, and doAction() tests
            // the same thing. Read-only tells a reader that the text cannot be typed over.
            QAccessible::State s = QAccessibleWidget::state();
            s.expandable = true;
            s.expanded = combo()->view() && combo()->view()->isVisible();
            s.readOnly = true;
            return s;
        }

        void* interface_cast(QAccessible::InterfaceType type) final
        {
            // The cast to the text interface must come before the turn into void*: the object has
            // several bases at different addresses, and the caller takes the pointer for exactly
            // this one.
            if (type == QAccessible::TextInterface)
                return static_cast<QAccessibleTextInterface*>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        // The list of choices, as Qt gives it.
        int childCount() const final { return combo()->view() ? 1 : 0; }
        QAccessibleInterface* child(int index) const final
        {
            return index == 0 && combo()->view()
                ? QAccessible::queryAccessibleInterface(combo()->view())
                : nullptr;
        }
        int indexOfChild(const QAccessibleInterface* child) const final
        {
            // Compares the widget behind the interface, not the interface pointer; -1 means that
            // it is no child of this box.
            return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
        }

        // Its actions (QAccessibleWidget's action interface): the popup opens and closes.
        QStringList actionNames() const final { return { showMenuAction(), pressAction() }; }
        void doAction(const QString& name) final
        {
            if (name != showMenuAction() && name != pressAction())
                return;
            // Both action names do the same: they toggle the popup by what it shows at this
            // moment.
            if (combo()->view() && combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
        }

        // QAccessibleTextInterface: the choice shown, read, never edited.
        int characterCount() const final { return int(combo()->currentText().size()); }
        QString text(int startOffset, int endOffset) const final
        {
            const QString all = combo()->currentText();
            // A negative end means the end of the text, and offsets past it are cut. For "COM3
            // Uno", (5, -1) and (5, 99) both give "Uno", while the reversed (6, 2) gives an empty
            // string.
            const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
            const qsizetype end
                = endOffset < 0 ? all.size() : std::min<qsizetype>(endOffset, all.size());
            return end > start ? all.mid(start, end - start) : QString();
        }
        int cursorPosition() const final { return 0; }
        void setCursorPosition(int) final { }
        int selectionCount() const final { return 0; }
        void selection(int, int* startOffset, int* endOffset) const final
        {
            *startOffset = *endOffset = 0;
        }
        void addSelection(int, int) final { }
        void removeSelection(int) final { }
        void setSelection(int, int, int) final { }
        void scrollToSubstring(int, int) final { }
        // The text lies in the box; a reader needs no finer place for it.
        QRect characterRect(int offset) const final
        {
            // An offset equal to the length has no character, so it gets an empty rectangle; valid
            // ones share the rectangle of the whole box, in screen coordinates.
            if (offset < 0 || offset >= characterCount())
                return {};
            return QRect(combo()->mapToGlobal(QPoint(0, 0)), combo()->size());
        }
        int offsetAtPoint(const QPoint&) const final { return -1; }
        QString attributes(int, int* startOffset, int* endOffset) const final
        {
            *startOffset = 0;
            *endOffset = characterCount();
            return {};
        }

    private:
        QString unitText(int offset, QAccessible::TextBoundaryType boundary, TextUnitPlace place,
            int* startOffset, int* endOffset) const final
        {
            const QString all = combo()->currentText();
            // The caret place handed over is 0 and must agree with cursorPosition().
            return stringUnit(all, resolveTextOffset(offset, all.size(), 0), boundary, place,
                startOffset, endOffset);
        }
    };

} // namespace

QAccessibleInterface* makeComboBoxAccessible(QComboBox* combo)
{
    return new ComboBoxAccessible(combo);
}

} // namespace zuvezuz
