#pragma once
// One open serial device, held exclusively: the operations the serial link
// needs (event mask and wait, purge, time-outs, line settings, DTR, status,
// reads and writes). Safe to use from two threads at once: one that waits
// and reads, one that writes, and either may change the mask, purge or close.

#include "io_record.h"
#include "serial_types.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz::serial {

class SerialPort {
public:
    // Opens the device that a port name stands for (see devicePathForPort);
    // null when the name names no device (error ENODEV) or the device cannot
    // be opened.
    [[nodiscard]] static std::unique_ptr<SerialPort> open(
        std::string_view portName, int* error = nullptr);
    // Opens a terminal device for reading and writing, not as the controlling
    // terminal, and takes it exclusively (TIOCEXCL and an advisory lock), so a
    // second opener fails. Null on failure; *error then holds the system's
    // reason: ENOENT, EACCES, ENOTTY (no terminal), EBUSY (held elsewhere).
    [[nodiscard]] static std::unique_ptr<SerialPort> openDevice(
        const std::string& path, int* error = nullptr);

    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    [[nodiscard]] const std::string& devicePath() const { return path_; }
    [[nodiscard]] bool isOpen() const;
    // True once the device has hung up or vanished (a USB adapter pulled,
    // the far end of a pseudo-terminal closed): nothing will pass any more.
    [[nodiscard]] bool isGone() const { return hungUp_.load(); }

    // The events waitEvent reports. Changing it ends a wait in progress.
    void setEventMask(std::uint32_t mask);
    [[nodiscard]] std::uint32_t eventMask() const;

    // Blocks until the mask's event happens (kEvRxChar: input is queued) and
    // returns the event bits; returns 0 when a mask change, purge, close or
    // cancelWait ends it. While the device is closed or gone (hung up,
    // unplugged) it blocks until one of those, without polling the device.
    [[nodiscard]] std::uint32_t waitEvent(IoRecord* record);
    // Ends the wait in progress, or else the next one, at once.
    void cancelWait();

    // Aborts a pending read or write (they fail with ECANCELED) and a wait,
    // and empties both queues.
    void purge();

    void setTimeouts(const Timeouts& timeouts);
    [[nodiscard]] Timeouts timeouts() const;

    // The line as the driver reports it; nullopt when it cannot be read.
    [[nodiscard]] std::optional<LineSettings> lineSettings() const;
    // Applies the settings on top of the driver's current ones; false when
    // the driver refuses them or takes them only in part.
    [[nodiscard]] bool setLineSettings(const LineSettings& settings);

    // Raises or drops DTR. Devices without modem lines (pseudo-terminals)
    // refuse it; that is traced and otherwise ignored.
    void setDtr(bool raised);

    // The line errors since the last query (kErr* bits) and the bytes queued.
    [[nodiscard]] LineStatus queryStatus();

    // Reads what is queued, up to buffer.size() bytes, without waiting
    // (0 bytes when none is): the status query and the read of the count it
    // gives, in one system call where the data is there. Line errors since
    // the last query are taken as queryStatus() takes them, and not reported.
    [[nodiscard]] IoResult readQueued(std::span<std::uint8_t> buffer, IoRecord* record);
    // Reads up to buffer.size() bytes under the time-outs.
    [[nodiscard]] IoResult read(std::span<std::uint8_t> buffer, IoRecord* record);
    // Writes all bytes unless the write time-out ends it short.
    [[nodiscard]] IoResult write(std::span<const std::uint8_t> data, IoRecord* record);

    // Releases the device. Pending operations end; later ones fail, and a
    // wait blocks until cancelled. The descriptor is closed only once no
    // operation uses it, so no other thread can touch a reused descriptor.
    void close();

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

    SerialPort(std::string path, int fd, std::array<int, 3> wakeFds);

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
    void takeErrorSnapshot();

    const std::string path_;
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
