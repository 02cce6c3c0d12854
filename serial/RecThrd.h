#pragma once
// The receive monitor: a thread that waits for bytes on the serial port,
// reads what is queued (at most 256 bytes at a time), turns every block into
// its dump text and VERSION announcements and hands them to its sink, and
// reads nothing while the sink is full. It ends when asked to or when the
// device goes away.

#include "monitor_sink.h"
#include "receive_block.h"

#include "io_record.h"
#include "serial_port.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Reads through the port with the owner's read record and never touches a
// window: the sink carries its results across. Runs on a std::thread, whose
// start and join every thread checker can see.
class TReceiveThrd final {
public:
    static constexpr std::size_t kLargestBlock = 256;
    // While the line is slow (no full block for twice this long), the
    // monitor lets it run this long after each read before it waits again:
    // a trickle (a byte or a few every millisecond or two) is read in one
    // block instead of hundreds, each of which would cost a wake-up and a
    // hand-over. The first bytes after a quiet spell are read at once.
    static constexpr std::chrono::milliseconds kGatherTime { 10 };

    // The port, the read record and the sink must outlive the thread (the
    // destructor stops and joins it). Runs at once.
    TReceiveThrd(std::shared_ptr<zuvezuz::serial::SerialPort> port,
        zuvezuz::serial::IoRecord& readRecord, zuvezuz::MonitorSink& sink);
    ~TReceiveThrd();
    TReceiveThrd(const TReceiveThrd&) = delete;
    TReceiveThrd& operator=(const TReceiveThrd&) = delete;

    // Safe from any thread: the monitor ends at its next test, and a wait
    // for the port in progress ends at once.
    void requestStop();
    [[nodiscard]] bool stopRequested() const { return stopRequested_.load(); }
    // Safe from any thread: the sink has room again, so a monitor held by
    // its full queue looks again.
    void roomFreed();
    [[nodiscard]] bool isRunning() const;

    // Joins the thread once it has ended; false when it is still running
    // after `timeout` (it is then left running).
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout);

private:
    void run();
    void receiveLoop();
    // The bytes of one read, or 0 when it gave nothing to dump.
    [[nodiscard]] std::uint32_t readBlock();
    void reportLost();
    // Sleeps for kGatherTime unless a stop is requested meanwhile.
    void gather();
    // Waits until room is freed after `seen` was read, or a stop.
    void awaitRoom(std::uint64_t seen);

    const std::shared_ptr<zuvezuz::serial::SerialPort> port_;
    zuvezuz::serial::IoRecord& readRecord_;
    zuvezuz::MonitorSink& sink_;
    std::array<std::uint8_t, kLargestBlock> RxBuf {};
    zuvezuz::ReceiveBlockProcessor processor_;
    zuvezuz::BlockDisplay blockDisplay_;

    std::chrono::steady_clock::time_point lastFullBlock_ {};
    std::atomic<bool> stopRequested_ { false };
    // Counts roomFreed() calls; changed under stopLock_, so a wait for it
    // cannot miss one.
    std::atomic<std::uint64_t> roomGeneration_ { 0 };
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    mutable std::mutex runLock_;
    std::condition_variable ended_;
    bool running_ = false;
    std::thread thread_;
};
