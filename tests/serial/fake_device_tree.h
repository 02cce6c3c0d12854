#pragma once
// A fake /dev, /dev/serial/by-id and /sys/class/tty in a temporary folder,
// laid out as udev and the kernel lay out the real ones: device nodes are
// symlinks to pseudo-terminals, by-id links point at them as "../../ttyUSB0",
// and a tty's sysfs "device" leads into a USB device folder with its
// manufacturer and product texts.

#include "device_list.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class FakeDeviceTree {
public:
    FakeDeviceTree()
    {
        std::error_code error;
        for (const char* folder : { "dev/serial/by-id", "sys/class/tty", "sys/devices" })
            std::filesystem::create_directories(root() / folder, error);
    }

    [[nodiscard]] bool ok() const { return dir_.isValid(); }
    [[nodiscard]] std::filesystem::path root() const { return dir_.path().toStdString(); }
    [[nodiscard]] zuvezuz::serial::DeviceFolders folders() const
    {
        return { root() / "dev", root() / "dev/serial/by-id", root() / "sys/class/tty" };
    }
    // The path of a node or link in the fake tree, as the list gives it.
    [[nodiscard]] std::string node(const std::string& name) const
    {
        return (root() / "dev" / name).string();
    }
    [[nodiscard]] std::string byId(const std::string& name) const
    {
        return (root() / "dev/serial/by-id" / name).string();
    }

    // dev/<name>, standing for the device at `target` (a pseudo-terminal).
    bool addNode(const std::string& name, const std::string& target) const
    {
        return link(target, root() / "dev" / name);
    }
    // dev/serial/by-id/<name> -> ../../<node>, as udev makes it.
    bool addById(const std::string& name, const std::string& nodeName) const
    {
        return link("../../" + nodeName, root() / "dev/serial/by-id" / name);
    }
    // The USB adapter behind tty <name>: a ttyUSB's sysfs device is the
    // converter's port under the interface, a ttyACM's the interface itself.
    bool describeUsb(const std::string& name, const std::string& usbDevice,
        const std::string& manufacturer, const std::string& product,
        const std::string& interfaceText = {}) const
    {
        const std::filesystem::path device = root() / "sys/devices/usb1" / usbDevice;
        const std::filesystem::path interface = device / (usbDevice + ":1.0");
        const bool acm = name.starts_with("ttyACM");
        const std::filesystem::path port = acm ? interface : interface / name;
        std::error_code error;
        std::filesystem::create_directories(port, error);
        std::filesystem::create_directories(root() / "sys/class/tty" / name, error);
        if (!manufacturer.empty())
            write(device / "manufacturer", manufacturer);
        write(device / "product", product);
        if (!interfaceText.empty())
            write(interface / "interface", interfaceText);
        return link(std::filesystem::relative(port, root() / "sys/class/tty" / name),
            root() / "sys/class/tty" / name / "device");
    }
    // The kernel's port type of a ttyS (0: no UART behind the node).
    void setPortType(const std::string& name, const std::string& type) const
    {
        std::error_code error;
        std::filesystem::create_directories(root() / "sys/class/tty" / name, error);
        write(root() / "sys/class/tty" / name / "type", type);
    }
    bool remove(const std::string& path) const
    {
        std::error_code error;
        return std::filesystem::remove(path, error);
    }

private:
    static bool link(const std::filesystem::path& target, const std::filesystem::path& at)
    {
        std::error_code error;
        std::filesystem::remove(at, error);
        std::filesystem::create_symlink(target, at, error);
        return !error;
    }
    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream(file) << text << '\n';
    }

    QTemporaryDir dir_;
};
