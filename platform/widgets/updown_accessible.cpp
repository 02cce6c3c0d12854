/*
 * Lets assistive tools read an UpDown as a spin box. The factory wraps the widget in an interface
 * object that asks the live control for its position and limits at each query, so no copy can go
 * stale. Qt can call the factory only once installUpDownAccessibility() has registered it.
 */
#include "updown_accessible.h"

#include "updown.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace zuvezuz {

namespace {

    // The position is read-only for assistive tools: it moves by the arrows,
    // which they can press, so every change raises the control's click event.
    class UpDownAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
    public:
        explicit UpDownAccessible(UpDown* upDown) : QAccessibleWidget(upDown, QAccessible::SpinBox)
        {
        }

        void* interface_cast(QAccessible::InterfaceType type) final
        {
            // The cast matters: the value interface is the second base, at another address than
            // the object's first, and a plain this would lose that offset in the void pointer.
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

        QVariant currentValue() const final { return int(upDown()->position()); }
        void setCurrentValue(const QVariant&) final { }
        QVariant maximumValue() const final { return int(upDown()->max()); }
        QVariant minimumValue() const final { return int(upDown()->min()); }
        QVariant minimumStepSize() const final { return 1; }

    private:
        [[nodiscard]] UpDown* upDown() const { return static_cast<UpDown*>(widget()); }
    };

    QAccessibleInterface* upDownFactory(const QString& className, QObject* object)
    {
        // The name must carry the namespace, as the meta-object reports it. A null result lets Qt
        // go on to its other factories.
        if (className == QLatin1String("zuvezuz::UpDown"))
            if (auto* upDown = qobject_cast<UpDown*>(object))
                return new UpDownAccessible(upDown);
        return nullptr;
    }

} // namespace

void installUpDownAccessibility()
{
    // A local static is initialised once, even with concurrent callers, so repeated calls do not
    // register again.
    static const bool installed = [] {
        QAccessible::installFactory(upDownFactory);
        return true;
    }();
    (void)installed;
}

} // namespace zuvezuz
