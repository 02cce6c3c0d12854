#pragma once
// The receive monitor: a thread that waits for bytes on the serial port,
// reads what is queued (at most 256 bytes at a time), dumps every byte into
// Memo1 and announces "EEPROM LOADED!" in Label10 when VERSION has arrived.

#include "monitor_display.h"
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

// Reaches the window only through its MonitorDisplay; reads through the
// port with the window's read record. Runs on a std::thread, whose start
// and join every thread checker can see.
class TReceiveThrd final {
public:
    static constexpr std::size_t kLargestBlock = 256;

    // The port, the read record and the display must outlive the thread
    // (the destructor stops and joins it). Not suspended: runs at once.
    TReceiveThrd(bool createSuspended, std::shared_ptr<zuvezuz::serial::SerialPort> port,
        zuvezuz::serial::IoRecord& readRecord, zuvezuz::MonitorDisplay& display);
    ~TReceiveThrd();
    TReceiveThrd(const TReceiveThrd&) = delete;
    TReceiveThrd& operator=(const TReceiveThrd&) = delete;

    // Starts a monitor that was created suspended; does nothing otherwise.
    void start();

    // Safe from any thread: the monitor ends at its next test, and a wait
    // for the port in progress ends at once.
    void requestStop();
    [[nodiscard]] bool stopRequested() const { return stopRequested_.load(); }
    [[nodiscard]] bool isRunning() const;

    // Joins the thread once it has ended; false when it is still running
    // after `timeout` (it is then left running).
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout);

private:
    void run();
    void receiveLoop();
    // The bytes of one read, or 0 when it gave nothing to dump.
    [[nodiscard]] std::uint32_t readBlock(std::uint32_t blockLength, bool& keepRunning);
    // Tests the stop request, then carries out one display step.
    template <typename Step> [[nodiscard]] bool displayStep(Step step);

    const std::shared_ptr<zuvezuz::serial::SerialPort> port_;
    zuvezuz::serial::IoRecord& readRecord_;
    zuvezuz::MonitorDisplay& display_;
    // The wait's own record, so it never shares the read record's event.
    zuvezuz::serial::IoRecord waitRecord_;
    std::array<std::uint8_t, kLargestBlock> RxBuf {};
    zuvezuz::ReceiveBlockProcessor processor_;
    zuvezuz::BlockDisplay blockDisplay_;

    std::atomic<bool> stopRequested_ { false };
    mutable std::mutex runLock_;
    std::condition_variable ended_;
    bool running_ = false;
    std::thread thread_;
};
