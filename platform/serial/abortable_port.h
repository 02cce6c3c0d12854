#pragma once
// What both systems' serial ports share: the three kinds of pending operation
// (wait, read, write) that a mask change, purge, close or cancel ends at once,
// the lock that keeps the device open while an operation uses it, and the
// completion records. Each system supplies the device calls and the object
// that wakes a pending operation (an eventfd, an event). Only the systems'
// port files include this.

#include "serial_port.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace zuvezuz::serial {

// A serial port whose blocked operations can be aborted at once.
class AbortablePort : public SerialPort {
public:
    // The kinds of pending operation: wait, read, write.
    static constexpr std::size_t kSideCount = 3;

    [[nodiscard]] bool isOpen() const final { return !closing_.load() && !gone_.load(); }
    [[nodiscard]] bool isGone() const final { return gone_.load(); }
    void setEventMask(std::uint32_t mask) final;
    [[nodiscard]] std::uint32_t eventMask() const final { return eventMask_.load(); }
    [[nodiscard]] std::uint32_t waitEvent(IoRecord* record) final;
    void cancelWait() final;
    void purge() final;
    void setTimeouts(const Timeouts& timeouts) final;
    [[nodiscard]] Timeouts timeouts() const final;
    [[nodiscard]] IoResult readQueued(std::span<std::uint8_t> buffer, IoRecord* record) final;
    [[nodiscard]] IoResult read(std::span<std::uint8_t> buffer, IoRecord* record) final;
    [[nodiscard]] IoResult write(std::span<const std::uint8_t> data, IoRecord* record) final;
    void close() final;

protected:
    // goneTrace ends the trace line of a device that went ("hung up").
    AbortablePort(std::string path, const char* goneTrace);

    // One kind of pending operation: a counter of aborts, and whether its
    // wake-up object (the system's, by index) is signalled.
    struct Side {
        std::size_t index = 0; // 0 wait, 1 read, 2 write
        bool pending = false;
        std::uint64_t generation = 0;
        bool cancelRequested = false;
        bool signalled = false; // wake-up set and not cleared since
    };
    // The system's wake-up object of a side: set wakes its pending
    // operation, clear spends a wake. Called with stateLock_ held.
    virtual void setWake(std::size_t side) = 0;
    virtual void clearWake(std::size_t side) = 0;

    // The device calls, made with deviceLock_ held shared. The read and write
    // calls run only while the port is neither closing nor gone.
    // waitForEvent: the events, or 0 when aborted; with watchDevice false
    // (closed, gone or no kEvRxChar asked), deviceLock_ is already let go and
    // only an abort may end it.
    virtual std::uint32_t waitForEvent(std::uint64_t generation, bool watchDevice) = 0;
    virtual IoResult readQueuedFromDevice(std::span<std::uint8_t> buffer) = 0;
    virtual IoResult readFromDevice(std::span<std::uint8_t> buffer) = 0;
    virtual IoResult writeToDevice(std::span<const std::uint8_t> data) = 0;
    // After a purge aborted the pending operations, unless closing.
    virtual void flushDevice() = 0;
    // The driver's copy of the mask and time-outs, for a system that keeps one.
    virtual void applyEventMask(std::uint32_t /*mask*/) { }
    virtual void applyTimeouts(const Timeouts& /*timeouts*/) { }
    // Lets the device go, once no operation uses it (deviceLock_ exclusive).
    virtual void releaseDevice() = 0;

    // The abort count to compare with, or nullopt once closing.
    std::optional<std::uint64_t> beginPending(Side& side);
    void endPending(Side& side);
    void abortPending(Side& side); // with stateLock_ held
    void signalWake(Side& side); // with stateLock_ held
    void drainWake(Side& side); // with stateLock_ held
    // True when the side was aborted since `generation` (which spends a
    // sticky cancel); the first takes stateLock_ itself.
    [[nodiscard]] bool abortedSince(Side& side, std::uint64_t generation);
    [[nodiscard]] bool abortedSinceLocked(Side& side, std::uint64_t generation);
    void markGone();

    // Shared by every operation that uses the device, exclusive while
    // closing it.
    mutable std::shared_mutex deviceLock_;
    std::atomic<bool> closing_ { false }; // set under stateLock_
    std::atomic<bool> gone_ { false };
    std::atomic<std::uint32_t> eventMask_ { 0 };

    // Guards everything below.
    mutable std::mutex stateLock_;
    Side waitSide_ { 0 };
    Side readSide_ { 1 };
    Side writeSide_ { 2 };
    Timeouts timeouts_;

private:
    void abortAll(); // with stateLock_ held
    // Resets the record, runs `operation` with the device held open unless
    // the port is closing or gone, and sets the record.
    template <typename Operation> IoResult withDevice(IoRecord* record, Operation operation);

    const char* const goneTrace_;
};

} // namespace zuvezuz::serial
