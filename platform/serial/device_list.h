#pragma once
// The serial devices present on this machine, as the port choice's menu
// lists them: the adapters' stable names under /dev/serial/by-id, then the
// plain device nodes that no stable name covers.

#include <filesystem>
#include <string>
#include <vector>

namespace zuvezuz::serial {

// Where the list looks. Tests point these at a fake tree.
struct DeviceFolders {
    std::filesystem::path dev { "/dev" };
    std::filesystem::path byId { "/dev/serial/by-id" };
    std::filesystem::path sysClassTty { "/sys/class/tty" };
};

// One device present.
struct SerialDevice {
    // What is opened and remembered: the by-id link when there is one, so a
    // choice survives the adapter coming back as another ttyUSBn.
    std::string path;
    // The node the link points to (/dev/ttyUSB0); the same as path without a link.
    std::string plainPath;
    // The adapter's manufacturer and product as the kernel reports them;
    // empty when it says nothing (a built-in port, a pseudo-terminal).
    std::string description;

    friend bool operator==(const SerialDevice&, const SerialDevice&) = default;
};

// by-id links first (by name), then ttyUSB*, ttyACM* and ttyS* nodes that no
// link points to, each kind in number order. A ttyS node whose port the
// kernel knows to have no UART (type 0) is left out: most machines have 32
// such nodes and only a few real ports. Links whose device is gone are left
// out. Never throws: a folder that cannot be read lists nothing.
[[nodiscard]] std::vector<SerialDevice> listSerialDevices(const DeviceFolders& folders = {});

} // namespace zuvezuz::serial
