#include "accessible_factory.h"

#include "accessible_caption.h"
#include "accessible_description.h"
#include "accessible_log.h"
#include "accessible_role.h"
#include "accessible_spin_button.h"
#include "combo_accessible.h"
#include "edit_accessible.h"
#include "focus_order_gate.h"
#include "label_accessible.h"
#include "memo_accessible.h"
#include "updown_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace zuvezuz {

namespace {

    // A widget whose description is read from it when asked.
    class DescribedAccessible final : public QAccessibleWidget {
    public:
        DescribedAccessible(QWidget* widget, const AccessibleDescription& description)
            : QAccessibleWidget(widget), m_description(description)
        {
        }
        QString text(QAccessible::Text t) const final
        {
            return t == QAccessible::Description ? m_description.liveDescription()
                                                 : QAccessibleWidget::text(t);
        }

    private:
        const AccessibleDescription& m_description;
    };

    // Qt asks with each class name of the object in turn, its own first. Line
    // edits are every QLineEdit, ours and Qt's, and choice boxes every
    // QComboBox that takes no typing; the rest answer for the object's own
    // class, through what the widget shows its adapter.
    QAccessibleInterface* factory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("QLineEdit"))
            if (auto* edit = qobject_cast<QLineEdit*>(object))
                return makeEditAccessible(edit);
        if (className == QLatin1String("QComboBox"))
            if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
                return makeComboBoxAccessible(combo);
        if (!object || !object->isWidgetType()
            || className != QLatin1String(object->metaObject()->className()))
            return nullptr;
        auto* widget = static_cast<QWidget*>(object);
        if (const auto* caption = dynamic_cast<const AccessibleCaption*>(widget))
            return makeLabelAccessible(widget, *caption);
        if (auto* spinButton = dynamic_cast<AccessibleSpinButton*>(widget))
            return makeUpDownAccessible(widget, *spinButton);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            if (auto* log = dynamic_cast<AccessibleLog*>(widget))
                return makeMemoAccessible(area, *log);
        if (const auto* description = dynamic_cast<const AccessibleDescription*>(widget))
            return new DescribedAccessible(widget, *description);
        if (const auto* role = dynamic_cast<const AccessibleRole*>(widget))
            return new QAccessibleWidget(widget, role->accessibleRole());
        return nullptr;
    }

} // namespace

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        holdLogBarEvents();
        installFocusOrderGate();
        return true;
    }();
    (void)installed;
}

} // namespace zuvezuz
