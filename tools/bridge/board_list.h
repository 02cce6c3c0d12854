#pragma once
// The boards a bridge is told about: NAME=IP[:PORT] from the command line or
// from a file of such lines, with the names checked so that each one is a
// single, plain level of an MQTT topic. Plain code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvezuz::bridge {

inline constexpr std::uint16_t kDefaultCommandPort = 8000;

// One listed board: its name in the topics, its address (host byte order)
// and the UDP port its commands go to.
struct ListedBoard {
    std::string name;
    std::uint32_t address = 0;
    std::uint16_t commandPort = kDefaultCommandPort;
};

// Why `name` cannot name a board in a topic (empty, longer than 64 bytes,
// a character outside printable ASCII, a space, '/', '+', '#', or the
// bridge's own level "bridge"), or empty when it can.
[[nodiscard]] std::string boardNameProblem(std::string_view name);

// Why `prefix` cannot start the topics ('+', '#', a NUL or control byte,
// empty, or a leading or trailing '/'), or empty when it can.
[[nodiscard]] std::string topicPrefixProblem(std::string_view prefix);

// "NAME=IP" or "NAME=IP:PORT" (dotted IPv4; PORT within the board link's
// port range). The reason when the text is not one.
struct BoardLine {
    std::optional<ListedBoard> listed;
    std::string problem;
};
[[nodiscard]] BoardLine parseBoardLine(std::string_view text);

// The lines of a boards file: one board per line; blank lines and lines
// starting with '#' are skipped, white space around a line is ignored.
// Problems are "LINE: reason".
struct BoardFile {
    std::vector<ListedBoard> boards;
    std::vector<std::string> problems;
};
[[nodiscard]] BoardFile parseBoardFile(std::string_view text);

// The first name or address given twice in `boards`, as a reason, or empty.
[[nodiscard]] std::string duplicateProblem(const std::vector<ListedBoard>& boards);

} // namespace zuvezuz::bridge
