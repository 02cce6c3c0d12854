#pragma once
// The serial devices present on this machine, as the port choice's menu
// lists them: the adapters' stable names, then the plain device nodes that
// no stable name covers. Each system lists them in a file of its own.

#include <filesystem>
#include <string>
#include <vector>

namespace zuvezuz::serial {

// Where the list looks, so tests can point it at a fake tree: the folder of
// device nodes, the folder of the adapters' stable links to them, and the
// folder where the kernel describes each node. An empty path is the
// system's own place (on Linux /dev, /dev/serial/by-id and /sys/class/tty);
// a system whose list comes from elsewhere reads none of them.
struct DeviceFolders {
    std::filesystem::path dev;
    std::filesystem::path byId;
    std::filesystem::path sysClassTty;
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
