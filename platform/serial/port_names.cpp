/*
 * Turns a port choice, given by name or index, into the device path to open. devicePathForPort
 * knows just the environment and the system's default, while PortDevices puts the operator's pick
 * and a remembered path around them. Both work from kPorts and read the environment afresh on each
 * lookup.
 */
#include "port_names.h"

#include <cstdlib>

namespace zuvezuz::serial {

namespace {

    struct PortEntry {
        std::string_view name;
        const char* environmentVariable;
    };

    // A row's position is the choice's index, which also selects the entry in choices_ and the
    // argument of systemDevicePath, so the rows must stay in this order.
    constexpr std::array<PortEntry, kPortChoiceCount> kPorts { {
        { "COM1", "ZUVEZUZ_COM1" },
        { "COM2", "ZUVEZUZ_COM2" },
        { "COM3", "ZUVEZUZ_COM3" },
        { "COM4", "ZUVEZUZ_COM4" },
    } };

    // The variable's device, when it names one. An empty variable counts as
    // unset, so "ZUVEZUZ_COM1=" restores the default.
    const char* overrideOf(const PortEntry& entry)
    {
        const char* overridePath = std::getenv(entry.environmentVariable);
        return overridePath && *overridePath ? overridePath : nullptr;
    }

    bool isChoice(int index) { return index >= 0 && index < kPortChoiceCount; }

} // namespace

std::optional<std::string> devicePathForPort(std::string_view portName)
{
    for (int index = 0; index < kPortChoiceCount; ++index) {
        const PortEntry& entry = kPorts[std::size_t(index)];
        if (entry.name != portName)
            continue;
        if (const char* overridePath = overrideOf(entry))
            return std::string(overridePath);
        return systemDevicePath(index);
    }
    return std::nullopt;
}

void PortDevices::remember(int index, std::string path)
{
    // A pick already made in this run stays, even an empty one.
    if (isChoice(index) && !choices_[std::size_t(index)].picked)
        choices_[std::size_t(index)].path = std::move(path);
}

void PortDevices::pick(int index, std::string path)
{
    // An empty pick still sets picked, which makes devicePath skip the variable: with
    // ZUVEZUZ_COM1=/dev/ttyUSB0, pick(0, "") leads to systemDevicePath(0), not to the USB adapter.
    if (isChoice(index))
        choices_[std::size_t(index)] = { std::move(path), true };
}

std::optional<std::string> PortDevices::devicePath(int index) const
{
    if (!isChoice(index))
        return std::nullopt;
    const Choice& choice = choices_[std::size_t(index)];
    const PortEntry& entry = kPorts[std::size_t(index)];
    if (!choice.picked)
        if (const char* overridePath = overrideOf(entry))
            return std::string(overridePath);
    return choice.path.empty() ? systemDevicePath(index) : choice.path;
}

std::optional<std::string> PortDevices::devicePath(std::string_view portName) const
{
    for (std::size_t index = 0; index < kPorts.size(); ++index)
        if (kPorts[index].name == portName)
            return devicePath(int(index));
    return std::nullopt;
}

std::string PortDevices::remembered(int index) const
{
    return isChoice(index) ? choices_[std::size_t(index)].path : std::string();
}

} // namespace zuvezuz::serial
