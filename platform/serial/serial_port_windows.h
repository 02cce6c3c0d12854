#pragma once
// The serial port on a Windows COM port opened for overlapped I/O: every
// wait, read and write is issued with an OVERLAPPED record of its kind and
// waited for beside an abort event, so a mask change, purge, close or cancel
// ends it at once, whether or not a byte ever comes. Only the Windows
// implementation files include this.

#include "serial_port.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace zuvezuz::serial {

class WindowsSerialPort final : public SerialPort {
public:
    // The events of one kind of operation: the OVERLAPPED record's own
    // (manual reset, reset by each call that starts an operation) and the
    // abort event that ends a wait for it.
    struct SideEvents {
        HANDLE done = nullptr;
        HANDLE abort = nullptr;
    };

    WindowsSerialPort(std::string path, HANDLE handle, const SideEvents (&sides)[3]);
    ~WindowsSerialPort() final;

    [[nodiscard]] bool isOpen() const final;
    [[nodiscard]] bool isGone() const final { return gone_.load(); }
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

    // True for the codes a port answers once its device has gone away (a
    // USB adapter pulled): from then on nothing will pass.
    [[nodiscard]] static bool isVanishedDeviceCode(DWORD code);

private:
    // One kind of pending operation (wait, read or write): a counter of
    // aborts and the events its operations wait on.
    struct Side {
        SideEvents events;
        bool pending = false;
        std::uint64_t generation = 0;
        bool cancelRequested = false;
        bool signalled = false; // abort event set and not reset since
    };
    // How an overlapped operation ended.
    struct Ended {
        bool ok = false; // completed; count holds what it moved
        bool waited = false; // it went pending first
        DWORD count = 0;
        DWORD error = 0; // when not ok
        bool aborted = false; // ended by this object's abort (purge, close, cancel)
    };

    // The abort count to compare with, or false once closing.
    bool beginPending(Side& side, std::uint64_t& generation);
    void endPending(Side& side);
    void abortPending(Side& side); // with stateLock_ held
    void signalAbort(Side& side); // with stateLock_ held
    [[nodiscard]] bool abortedSince(Side& side, std::uint64_t generation);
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
    std::uint32_t waitForEvent(std::uint64_t generation);
    // A failure that this object did not cause: marks the port gone when the
    // code says the device went, or the device no longer answers a status
    // query. Returns the code.
    DWORD deviceFailed(DWORD code);
    IoResult resultOf(const Ended& ended);
    IoResult readLocked(std::span<std::uint8_t> buffer, DWORD want);
    void markGone();

    // Shared by every operation that uses handle_, exclusive while closing it.
    mutable std::shared_mutex handleLock_;
    HANDLE handle_;
    std::atomic<bool> closing_ { false }; // set under stateLock_
    std::atomic<bool> gone_ { false };
    std::atomic<std::uint32_t> eventMask_ { 0 };
    // Event waits that ended with no event and not by this object, in a row;
    // past a few, the driver cannot wait and the port asks its queue instead.
    int unexplainedWaitEnds_ = 0; // the waiting thread's
    std::atomic<bool> pollingWaits_ { false };

    // Guards everything below.
    mutable std::mutex stateLock_;
    Side waitSide_;
    Side readSide_;
    Side writeSide_;
    Timeouts timeouts_;
};

} // namespace zuvezuz::serial
