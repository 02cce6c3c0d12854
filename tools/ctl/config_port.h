#pragma once
// The tool's side of the board's serial configuration port, on the window's
// own plain parts: the same open (exclusive, 9600 8N1, DTR raised), the same
// block write and the same receive monitor thread, whose sink hands the
// received blocks to the tool's thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TReceiveThrd;

namespace zuvezuz::serial {
class SerialPort;
}

namespace zuvezuz::ctl {

// "COM1".."COM4" through the window's mapping (and its ZUVEZUZ_COMn
// overrides); anything else is taken as a path.
[[nodiscard]] std::string devicePathOf(const std::string& device);

class ConfigPort {
public:
    // Exit 66 when the device does not exist or is no serial device, 69 when
    // another program holds it, 77 when it may not be opened, 74 when it
    // refuses the line settings. Every message names the device.
    static std::unique_ptr<ConfigPort> open(const std::string& device);
    ~ConfigPort();

    [[nodiscard]] const std::string& device() const { return device_; }

    // Writes the whole block; exit 74 when it fails or ends short.
    void write(std::span<const std::uint8_t> bytes);

    enum class Received { Data, Stopped, Vanished };
    // Blocks until bytes arrive (the blocks the monitor read since the last
    // call), stop() is called or the device goes away (hung up, unplugged).
    // Line errors the monitor finds go to standard error.
    Received receive(std::vector<std::uint8_t>& block);
    // Ends receive() now or, if none is running, the next one. Any thread.
    void stop();

    class Inbox;

private:
    ConfigPort(std::string device, std::unique_ptr<serial::SerialPort> port);

    std::string device_;
    std::shared_ptr<serial::SerialPort> port_;
    std::unique_ptr<Inbox> inbox_;
    // Last, so that it is stopped and joined before what it uses goes.
    std::unique_ptr<TReceiveThrd> monitor_;
};

} // namespace zuvezuz::ctl
