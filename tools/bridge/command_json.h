#pragma once
// A command from the broker: a JSON object with any of "outputs" (four
// numbers), "pwm" and "control", merged into the values last sent to the
// board and checked against the board link's limits before anything is sent.
// Plain code.

#include "board_command.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz::bridge {

// Longer payloads are refused unread.
inline constexpr std::size_t kMaxCommandBytes = 4096;

struct CommandReading {
    std::optional<BoardCommand> command; // set when it may be sent
    std::string refusal; // why not, otherwise
};

// `last` is what the board was sent last (host and port included); fields the
// payload does not give keep its values.
[[nodiscard]] CommandReading readCommandJson(std::string_view payload, const BoardCommand& last);

} // namespace zuvezuz::bridge
