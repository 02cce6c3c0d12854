#pragma once
// The one accessibility factory of the program: entry fields (every
// QLineEdit), choice boxes (every QComboBox that takes no typing), labels,
// up-downs, logs, widgets with a live description (the trends chart), and
// the plain widgets with a role of their own (the announcer, the windows Qt
// does not know as windows) get their interfaces from it. Each of these
// widgets installs it as it is made; it is installed once per process, with
// the gates that pace the value events of the logs' scroll bars and keep a
// field's name before its selection (focus_order_gate.h).

namespace zuvezuz {

void installAccessibleFactory();

} // namespace zuvezuz
