#pragma once
// A request to end the program (a stop from a service manager, a test or
// Ctrl+C) as the operator's close of the main window: it runs the same
// teardown (the serial port's close sequence, the monitor's end) and the
// program ends with 0.

class QWidget;

namespace zuvezuz {

// When a request has come (see catchTerminationRequests), closes `window`
// through its close event on the event loop, then ends every event loop, a
// modal box's included.
void closeOnTerminationSignal(QWidget& window);

} // namespace zuvezuz
