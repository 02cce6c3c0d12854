#pragma once
// The one accessibility factory of the program: entry fields (every
// QLineEdit), labels, up-downs, logs, and the plain widgets with a role of
// their own (the announcer, the windows Qt does not know as windows) get
// their interfaces from it. Each of these widgets
// installs it as it is made; it is installed once per process, with the
// gate that paces the value events of the logs' scroll bars.

namespace zuvezuz {

void installAccessibleFactory();

} // namespace zuvezuz
