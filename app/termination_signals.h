#pragma once
// SIGTERM and SIGINT as the operator's close of the main window: a stop from
// a service manager, a test or Ctrl+C runs the same teardown (the serial
// port's close sequence, the monitor's end) and the program ends with 0.

class QWidget;

namespace zuvezuz {

// Installs the handlers; call it first thing in main. A signal that comes
// before the window exists waits for it.
void catchTerminationSignals();

// When one of the signals has come, closes `window` through its close event
// on the event loop, then ends every event loop, a modal box's included.
void closeOnTerminationSignal(QWidget& window);

} // namespace zuvezuz
