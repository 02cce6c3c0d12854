#include "config_port.h"

#include "comm_error_text.h"
#include "exit_codes.h"
#include "open_serial.h"
#include "port_names.h"
#include "serial_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuvezuz::ctl {

namespace {

    constexpr std::uint32_t kBlockBytes = 256; // the receive monitor's block

    [[noreturn]] void openFailed(const std::string& device, int error)
    {
        switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            throw Failure(kExitNoInput, device + ": no such device");
        case ENOTTY:
            throw Failure(kExitNoInput, device + ": not a serial device");
        case EBUSY:
        case EWOULDBLOCK:
            throw Failure(kExitUnavailable, device + ": in use by another program");
        case EACCES:
        case EPERM:
            throw Failure(kExitNoPermission, device + ": permission denied");
        default:
            throw Failure(kExitIoError, device + ": " + std::strerror(error));
        }
    }

} // namespace

std::string devicePathOf(const std::string& device)
{
    if (const auto path = serial::devicePathForPort(device))
        return *path;
    return device;
}

ConfigPort::ConfigPort(std::string device, std::unique_ptr<serial::SerialPort> port)
    : device_(std::move(device)), port_(std::move(port))
{
}

ConfigPort::~ConfigPort() = default;

std::unique_ptr<ConfigPort> ConfigPort::open(const std::string& device)
{
    const std::string path = devicePathOf(device);
    const std::string shown = path == device ? device : device + " (" + path + ")";
    if (path.empty() || path.find('\0') != std::string::npos)
        throw Failure(kExitNoInput, shown + ": no such device");
    int error = 0;
    std::unique_ptr<serial::SerialPort> port = serial::SerialPort::openDevice(path, &error);
    if (!port)
        openFailed(shown, error ? error : EIO);
    if (!configurePort(*port))
        throw Failure(kExitIoError, shown + ": refuses 9600 baud 8N1");
    return std::unique_ptr<ConfigPort>(new ConfigPort(shown, std::move(port)));
}

void ConfigPort::write(std::span<const std::uint8_t> bytes)
{
    const serial::IoResult result = port_->write(bytes, nullptr);
    if (result.failed() || result.count != bytes.size()) {
        std::string reason = result.error ? std::strerror(result.error) : "write timed out";
        const serial::LineStatus status = port_->queryStatus();
        if (status.errors)
            reason += " " + commErrorText(status.errors);
        throw Failure(kExitIoError,
            device_ + ": write failed after " + std::to_string(result.count) + " of "
                + std::to_string(bytes.size()) + " bytes: " + reason);
    }
}

ConfigPort::Received ConfigPort::receive(std::vector<std::uint8_t>& block)
{
    block.clear();
    for (;;) {
        if (stopped_)
            return Received::Stopped;
        const std::uint32_t events = port_->waitEvent(nullptr);
        if (stopped_)
            return Received::Stopped;
        if (!port_->isOpen())
            return Received::Vanished;
        if (!(events & serial::kEvRxChar))
            continue;
        const serial::LineStatus status = port_->queryStatus();
        if (!status.ok)
            return Received::Vanished;
        if (status.errors)
            std::fprintf(stderr, "zuvezuzctl: %s: line error %s\n", device_.c_str(),
                commErrorText(status.errors).c_str());
        const std::uint32_t length = std::min(kBlockBytes, status.inQueue);
        if (length == 0)
            continue;
        block.resize(length);
        const serial::IoResult result = port_->read(block, nullptr);
        block.resize(result.count);
        if (!port_->isOpen() && block.empty())
            return Received::Vanished;
        if (result.failed() && result.error != ECANCELED)
            std::fprintf(stderr, "zuvezuzctl: %s: read failed: %s\n", device_.c_str(),
                std::strerror(result.error));
        if (!block.empty())
            return Received::Data;
    }
}

void ConfigPort::stop()
{
    stopped_ = true;
    port_->cancelWait();
}

} // namespace zuvezuz::ctl
