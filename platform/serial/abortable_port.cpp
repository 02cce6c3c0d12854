#include "abortable_port.h"

#include "port_error.h"
#include "port_trace.h"

namespace zuvezuz::serial {

namespace {

    void setRecord(IoRecord* record)
    {
        if (record && record->event)
            record->event->set();
    }

    void resetRecord(IoRecord* record)
    {
        if (record && record->event)
            record->event->reset();
    }

} // namespace

AbortablePort::AbortablePort(std::string path, const char* goneTrace)
    : SerialPort(std::move(path)), goneTrace_(goneTrace)
{
}

std::optional<std::uint64_t> AbortablePort::beginPending(Side& side)
{
    std::lock_guard guard(stateLock_);
    if (closing_)
        return std::nullopt;
    // A wake set for an operation that has ended meanwhile is stale.
    drainWake(side);
    side.pending = true;
    return side.generation;
}

void AbortablePort::endPending(Side& side)
{
    std::lock_guard guard(stateLock_);
    side.pending = false;
}

void AbortablePort::abortPending(Side& side)
{
    ++side.generation;
    if (side.pending)
        signalWake(side);
}

void AbortablePort::abortAll()
{
    abortPending(waitSide_);
    abortPending(readSide_);
    abortPending(writeSide_);
}

void AbortablePort::signalWake(Side& side)
{
    setWake(side.index);
    side.signalled = true;
}

void AbortablePort::drainWake(Side& side)
{
    // Only a wake that was set needs clearing: one system call less per block.
    if (!side.signalled)
        return;
    clearWake(side.index);
    side.signalled = false;
}

bool AbortablePort::abortedSince(Side& side, std::uint64_t generation)
{
    std::lock_guard guard(stateLock_);
    return abortedSinceLocked(side, generation);
}

bool AbortablePort::abortedSinceLocked(Side& side, std::uint64_t generation)
{
    if (side.generation == generation)
        return false;
    side.cancelRequested = false;
    return true;
}

void AbortablePort::markGone()
{
    if (!gone_.exchange(true))
        portTrace("%s %s", devicePath().c_str(), goneTrace_);
}

void AbortablePort::setEventMask(std::uint32_t mask)
{
    eventMask_.store(mask);
    {
        // First, so that the wait that the new mask ends knows it for ours.
        std::lock_guard guard(stateLock_);
        abortPending(waitSide_);
    }
    applyEventMask(mask);
}

void AbortablePort::cancelWait()
{
    std::lock_guard guard(stateLock_);
    // Sticky: a cancel that finds no wait pending ends the next one, so a
    // stop request between the caller's test and its wait is not lost.
    waitSide_.cancelRequested = true;
    ++waitSide_.generation;
    signalWake(waitSide_);
}

std::uint32_t AbortablePort::waitEvent(IoRecord* record)
{
    resetRecord(record);
    std::shared_lock deviceGuard(deviceLock_);
    std::uint64_t generation;
    bool watchDevice;
    {
        std::lock_guard guard(stateLock_);
        if (waitSide_.cancelRequested) {
            waitSide_.cancelRequested = false;
            setRecord(record);
            return 0;
        }
        drainWake(waitSide_);
        waitSide_.pending = true;
        generation = waitSide_.generation;
        watchDevice = !closing_ && !gone_ && (eventMask_.load() & kEvRxChar);
    }
    // A closed or vanished device is not asked (it would answer at once, over
    // and over): only a mask change, purge or cancel ends the wait.
    if (!watchDevice)
        deviceGuard.unlock();
    const std::uint32_t events = waitForEvent(generation, watchDevice);
    endPending(waitSide_);
    setRecord(record);
    return events;
}

void AbortablePort::purge()
{
    {
        std::lock_guard guard(stateLock_);
        abortAll();
    }
    std::shared_lock deviceGuard(deviceLock_);
    if (!closing_)
        flushDevice();
}

void AbortablePort::setTimeouts(const Timeouts& timeouts)
{
    {
        std::lock_guard guard(stateLock_);
        timeouts_ = timeouts;
    }
    applyTimeouts(timeouts);
}

Timeouts AbortablePort::timeouts() const
{
    std::lock_guard guard(stateLock_);
    return timeouts_;
}

template <typename Operation>
IoResult AbortablePort::withDevice(IoRecord* record, Operation operation)
{
    resetRecord(record);
    std::shared_lock deviceGuard(deviceLock_);
    IoResult result;
    if (closing_)
        result = { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::NotOpen) };
    else if (gone_)
        result = { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::InputOutput) };
    else
        result = operation();
    deviceGuard.unlock();
    setRecord(record);
    return result;
}

IoResult AbortablePort::readQueued(std::span<std::uint8_t> buffer, IoRecord* record)
{
    return withDevice(record, [&] { return readQueuedFromDevice(buffer); });
}

IoResult AbortablePort::read(std::span<std::uint8_t> buffer, IoRecord* record)
{
    return withDevice(record, [&] { return readFromDevice(buffer); });
}

IoResult AbortablePort::write(std::span<const std::uint8_t> data, IoRecord* record)
{
    return withDevice(record, [&] { return writeToDevice(data); });
}

void AbortablePort::close()
{
    {
        std::lock_guard guard(stateLock_);
        if (closing_)
            return;
        closing_ = true;
        abortAll();
    }
    // Waits for the operations that still use the device; they end at once,
    // having been woken above or finding closing_ set.
    std::unique_lock deviceGuard(deviceLock_);
    releaseDevice();
}

} // namespace zuvezuz::serial
