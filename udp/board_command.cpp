/*
 * Checks a command's values against the window's limits, words the refusal of a bad one, and hands
 * a command to the datagram encoder. The message function reuses the range check, so both agree on
 * which value is the first bad one.
 */
#include "board_command.h"

#include "number_text.h"

namespace zuvezuz {

namespace {

    constexpr bool within(int value, int low, int high) { return value >= low && value <= high; }

} // namespace

std::string_view outOfRangeValue(const BoardCommand& command)
{
    if (!within(command.port, CommandLimits::portMin, CommandLimits::portMax))
        return "port";
    static constexpr std::string_view outputNames[]
        = { "output 1", "output 2", "output 3", "output 4" };
    for (std::size_t i = 0; i < command.outputs.size(); ++i)
        if (!within(command.outputs[i], 0, CommandLimits::byteMax))
            return outputNames[i];
    if (!within(command.pwm, 0, CommandLimits::byteMax))
        return "pwm";
    if (!within(command.control, 0, CommandLimits::controlMax))
        return "control";
    return {};
}

std::string valueOutOfRangeMessage(const BoardCommand& command, const CommandValueTexts& given,
    const std::function<std::string(std::string_view)>& labelOf)
{
    // A copy with a valid port: a bad port would otherwise be found first and hide a bad output,
    // PWM or control value.
    BoardCommand values = command;
    values.port = CommandLimits::portMin;
    const std::string_view value = outOfRangeValue(values);
    if (value.empty())
        return {};
    std::string_view text;
    int max = CommandLimits::byteMax;
    if (value == "pwm") {
        text = given.pwm;
    } else if (value == "control") {
        text = given.control;
        max = CommandLimits::controlMax;
    } else {
        // Only the output names are left here, and their last digit gives the index: "output 3"
        // ends in '3', and '3' - '1' is 2.
        text = given.outputs[std::size_t(value.back() - '1')];
    }
    return labelOf(value) + ": " + std::string(text) + " is out of range 0.." + intToText(max);
}

CommandDatagram encodeBoardCommand(const BoardCommand& command)
{
    CommandPositions positions;
    positions.outputs = command.outputs;
    positions.pwm = command.pwm;
    positions.control = command.control;
    return encodeCommandDatagram(positions);
}

} // namespace zuvezuz
