/*
 * Presents a spin button to assistive tools by translating Qt's accessibility calls into calls on
 * AccessibleSpinButton. Reads of the value and its limits go straight to the control, so the
 * adapter keeps no copy that could go stale. Changes arrive either as named actions, which step by
 * one, or as a new value, which goes through stepTo. Whatever the adapter does not handle itself
 * falls back to QAccessibleWidget.
 */
#include "updown_accessible.h"

#include "accessible_spin_button.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace zuvezuz {

namespace {

    // Every change an assistive tool makes (a new value, an increase or a
    // decrease) is an operator's step: it raises the control's click event,
    // as the arrows and keys do.
    class UpDownAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
    public:
        // Holds the spin button by reference, so the control must outlive the adapter.
        UpDownAccessible(QWidget* upDown, AccessibleSpinButton& spinButton)
            : QAccessibleWidget(upDown, QAccessible::SpinBox), m_spinButton(spinButton)
        {
        }

        void* interface_cast(QAccessible::InterfaceType type) final
        {
            // The cast matters: with two base classes the value interface sits at its own address
            // inside the object, and a void pointer made from plain `this` would point at the
            // wrong part.
            if (type == QAccessible::ValueInterface)
                return static_cast<QAccessibleValueInterface*>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        QString text(QAccessible::Text t) const final
        {
            if (t == QAccessible::Value)
                return QString::number(upDown()->position());
            return QAccessibleWidget::text(t);
        }

        QStringList actionNames() const final
        {
            // Adds to the widget's own actions, which doAction passes on to the base class.
            return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
        }

        void doAction(const QString& actionName) final
        {
            if (actionName == increaseAction())
                upDown()->stepBy(1);
            else if (actionName == decreaseAction())
                upDown()->stepBy(-1);
            else
                QAccessibleWidget::doAction(actionName);
        }

        // Only reports the keys to the tool; no key is handled here.
        QStringList keyBindingsForAction(const QString& actionName) const final
        {
            if (actionName == increaseAction())
                return { QStringLiteral("Up") };
            if (actionName == decreaseAction())
                return { QStringLiteral("Down") };
            return QAccessibleWidget::keyBindingsForAction(actionName);
        }

        QVariant currentValue() const final { return int(upDown()->position()); }
        void setCurrentValue(const QVariant& value) final
        {
            bool isNumber = false;
            const int wanted = value.toInt(&isNumber);
            // A value that does not convert to a number leaves the position as it is, rather than
            // moving it to the 0 that toInt returns on failure.
            if (isNumber)
                upDown()->stepTo(wanted);
        }
        QVariant maximumValue() const final { return int(upDown()->max()); }
        QVariant minimumValue() const final { return int(upDown()->min()); }
        // Matches the single step that the increase and decrease actions make.
        QVariant minimumStepSize() const final { return 1; }

    private:
        [[nodiscard]] AccessibleSpinButton* upDown() const { return &m_spinButton; }

        AccessibleSpinButton& m_spinButton;
    };

} // namespace

QAccessibleInterface* makeUpDownAccessible(QWidget* upDown, AccessibleSpinButton& spinButton)
{
    return new UpDownAccessible(upDown, spinButton);
}

} // namespace zuvezuz
