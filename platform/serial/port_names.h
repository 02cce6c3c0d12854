#pragma once
// Maps the names the operator chooses ("COM1" to "COM4") to device paths.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz::serial {

// How many port choices there are: "COM1".."COM4".
inline constexpr int kPortChoiceCount = 4;

// "COM1".."COM4" give the system's first four serial devices (see
// systemDevicePath), unless the environment variable ZUVEZUZ_COM1..
// ZUVEZUZ_COM4 names another device (a USB adapter, a pseudo-terminal).
// Every other name, "ERROR" among them, names no device.
[[nodiscard]] std::optional<std::string> devicePathForPort(std::string_view portName);

// The system's own device for choice index 0..3 (COM1 is /dev/ttyS0 on
// Linux); each system gives its own in a file of its own.
[[nodiscard]] std::string systemDevicePath(int index);

// Whether a text the operator typed ("Other…") or a remembered one names a
// device the way this system names them: an absolute path on POSIX systems;
// COMn or a name in the device namespace (\\.\COMn) on Windows.
[[nodiscard]] bool isDeviceName(std::string_view text);
// What the window says when a typed text names no device.
[[nodiscard]] std::string_view deviceNameRule();

// The device behind each choice of the window's port choice (index 0..3 for
// COM1..COM4). A device the operator picks in this run wins; then
// ZUVEZUZ_COMn, so a start with the variable overrides the remembered
// device for that run; then the device remembered from an earlier run; then
// the system's device.
class PortDevices final {
public:
    // The device remembered from an earlier run; empty for none.
    void remember(int index, std::string path);
    // The operator's pick in this run; empty goes back to the default device.
    void pick(int index, std::string path);

    // The device the choice opens now; nullopt for an index that is no choice.
    [[nodiscard]] std::optional<std::string> devicePath(int index) const;
    // The same by the choice's name, "COM1".."COM4"; nullopt for any other.
    [[nodiscard]] std::optional<std::string> devicePath(std::string_view portName) const;
    // What the next run should remember: the pick or the remembered device,
    // never a variable's override; empty for the default.
    [[nodiscard]] std::string remembered(int index) const;

private:
    struct Choice {
        std::string path;
        bool picked = false;
    };
    std::array<Choice, kPortChoiceCount> choices_;
};

} // namespace zuvezuz::serial
