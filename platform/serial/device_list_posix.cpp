// The list from the device nodes, udev's by-id links and sysfs.
#include "device_list.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

namespace zuvezuz::serial {

namespace {

    namespace fs = std::filesystem;

    // The first line of a small sysfs attribute, without its line end; empty
    // when it cannot be read.
    std::string readAttribute(const fs::path& file)
    {
        std::ifstream in(file);
        std::string line;
        if (!in || !std::getline(in, line))
            return {};
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        return line;
    }

    // What the kernel says about the adapter behind tty `name`. A ttyUSB's
    // device is the converter's port under the USB interface, a ttyACM's the
    // interface itself; the USB device with its product text sits above.
    std::string describe(const fs::path& sysClassTty, const std::string& name)
    {
        std::error_code error;
        fs::path node = fs::canonical(sysClassTty / name / "device", error);
        if (error)
            return {};
        std::string interfaceText;
        for (int level = 0; level < 3 && node.has_relative_path(); ++level) {
            if (interfaceText.empty())
                interfaceText = readAttribute(node / "interface");
            const std::string product = readAttribute(node / "product");
            if (!product.empty()) {
                const std::string manufacturer = readAttribute(node / "manufacturer");
                std::string text = manufacturer.empty() || product.starts_with(manufacturer)
                    ? product
                    : manufacturer + " " + product;
                if (!interfaceText.empty() && interfaceText != product)
                    text += " (" + interfaceText + ")";
                return text;
            }
            node = node.parent_path();
        }
        return {};
    }

    std::vector<fs::directory_entry> entriesOf(const fs::path& folder)
    {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            entries.push_back(*it);
        return entries;
    }

    // The number after `prefix` in a node's name ("ttyUSB12" gives 12), or
    // -1 when the rest is not all digits.
    int numberAfter(std::string_view name, std::string_view prefix)
    {
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            return -1;
        const std::string_view digits = name.substr(prefix.size());
        int number = -1;
        const auto [end, error]
            = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size())
            return -1;
        return number;
    }

    bool isPresent(const fs::path& path)
    {
        std::error_code error;
        return fs::exists(path, error);
    }

    // The system's own folders where none is given.
    DeviceFolders withDefaults(DeviceFolders folders)
    {
        if (folders.dev.empty())
            folders.dev = "/dev";
        if (folders.byId.empty())
            folders.byId = "/dev/serial/by-id";
        if (folders.sysClassTty.empty())
            folders.sysClassTty = "/sys/class/tty";
        return folders;
    }

} // namespace

std::vector<SerialDevice> listSerialDevices(const DeviceFolders& given)
{
    const DeviceFolders folders = withDefaults(given);
    std::vector<SerialDevice> devices;
    std::set<std::string> linked;

    std::vector<fs::directory_entry> links = entriesOf(folders.byId);
    std::sort(links.begin(), links.end(),
        [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& link : links) {
        std::error_code error;
        const fs::path target = fs::read_symlink(link.path(), error);
        if (error || !isPresent(link.path()))
            continue;
        // One step only: the node the link names, not whatever that node may
        // in turn point to.
        const fs::path plain = (target.is_absolute() ? target : link.path().parent_path() / target)
                                   .lexically_normal();
        devices.push_back({ link.path().lexically_normal().string(), plain.string(),
            describe(folders.sysClassTty, plain.filename().string()) });
        linked.insert(plain.string());
    }

    const std::vector<fs::directory_entry> nodes = entriesOf(folders.dev);
    for (const std::string_view prefix : { "ttyUSB", "ttyACM", "ttyS" }) {
        std::vector<std::pair<int, fs::path>> numbered;
        for (const fs::directory_entry& node : nodes)
            if (const int number = numberAfter(node.path().filename().string(), prefix);
                number >= 0)
                numbered.emplace_back(number, node.path().lexically_normal());
        std::sort(numbered.begin(), numbered.end());
        for (const auto& [number, path] : numbered) {
            const std::string name = path.filename().string();
            if (linked.contains(path.string()) || !isPresent(path))
                continue;
            if (prefix == "ttyS" && readAttribute(folders.sysClassTty / name / "type") == "0")
                continue;
            devices.push_back(
                { path.string(), path.string(), describe(folders.sysClassTty, name) });
        }
    }
    return devices;
}

} // namespace zuvezuz::serial
