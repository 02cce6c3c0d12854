/*
 * Opens the board's serial device, writes blocks to it and passes what a monitor thread reads to
 * the tool's thread. The monitor reports to the Inbox, which queues bytes or sets a flag under its
 * lock and wakes the waiting receive(). Writes go straight to the port and bypass that queue. A
 * stop or a vanished device is final for the object; going on takes a newly opened ConfigPort.
 */
#include "config_port.h"

#include "RecThrd.h"
#include "comm_error_text.h"
#include "exit_codes.h"
#include "monitor_sink.h"
#include "open_serial.h"
#include "port_error.h"
#include "port_names.h"
#include "serial_port.h"
#include "write_serial.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

namespace {

    [[noreturn]] void openFailed(const std::string& device, int error)
    {
        switch (serial::failureOf(error)) {
        case serial::PortFailure::NoDevice:
            throw Failure(kExitNoInput, device + ": no such device");
        case serial::PortFailure::NotSerial:
            throw Failure(kExitNoInput, device + ": not a serial device");
        case serial::PortFailure::Busy:
            throw Failure(kExitUnavailable, device + ": in use by another program");
        case serial::PortFailure::NoPermission:
            throw Failure(kExitNoPermission, device + ": permission denied");
        case serial::PortFailure::Invalid:
            // The open sequence's answer to line settings the device refuses.
            throw Failure(kExitIoError, device + ": refuses 9600 baud 8N1");
        default:
            throw Failure(kExitIoError, device + ": " + systemReasonText(error));
        }
    }

} // namespace

// The monitor's sink: it queues what the monitor thread found for the
// tool's thread, and the stop request, so that receive() waits on one thing.
class ConfigPort::Inbox final : public MonitorSink {
public:
    explicit Inbox(const std::string& device) : device_(device) { }

    // Without an event: nobody waits on the monitor's reads but the monitor.
    serial::IoRecord readRecord;

    void blockReceived(std::span<const std::uint8_t> bytes, std::string_view, int) override
    {
        {
            std::lock_guard guard(lock_);
            // Blocks are joined until they are fetched: reads of 3 and 5 bytes between two calls
            // of receive() come out as one block of 8.
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        }
        changed_.notify_all();
    }
    // Touches neither the queue nor the flags, so a line error does not wake receive().
    void commErrorFound(std::uint32_t value) override
    {
        // The window shows the same value in its "<CE-%u>" box.
        std::fprintf(stderr, "zuvezuzctl: %s: line error %s\n", device_.c_str(),
            commErrorText(value).c_str());
    }
    void deviceGone(int) override
    {
        {
            std::lock_guard guard(lock_);
            gone_ = true;
        }
        changed_.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    Received take(std::vector<std::uint8_t>& block)
    {
        std::unique_lock guard(lock_);
        // The flags are part of the condition, so a stop or a loss that came before this call ends
        // it at once. A stop wins over queued bytes, and queued bytes win over a lost device.
        changed_.wait(guard, [&] { return stopped_ || gone_ || !bytes_.empty(); });
        if (stopped_)
            return Received::Stopped;
        // What arrived before the device went is still shown.
        if (!bytes_.empty()) {
            // Swapping empties the queue without copying, so the monitor is kept off the lock only
            // briefly.
            block.swap(bytes_);
            bytes_.clear();
            return Received::Data;
        }
        return Received::Vanished;
    }

private:
    // Refers to the ConfigPort's own string, which is declared before inbox_ and therefore
    // outlives the Inbox.
    const std::string& device_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> bytes_;
    bool stopped_ = false;
    bool gone_ = false;
};

std::string devicePathOf(const std::string& device)
{
    if (const auto path = serial::devicePathForPort(device))
        return *path;
    return device;
}

ConfigPort::ConfigPort(std::string device, std::unique_ptr<serial::SerialPort> port)
    : device_(std::move(device)), port_(std::move(port)), inbox_(std::make_unique<Inbox>(device_))
{
    monitor_ = std::make_unique<TReceiveThrd>(port_, inbox_->readRecord, *inbox_);
}

// Defined here because the unique_ptr members need the complete Inbox and TReceiveThrd to delete
// them, and the header only declares both.
ConfigPort::~ConfigPort() = default;

std::unique_ptr<ConfigPort> ConfigPort::open(const std::string& device)
{
    const std::string path = devicePathOf(device);
    const std::string shown = path == device ? device : device + " (" + path + ")";
    // As a C string the path would end at a NUL and could name another device.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw Failure(kExitNoInput, shown + ": no such device");
    int error = 0;
    std::unique_ptr<serial::SerialPort> port = openConfiguredDevice(path, &error);
    // An open that fails without giving a reason is reported as an input/output error.
    if (!port)
        openFailed(shown, error ? error : serial::failureCode(serial::PortFailure::InputOutput));
    return std::unique_ptr<ConfigPort>(new ConfigPort(shown, std::move(port)));
}

void ConfigPort::write(std::span<const std::uint8_t> bytes)
{
    std::string lineErrors;
    // Line errors met during the write are collected here and join the message if the write fails.
    const serial::IoResult result
        = writeSerialBlock(*port_, nullptr, bytes.data(), static_cast<std::int32_t>(bytes.size()),
            [&](std::uint32_t value) { lineErrors += " " + commErrorText(value); });
    // A short count is a failure even without an error: 10 of 16 bytes would leave the board with
    // part of a block.
    if (result.failed() || result.count != bytes.size())
        throw Failure(kExitIoError,
            device_ + ": write failed after " + std::to_string(result.count) + " of "
                + std::to_string(bytes.size()) + " bytes: " + writeFailureText(result.error)
                + lineErrors);
}

ConfigPort::Received ConfigPort::receive(std::vector<std::uint8_t>& block)
{
    // Cleared first, so the block is empty when the result is Stopped or Vanished.
    block.clear();
    return inbox_->take(block);
}

void ConfigPort::stop()
{
    // The inbox's flag releases receive() by itself, without waiting for the monitor to end.
    inbox_->stop();
    monitor_->requestStop();
}

} // namespace zuvezuz::ctl
