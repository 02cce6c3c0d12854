#pragma once
// Whether an assistive tool listens to this program, and the one way our
// components tell it something. Work done only for such tools (notices of
// appended text, announcements) asks here first, so that with nobody
// listening it costs nothing at all.

#include <QAccessible>
#include <QObject>

class QAccessibleEvent;

namespace zuvezuz {

// True while Qt's accessibility bridge is active (a screen reader or
// another tool has switched it on), or while a listener is installed.
[[nodiscard]] bool assistiveToolsListen();

// Hands an event to Qt's bridge, or to the installed listener instead.
void tellAssistiveTools(QAccessibleEvent* event);

// Hands on an event that Qt sent through our update handlers (the gates
// that order or pace Qt's own events): to the installed listener, else to
// the bridge, past every update handler.
void passPastUpdateHandlers(QAccessibleEvent* event);

// A listener in the bridge's place (a test hears what a screen reader
// would); null gives the bridge back. Returns the listener it replaced.
using AssistiveListener = void (*)(QAccessibleEvent* event);
AssistiveListener installAssistiveListener(AssistiveListener listener);

// Says when an assistive tool starts listening (Qt's bridge is switched
// on, often only after the window is up): news said before it went to no
// one, and what still holds may be said again then.
class AssistiveToolsStart final : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit AssistiveToolsStart(QObject* parent = nullptr);
    ~AssistiveToolsStart() override;

    void accessibilityActiveChanged(bool active) final;

Q_SIGNALS:
    // On the object's thread, after the bridge has been switched on.
    void started();
};

} // namespace zuvezuz
