// A command from the broker, any bytes: the reader never fails to answer,
// every command it lets through is inside the board link's limits and reads
// back the same when written out again, and every refusal is one line of
// printable text (it is published as the reason).
#include "command_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string written(const zuvezuz::BoardCommand& command)
{
    std::string out = "{\"outputs\":[";
    for (std::size_t i = 0; i < 4; ++i)
        out += (i ? "," : "") + std::to_string(command.outputs[i]);
    return out + "],\"pwm\":" + std::to_string(command.pwm)
        + ",\"control\":" + std::to_string(command.control) + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    zuvezuz::BoardCommand last { "192.0.2.7", 8000, { 1, 2, 3, 4 }, 5, 6 };
    const zuvezuz::bridge::CommandReading reading = zuvezuz::bridge::readCommandJson(payload, last);
    if (reading.command) {
        if (!reading.refusal.empty() || !zuvezuz::outOfRangeValue(*reading.command).empty())
            std::abort();
        if (reading.command->host != last.host || reading.command->port != last.port)
            std::abort();
        const auto again = zuvezuz::bridge::readCommandJson(written(*reading.command), last);
        if (!again.command || again.command->outputs != reading.command->outputs
            || again.command->pwm != reading.command->pwm
            || again.command->control != reading.command->control)
            std::abort();
        return 0;
    }
    if (reading.refusal.empty())
        std::abort();
    for (const char c : reading.refusal)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    return 0;
}
