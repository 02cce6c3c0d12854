#pragma once
// Choice boxes (a QComboBox that takes no typing) read by their current
// choice: a screen reader speaks a choice box as its label and the text it
// shows, and asks for that text over the text interface, which Qt's own
// interface does not offer (the reader heard "Board: combo box" and no
// board). The rest is Qt's: the list as its child, the popup as its action.

class QAccessibleInterface;
class QComboBox;

namespace zuvezuz {

// The adapter of a choice box (the factory of accessible_factory.h makes it).
[[nodiscard]] QAccessibleInterface* makeComboBoxAccessible(QComboBox* combo);

} // namespace zuvezuz
