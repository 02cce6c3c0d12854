#pragma once
// One running receive monitor with its own crossing to the window's thread.
// Ending it always stops and joins the thread before the crossing goes, so
// no monitor outlives the port, the read record or the window it serves.

#include "RecThrd.h"
#include "display_bridge.h"

#include <memory>

namespace zuvezuz {

class ReceiveMonitorRun {
public:
    // Starts a monitor on `port` that shows through windowSide, served on
    // the calling (window's) thread; `published` points to it while it lives.
    ReceiveMonitorRun(std::shared_ptr<serial::SerialPort> port, serial::IoRecord& readRecord,
        MonitorDisplay& windowSide, TReceiveThrd*& published);
    ~ReceiveMonitorRun();
    ReceiveMonitorRun(const ReceiveMonitorRun&) = delete;
    ReceiveMonitorRun& operator=(const ReceiveMonitorRun&) = delete;

    [[nodiscard]] TReceiveThrd& thread() { return *monitor_; }

    // For the window's close: closes the crossing first (a step pending now
    // returns at once and none follows), then stops and joins the monitor.
    void endForClose();
    // For a port about to be closed while the window lives: stops the
    // monitor and joins it, carrying out the steps it still hands over, so
    // no received byte that was read goes unshown.
    void endServing();

private:
    std::unique_ptr<DisplayBridge> bridge_;
    std::unique_ptr<TReceiveThrd> monitor_;
    TReceiveThrd*& published_;
};

} // namespace zuvezuz
