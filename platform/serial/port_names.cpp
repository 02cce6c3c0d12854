#include "port_names.h"

#include <array>
#include <cstdlib>

namespace zuvezuz::serial {

namespace {

    struct PortEntry {
        std::string_view name;
        const char* environmentVariable;
        const char* defaultPath;
    };

    constexpr std::array<PortEntry, 4> kPorts { {
        { "COM1", "ZUVEZUZ_COM1", "/dev/ttyS0" },
        { "COM2", "ZUVEZUZ_COM2", "/dev/ttyS1" },
        { "COM3", "ZUVEZUZ_COM3", "/dev/ttyS2" },
        { "COM4", "ZUVEZUZ_COM4", "/dev/ttyS3" },
    } };

} // namespace

std::optional<std::string> devicePathForPort(std::string_view portName)
{
    for (const PortEntry& entry : kPorts) {
        if (entry.name != portName)
            continue;
        // An empty variable counts as unset, so "ZUVEZUZ_COM1=" restores the default.
        const char* overridePath = std::getenv(entry.environmentVariable);
        if (overridePath && *overridePath)
            return std::string(overridePath);
        return std::string(entry.defaultPath);
    }
    return std::nullopt;
}

} // namespace zuvezuz::serial
