#pragma once
// The serial port on a POSIX terminal device: a descriptor waited on with
// poll() beside one eventfd per kind of operation (wait, read, write), so a
// mask change, purge, close or cancel ends a blocked operation at once. Only
// the POSIX implementation files include this.

#include "abortable_port.h"

#include <array>
#include <chrono>

namespace zuvezuz::serial {

class PosixSerialPort final : public AbortablePort {
public:
    PosixSerialPort(std::string path, int fd, std::array<int, kSideCount> wakeFds);
    ~PosixSerialPort() final;

    [[nodiscard]] std::optional<LineSettings> lineSettings() const final;
    [[nodiscard]] bool setLineSettings(const LineSettings& settings) final;
    void setDtr(bool raised) final;
    [[nodiscard]] LineStatus queryStatus() final;

    // Takes the line's error counters as the starting point, before the
    // port is handed out.
    void takeErrorSnapshot();

private:
    enum class WaitEnd { Ready, Aborted, TimedOut, Gone };
    // The result of a pending read or write whose wait ended other than Ready.
    [[nodiscard]] static IoResult resultOfEndedWait(WaitEnd end, std::uint32_t count);
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    void setWake(std::size_t side) final;
    void clearWake(std::size_t side) final;
    std::uint32_t waitForEvent(std::uint64_t generation, bool watchDevice) final;
    IoResult readQueuedFromDevice(std::span<std::uint8_t> buffer) final;
    IoResult readFromDevice(std::span<std::uint8_t> buffer) final;
    IoResult writeToDevice(std::span<const std::uint8_t> data) final;
    void flushDevice() final;
    void releaseDevice() final;

    bool wokenByAbort(Side& side, std::uint64_t generation);
    WaitEnd waitDevice(
        Side& side, std::uint64_t generation, short events, Deadline deadline, int intervalMs);
    // One read without waiting: >0 bytes added to count, 0 for none queued,
    // <0 a failure (errno set; a device that went away is marked gone).
    int readOnce(std::span<std::uint8_t> buffer, std::uint32_t& count);
    // Takes the error counters as the new snapshot; the kErr* bits that changed.
    std::uint32_t takeLineErrors();
    [[nodiscard]] bool hangupPending() const;

    int fd_;
    const std::array<int, kSideCount> wakeFds_;
    // Devices without error counters (pseudo-terminals) are not asked for
    // them at every status query. Set once, before the port is handed out.
    bool hasErrorCounters_ = false;

    // Guarded by stateLock_.
    struct ErrorCounts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    } errorSnapshot_;
};

} // namespace zuvezuz::serial
