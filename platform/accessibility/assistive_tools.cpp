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

AssistiveListener installAssistiveListener(AssistiveListener listener)
{
    const AssistiveListener old = installedListener;
    installedListener = listener;
    return old;
}

} // namespace zuvezuz
