#include "accessible_factory.h"

#include "accessible_caption.h"
#include "accessible_log.h"
#include "accessible_role.h"
#include "accessible_spin_button.h"
#include "edit_accessible.h"
#include "label_accessible.h"
#include "memo_accessible.h"
#include "updown_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace zuvezuz {

namespace {

    // Qt asks with each class name of the object in turn, its own first. Line
    // edits are every QLineEdit, ours and Qt's; the rest answer for the
    // object's own class, through what the widget shows its adapter.
    QAccessibleInterface* factory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("QLineEdit"))
            if (auto* edit = qobject_cast<QLineEdit*>(object))
                return makeEditAccessible(edit);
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
        return true;
    }();
    (void)installed;
}

} // namespace zuvezuz
