#include "RecThrd.h"

#include "port_error.h"
#include "port_trace.h"

#include <algorithm>

using namespace zuvezuz;

TReceiveThrd::TReceiveThrd(
    std::shared_ptr<serial::SerialPort> port, serial::IoRecord& readRecord, MonitorSink& sink)
    : port_(std::move(port)), readRecord_(readRecord), sink_(sink)
{
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

TReceiveThrd::~TReceiveThrd()
{
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void TReceiveThrd::requestStop()
{
    {
        // Under the lock, so a wait (a gather, a monitor held by its sink)
        // that has just found no stop request cannot miss the signal.
        std::lock_guard guard(stopLock_);
        stopRequested_.store(true);
    }
    stopSignal_.notify_all();
    port_->cancelWait();
}

void TReceiveThrd::gather()
{
    std::unique_lock guard(stopLock_);
    stopSignal_.wait_for(guard, kGatherTime, [&] { return stopRequested(); });
}

void TReceiveThrd::roomFreed()
{
    {
        std::lock_guard guard(stopLock_);
        roomGeneration_.fetch_add(1);
    }
    stopSignal_.notify_all();
}

void TReceiveThrd::awaitRoom(std::uint64_t seen)
{
    std::unique_lock guard(stopLock_);
    stopSignal_.wait(guard, [&] { return stopRequested() || roomGeneration_.load() != seen; });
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

void TReceiveThrd::run()
{
    // Nothing may escape a thread: a failure (out of memory for the dump
    // text) ends the monitor quietly and the window goes on.
    try {
        receiveLoop();
    } catch (...) {
        serial::portTrace("receive monitor ended by an exception");
    }
    {
        std::lock_guard guard(runLock_);
        running_ = false;
    }
    ended_.notify_all();
}

void TReceiveThrd::reportLost()
{
    if (!stopRequested())
        sink_.deviceGone(serial::failureCode(serial::PortFailure::InputOutput));
}

void TReceiveThrd::receiveLoop()
{
    for (;;) {
        if (stopRequested())
            return;
        // A device that is gone will never report a byte again: waiting on
        // it would only block until the owner gives up on it.
        if (port_->isGone())
            return reportLost();
        // A sink that is full is not fed: the bytes wait in the driver's
        // queue, and a line with flow control (a pseudo-terminal) stops its
        // writer. Read before the question, so a room freed after the answer
        // is not missed.
        const std::uint64_t seen = roomGeneration_.load();
        if (!sink_.hasRoom()) {
            awaitRoom(seen);
            continue;
        }
        // The wait needs no completion record of its own: nothing waits on
        // one, and each would cost two system calls per block.
        const std::uint32_t events = port_->waitEvent(nullptr);
        if (stopRequested())
            return;
        if (!(events & serial::kEvRxChar))
            continue;

        // What is queued, at most a block, in one read: asking for the
        // count first would cost one more system call per block.
        const std::uint32_t count = readBlock();
        if (stopRequested())
            return;
        if (count == 0)
            continue;

        processor_.process(std::span(RxBuf.data(), count), blockDisplay_);
        // The dump of the whole block, then its announcements.
        sink_.blockReceived(std::span(RxBuf.data(), count), blockDisplay_.dumpText,
            blockDisplay_.markerCompletions);
        // Only a trickle is gathered: a line that filled a block lately is
        // fast enough to bring full blocks by itself, and pausing it would
        // only let the driver's queue fill up and hold the sender back.
        const auto now = std::chrono::steady_clock::now();
        if (count == RxBuf.size())
            lastFullBlock_ = now;
        else if (now - lastFullBlock_ > 2 * kGatherTime)
            gather();
    }
}

std::uint32_t TReceiveThrd::readBlock()
{
    // The read never waits, so it never goes pending: it has bytes, none,
    // or failed at once.
    const serial::IoResult result = port_->readQueued(std::span(RxBuf), &readRecord_);
    if (!result.failed())
        return result.count;
    // A device that vanished under the read is reported as lost (by the
    // loop), not as a line error.
    if (!port_->isGone()) {
        const serial::LineStatus status = port_->queryStatus();
        if (status.errors != 0)
            sink_.commErrorFound(status.errors);
    }
    return 0;
}
