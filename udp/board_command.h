#pragma once
// What one command to the board is made of, and the limits the window's
// controls keep its values in. Plain code.

#include "command_datagram.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace zuvezuz {

struct BoardCommand {
    std::string host; // dotted IPv4 (inet_aton rules) or a host name
    int port = 8000;
    std::array<int, 4> outputs {};
    int pwm = 0;
    int control = 0;
};

// The window's limits: the up-downs' ranges and the port field's.
struct CommandLimits {
    static constexpr int byteMax = 255; // outputs and PWM
    static constexpr int controlMax = 100;
    static constexpr int portMin = 1;
    static constexpr int portMax = 8000;
};

// The name of the first value outside the window's limits ("port",
// "output 1" .. "output 4", "pwm", "control"), or empty when all are in.
[[nodiscard]] std::string_view outOfRangeValue(const BoardCommand& command);

// The outputs, PWM and control values of a command as they were given (an
// option's text, a JSON number as written), so that a refusal quotes them.
struct CommandValueTexts {
    std::array<std::string, 4> outputs { "0", "0", "0", "0" };
    std::string pwm = "0";
    std::string control = "0";
};

// The refusal of the first of the outputs, PWM and control values outside
// the window's limits: "<label>: <text> is out of range 0..<max>", with the
// text as given and the label `labelOf` makes of the value's name ("output 1"
// .. "output 4", "pwm", "control"); empty when all are in range. The port is
// left to the caller, which reads it apart from the values.
[[nodiscard]] std::string valueOutOfRangeMessage(const BoardCommand& command,
    const CommandValueTexts& given, const std::function<std::string(std::string_view)>& labelOf);

[[nodiscard]] CommandDatagram encodeBoardCommand(const BoardCommand& command);

} // namespace zuvezuz
