#pragma once
// The serial port on a Windows COM port opened for overlapped I/O: every
// wait, read and write is issued with an OVERLAPPED record of its kind and
// waited for beside an abort event, so a mask change, purge, close or cancel
// ends it at once, whether or not a byte ever comes. Only the Windows
// implementation files include this.

#include "abortable_port.h"

#include <windows.h>

namespace zuvezuz::serial {

class WindowsSerialPort final : public AbortablePort {
public:
    // The events of one kind of operation: the OVERLAPPED record's own
    // (manual reset, reset by each call that starts an operation) and the
    // abort event that ends a wait for it.
    struct SideEvents {
        HANDLE done = nullptr;
        HANDLE abort = nullptr;
    };

    WindowsSerialPort(std::string path, HANDLE handle, const SideEvents (&sides)[kSideCount]);
    ~WindowsSerialPort() final;

    [[nodiscard]] std::optional<LineSettings> lineSettings() const final;
    [[nodiscard]] bool setLineSettings(const LineSettings& settings) final;
    void setDtr(bool raised) final;
    [[nodiscard]] LineStatus queryStatus() final;

    // True for the codes a port answers once its device has gone away (a
    // USB adapter pulled): from then on nothing will pass.
    [[nodiscard]] static bool isVanishedDeviceCode(DWORD code);

private:
    // How an overlapped operation ended.
    struct Ended {
        bool ok = false; // completed; count holds what it moved
        bool waited = false; // it went pending first
        DWORD count = 0;
        DWORD error = 0; // when not ok
        bool aborted = false; // ended by this object's abort (purge, close, cancel)
    };

    void setWake(std::size_t side) final;
    void clearWake(std::size_t side) final;
    std::uint32_t waitForEvent(std::uint64_t generation, bool watchDevice) final;
    IoResult readQueuedFromDevice(std::span<std::uint8_t> buffer) final;
    IoResult readFromDevice(std::span<std::uint8_t> buffer) final;
    IoResult writeToDevice(std::span<const std::uint8_t> data) final;
    void flushDevice() final;
    void applyEventMask(std::uint32_t mask) final;
    void applyTimeouts(const Timeouts& timeouts) final;
    void releaseDevice() final;

    [[nodiscard]] const SideEvents& eventsOf(const Side& side) const
    {
        return sideEvents_[side.index];
    }
    // Starts an operation with `start` and, when it goes pending, waits for
    // it or for the side's abort, which cancels it.
    template <typename Start>
    Ended runOverlapped(Side& side, std::uint64_t generation, Start start);
    // Blocks until the side is aborted: for a closed or vanished device,
    // which is not asked again.
    void awaitAbort(Side& side, std::uint64_t generation);
    // The wait for input of a driver whose event waits end at once: asks
    // the input queue every kPollInterval until bytes are queued (kEvRxChar)
    // or the wait is aborted (0).
    std::uint32_t pollForInput(std::uint64_t generation);
    // One overlapped WaitCommEvent: its events, or 0.
    std::uint32_t waitForCommEvent(std::uint64_t generation);
    // A failure that this object did not cause: marks the port gone when the
    // code says the device went, or the device no longer answers a status
    // query. Returns the code.
    DWORD deviceFailed(DWORD code);
    IoResult resultOf(const Ended& ended);
    IoResult readLocked(std::span<std::uint8_t> buffer, DWORD want);

    HANDLE handle_;
    SideEvents sideEvents_[kSideCount];
    // Event waits that ended with no event and not by this object, in a row;
    // past a few, the driver cannot wait and the port asks its queue instead.
    int unexplainedWaitEnds_ = 0; // the waiting thread's
    std::atomic<bool> pollingWaits_ { false };
};

} // namespace zuvezuz::serial
