#pragma once
// Choice boxes (a QComboBox that takes no typing) read by their current
// choice: a screen reader speaks a choice box as its label and the text it
// shows, and asks for that text over the text interface, which Qt's own
// interface does not offer (the reader heard "Board: combo box" and no
// board). The rest is Qt's: the list as its child, the popup as its action.

namespace zuvezuz {

// Installs the accessibility factory for choice boxes once per process.
void installComboBoxAccessibility();

} // namespace zuvezuz
