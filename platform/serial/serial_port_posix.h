#pragma once
// The serial port on a POSIX terminal device: a descriptor waited on with
// poll() beside one eventfd per kind of operation (wait, read, write), so a
// mask change, purge, close or cancel ends a blocked operation at once. Only
// the POSIX implementation files include this.

#include "serial_port.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace zuvezuz::serial {

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(std::string path, int fd, std::array<int, 3> wakeFds);
    ~PosixSerialPort() final;

    [[nodiscard]] bool isOpen() const final;
    [[nodiscard]] bool isGone() const final { return hungUp_.load(); }
    void setEventMask(std::uint32_t mask) final;
    [[nodiscard]] std::uint32_t eventMask() const final;
    [[nodiscard]] std::uint32_t waitEvent(IoRecord* record) final;
    void cancelWait() final;
    void purge() final;
    void setTimeouts(const Timeouts& timeouts) final;
    [[nodiscard]] Timeouts timeouts() const final;
    [[nodiscard]] std::optional<LineSettings> lineSettings() const final;
    [[nodiscard]] bool setLineSettings(const LineSettings& settings) final;
    void setDtr(bool raised) final;
    [[nodiscard]] LineStatus queryStatus() final;
    [[nodiscard]] IoResult readQueued(std::span<std::uint8_t> buffer, IoRecord* record) final;
    [[nodiscard]] IoResult read(std::span<std::uint8_t> buffer, IoRecord* record) final;
    [[nodiscard]] IoResult write(std::span<const std::uint8_t> data, IoRecord* record) final;
    void close() final;

    // Takes the line's error counters as the starting point, before the
    // port is handed out.
    void takeErrorSnapshot();

private:
    // Wakes one kind of pending operation (wait, read or write): a counter of
    // aborts and an eventfd that is written only while one is pending.
    struct WakeSide {
        int fd = -1;
        bool pending = false;
        std::uint64_t generation = 0;
        bool cancelRequested = false;
        bool signalled = false; // fd written and not drained since
    };
    enum class WaitEnd { Ready, Aborted, TimedOut, Gone };
    // The result of a pending read or write whose wait ended other than Ready.
    [[nodiscard]] static IoResult resultOfEndedWait(WaitEnd end, std::uint32_t count);
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Returns the abort count to compare with, or nullopt once closing.
    std::optional<std::uint64_t> beginPending(WakeSide& side);
    void endPending(WakeSide& side);
    void abortPending(WakeSide& side); // with stateLock_ held
    void signalWake(WakeSide& side); // with stateLock_ held
    void drainWake(WakeSide& side); // with stateLock_ held
    bool wokenByAbort(WakeSide& side, std::uint64_t generation);
    WaitEnd waitDevice(
        WakeSide& side, std::uint64_t generation, short events, Deadline deadline, int intervalMs);
    IoResult readLocked(std::span<std::uint8_t> buffer);
    // One read without waiting: >0 bytes added to count, 0 for none queued,
    // <0 a failure (errno set; a device that went away is marked gone).
    int readOnce(std::span<std::uint8_t> buffer, std::uint32_t& count);
    // Takes the error counters as the new snapshot; the kErr* bits that changed.
    std::uint32_t takeLineErrors();
    IoResult writeLocked(std::span<const std::uint8_t> data);
    void markGone();
    [[nodiscard]] bool hangupPending() const;

    // Shared by every operation that uses fd_, exclusive while closing it.
    mutable std::shared_mutex fdLock_;
    int fd_;
    std::atomic<bool> closing_ { false }; // set under stateLock_
    std::atomic<bool> hungUp_ { false };
    std::atomic<std::uint32_t> eventMask_ { 0 };
    // Devices without error counters (pseudo-terminals) are not asked for
    // them at every status query. Set once, before the port is handed out.
    bool hasErrorCounters_ = false;

    // Guards everything below.
    mutable std::mutex stateLock_;
    WakeSide waitSide_;
    WakeSide readSide_;
    WakeSide writeSide_;
    Timeouts timeouts_;
    struct ErrorCounts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    } errorSnapshot_;
};

} // namespace zuvezuz::serial
