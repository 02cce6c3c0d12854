/*
 * Presents a label to assistive tools as static text, with the answers taken from a caption object
 * and not from what is painted. The name, the character ranges and the units of unitText() all
 * read that same caption, so their offsets agree. The geometry methods measure it with the label's
 * font, as a single line.
 */
#include "label_accessible.h"

#include "accessible_caption.h"
#include "text_boundaries.h"
#include "unit_text_interface.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>

namespace zuvezuz {

namespace {

    class LabelAccessible final : public QAccessibleWidget, public UnitTextInterface {
    public:
        LabelAccessible(QWidget* label, const AccessibleCaption& caption)
            : QAccessibleWidget(label, QAccessible::StaticText), m_caption(caption)
        {
        }

        [[nodiscard]] QWidget* label() const { return widget(); }

        QString text(QAccessible::Text t) const final
        {
            // An accessible name set on the widget wins over the caption.
            if (t == QAccessible::Name && label()->accessibleName().isEmpty())
                return m_caption.caption();
            return QAccessibleWidget::text(t);
        }

        void* interface_cast(QAccessible::InterfaceType type) final
        {
            // The caller casts the bare pointer back to the text interface. With two base classes
            // that part may lie at another address than the object, hence the cast before the type
            // is lost.
            if (type == QAccessible::TextInterface)
                return static_cast<QAccessibleTextInterface*>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        // QAccessibleTextInterface: a caption read, never selected or edited.
        int characterCount() const final { return int(m_caption.caption().size()); }

        QString text(int startOffset, int endOffset) const final
        {
            const QString& all = m_caption.caption();
            // For "Speed", (-3, 2) gives "Sp", (2, -1) gives "eed" and (4, 2) gives an empty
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

        // The caption is drawn from the top left of the contents.
        QRect characterRect(int offset) const final
        {
            const QString& all = m_caption.caption();
            // The offset just past the last character has no cell, so it yields an empty
            // rectangle.
            if (offset < 0 || offset >= all.size())
                return {};
            const QFontMetricsF metrics(label()->font());
            const QPointF origin = label()->contentsRect().topLeft();
            // The width is at least 1, so a character that adds no advance, such as a combining
            // mark, still has a place.
            const QRectF local(origin.x() + metrics.horizontalAdvance(all.left(offset)), origin.y(),
                std::max<qreal>(1, metrics.horizontalAdvance(all.mid(offset, 1))),
                metrics.height());
            const QRect cell = local.toAlignedRect();
            return QRect(label()->mapToGlobal(cell.topLeft()), cell.size());
        }

        int offsetAtPoint(const QPoint& point) const final
        {
            const QPoint local = label()->mapFromGlobal(point);
            if (!label()->rect().contains(local))
                return -1;
            const QString& all = m_caption.caption();
            const QFontMetricsF metrics(label()->font());
            const qreal x = local.x() - label()->contentsRect().left();
            // Finds the first character whose right edge lies beyond x. With characters 8 wide, x
            // = 10 passes over 0 (edge 8) and returns 1 (edge 16). A point in the left margin
            // gives 0, one to the right of the text gives -1.
            for (qsizetype i = 0; i < all.size(); ++i)
                if (metrics.horizontalAdvance(all.left(i + 1)) > x)
                    return int(i);
            return -1;
        }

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
            const QString& all = m_caption.caption();
            // The last argument is the caret, 0 as in cursorPosition().
            return stringUnit(all, resolveTextOffset(offset, all.size(), 0), boundary, place,
                startOffset, endOffset);
        }

        // Held by reference: the caption must outlive this adapter, and a changed caption shows in
        // the next answer.
        const AccessibleCaption& m_caption;
    };

} // namespace

QAccessibleInterface* makeLabelAccessible(QWidget* label, const AccessibleCaption& caption)
{
    return new LabelAccessible(label, caption);
}

} // namespace zuvezuz
