/*
 * Routes accessibility events either to the installed listener or to Qt's bridge. One process-wide
 * pointer decides: while it is set, the bridge gets nothing from here and assistiveToolsListen()
 * is true. AssistiveToolsStart separately turns Qt's activation callback into a queued signal.
 */
#include "assistive_tools.h"

#include <QAccessible>

namespace zuvezuz {

namespace {
    AssistiveListener installedListener = nullptr;
}

bool assistiveToolsListen() { return installedListener || QAccessible::isActive(); }

void tellAssistiveTools(QAccessibleEvent* event)
{
    if (installedListener)
        installedListener(event);
    else
        QAccessible::updateAccessibility(event);
}

void passPastUpdateHandlers(QAccessibleEvent* event)
{
    if (installedListener) {
        installedListener(event);
        return;
    }
    // The handlers come off for this one call and go back right after; left in place, the handler
    // that passes the event on would be given it again.
    const QAccessible::UpdateHandler handlers = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handlers);
}

AssistiveListener installAssistiveListener(AssistiveListener listener)
{
    const AssistiveListener old = installedListener;
    installedListener = listener;
    return old;
}

AssistiveToolsStart::AssistiveToolsStart(QObject* parent) : QObject(parent)
{
    QAccessible::installActivationObserver(this);
}

AssistiveToolsStart::~AssistiveToolsStart() { QAccessible::removeActivationObserver(this); }

void AssistiveToolsStart::accessibilityActiveChanged(bool active)
{
    // Queued: the bridge is still switching itself on.
    if (active)
        QMetaObject::invokeMethod(this, &AssistiveToolsStart::started, Qt::QueuedConnection);
}

} // namespace zuvezuz
