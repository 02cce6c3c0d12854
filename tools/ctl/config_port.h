#pragma once
// The tool's side of the board's serial configuration port: open it as the
// window does (exclusive, 9600 8N1, DTR raised), write a frame, and hand out
// received blocks. The only file that knows how the tool reaches the serial
// line, so that moving to the shared configuration port later changes
// nothing else.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
    // Blocks until bytes arrive (at most 256, the monitor's block), stop() is
    // called or the device goes away (hung up, unplugged).
    Received receive(std::vector<std::uint8_t>& block);
    // Ends receive() now or, if none is running, the next one. Any thread.
    void stop();

private:
    ConfigPort(std::string device, std::unique_ptr<serial::SerialPort> port);

    std::string device_;
    std::unique_ptr<serial::SerialPort> port_;
    std::atomic<bool> stopped_ { false };
};

} // namespace zuvezuz::ctl
