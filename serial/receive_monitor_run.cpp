#include "receive_monitor_run.h"

#include <chrono>

namespace zuvezuz {

ReceiveMonitorRun::ReceiveMonitorRun(std::shared_ptr<serial::SerialPort> port,
    serial::IoRecord& readRecord, MonitorDisplay& windowSide, TReceiveThrd*& published)
    : bridge_(std::make_unique<DisplayBridge>(windowSide)),
      monitor_(std::make_unique<TReceiveThrd>(false, std::move(port), readRecord, *bridge_)),
      published_(published)
{
    published_ = monitor_.get();
}

ReceiveMonitorRun::~ReceiveMonitorRun()
{
    endForClose();
    if (published_ == monitor_.get())
        published_ = nullptr;
}

void ReceiveMonitorRun::endForClose()
{
    bridge_->close();
    monitor_->requestStop();
    // The crossing is closed: every step returns at once, so this ends.
    while (!monitor_->wait(std::chrono::seconds(1))) { }
}

void ReceiveMonitorRun::endServing()
{
    monitor_->requestStop();
    // The monitor may be waiting for a step of the window's thread, which is
    // this one: serve it rather than wait for it.
    while (!monitor_->wait(std::chrono::milliseconds(5)))
        bridge_->serveQueuedSteps();
}

} // namespace zuvezuz
