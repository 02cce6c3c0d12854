#include "RecThrd.h"

#include "comm_error_text.h"
#include "serial_trace.h"

#include <algorithm>

using namespace zuvezuz;

TReceiveThrd::TReceiveThrd(bool createSuspended, std::shared_ptr<serial::SerialPort> port,
    serial::IoRecord& readRecord, MonitorDisplay& display)
    : port_(std::move(port)), readRecord_(readRecord), display_(display)
{
    waitRecord_.event = serial::CompletionEvent::create();
    if (!createSuspended)
        start();
}

TReceiveThrd::~TReceiveThrd()
{
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void TReceiveThrd::start()
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard guard(runLock_);
        running_ = true;
    }
    thread_ = std::thread([this] { run(); });
}

void TReceiveThrd::requestStop()
{
    stopRequested_.store(true);
    port_->cancelWait();
}

bool TReceiveThrd::isRunning() const
{
    std::lock_guard guard(runLock_);
    return running_;
}

bool TReceiveThrd::wait(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock guard(runLock_);
        if (!ended_.wait_for(guard, timeout, [&] { return !running_; }))
            return false;
    }
    if (thread_.joinable())
        thread_.join();
    return true;
}

template <typename Step> bool TReceiveThrd::displayStep(Step step)
{
    return !stopRequested() && step(display_);
}

void TReceiveThrd::run()
{
    // Nothing may escape a thread: a failure (out of memory for the dump
    // text) ends the monitor quietly and the window goes on.
    try {
        receiveLoop();
    } catch (...) {
        qCDebug(serial::lcSerialTrace, "receive monitor ended by an exception");
    }
    {
        std::lock_guard guard(runLock_);
        running_ = false;
    }
    ended_.notify_all();
}

void TReceiveThrd::receiveLoop()
{
    for (;;) {
        if (stopRequested())
            return;
        const std::uint32_t events = port_->waitEvent(&waitRecord_);
        if (stopRequested())
            return;
        if (!(events & serial::kEvRxChar))
            continue;

        const serial::LineStatus status = port_->queryStatus();
        const std::uint32_t blockLength
            = status.ok ? std::min<std::uint32_t>(kLargestBlock, status.inQueue) : 0;
        if (blockLength == 0)
            continue;

        bool keepRunning = true;
        const std::uint32_t count = readBlock(blockLength, keepRunning);
        if (!keepRunning)
            return;
        if (count == 0)
            continue;

        processor_.process(std::span(RxBuf.data(), count), blockDisplay_);
        // The dump of the whole block, then its announcements.
        if (!displayStep([&](MonitorDisplay& d) {
                return d.showBlock(blockDisplay_.dumpText, blockDisplay_.markerCompletions);
            }))
            return;
    }
}

std::uint32_t TReceiveThrd::readBlock(std::uint32_t blockLength, bool& keepRunning)
{
    auto showError = [&](std::uint32_t value) {
        keepRunning
            = displayStep([&](MonitorDisplay& d) { return d.showMessage(commErrorText(value)); });
        return keepRunning;
    };
    auto showLineErrors = [&] {
        const serial::LineStatus status = port_->queryStatus();
        return status.errors == 0 || showError(status.errors);
    };

    const serial::IoResult result = port_->read(std::span(RxBuf.data(), blockLength), &readRecord_);
    if (result.wentPending())
        qCDebug(serial::lcSerialTrace, "%s", "\n\rIO Pending");
    switch (result.outcome) {
    case serial::IoOutcome::CompletedAtOnce:
    case serial::IoOutcome::CompletedAfterWait:
        return result.count;
    case serial::IoOutcome::FailedAfterWait:
        // What arrived before the failure is dumped as usual.
        if (!showError(static_cast<std::uint32_t>(result.error)) || !showLineErrors())
            return 0;
        return result.count;
    case serial::IoOutcome::FailedAtOnce:
        showLineErrors();
        return 0;
    }
    return 0;
}
