#pragma once
// Whether an assistive tool listens to this program, and the one way our
// components tell it something. Work done only for such tools (notices of
// appended text, announcements) asks here first, so that with nobody
// listening it costs nothing at all.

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

} // namespace zuvezuz
