/*
 * Turns text into checked boards for the bridge, and says in words why a text is refused.
 * parseBoardFile() cuts the text into lines and hands each one that is neither blank nor a comment
 * to parseBoardLine(), which checks name, port and address in that order. Duplicates are not
 * looked for while parsing; duplicateProblem() does that on a finished list. An empty reason means
 * there is no problem.
 */
#include "board_list.h"

#include "board_command.h"
#include "ipv4_text.h"
#include "number_text.h"

#include <set>

namespace zuvezuz::bridge {

namespace {

    constexpr std::size_t kMaxNameBytes = 64;

    std::string_view trimmed(std::string_view text)
    {
        // '\r' is included so that files with Windows line ends parse alike.
        const std::size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            return {};
        const std::size_t last = text.find_last_not_of(" \t\r");
        return text.substr(first, last - first + 1);
    }

    bool isDottedQuad(std::string_view text)
    {
        // Only the a.b.c.d form: a board address is written out in full, so
        // that "10.1" is refused instead of read as 10.0.0.1.
        int dots = 0;
        // Checks only digits and the number of dots; empty parts and values such as 999 get
        // through to parseDottedIPv4().
        for (const char c : text) {
            if (c == '.')
                ++dots;
            else if (c < '0' || c > '9')
                return false;
        }
        return dots == 3;
    }

} // namespace

std::string boardNameProblem(std::string_view name)
{
    if (name.empty())
        return "a board needs a name";
    // Comes before the character check, so the messages below quote at most 64 bytes.
    if (name.size() > kMaxNameBytes)
        return "the board name '" + std::string(name.substr(0, kMaxNameBytes))
            + "...' is longer than 64 characters";
    for (const char c : name) {
        // Bytes from 0x80 up are refused whether char is signed (below ' ') or unsigned (above
        // '~').
        if (c <= ' ' || c > '~')
            return "the board name '" + std::string(name)
                + "' may hold only printable ASCII characters without spaces";
        // '/' would split the name into two topic levels; '+' and '#' are MQTT wildcards.
        if (c == '/' || c == '+' || c == '#')
            return "the board name '" + std::string(name) + "' may not hold '/', '+' or '#'";
    }
    if (name == "bridge")
        return "the board name 'bridge' is the bridge's own topic";
    return {};
}

std::string topicPrefixProblem(std::string_view prefix)
{
    if (prefix.empty())
        return "the topic prefix is empty";
    for (const char c : prefix) {
        if (c == '+' || c == '#')
            return "the topic prefix may not hold '+' or '#'";
        // The cast keeps UTF-8 bytes allowed in a prefix: as signed chars they would be negative
        // and look like control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "the topic prefix may not hold control characters";
    }
    if (prefix.front() == '/' || prefix.back() == '/')
        return "the topic prefix may not start or end with '/'";
    return {};
}

BoardLine parseBoardLine(std::string_view text)
{
    BoardLine line;
    text = trimmed(text);
    // Splits at the first '='; a second one lands in the address part and is refused there.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        line.problem = "'" + std::string(text) + "' is not NAME=IP[:PORT]";
        return line;
    }
    ListedBoard listed;
    listed.name = std::string(trimmed(text.substr(0, equals)));
    if (line.problem = boardNameProblem(listed.name); !line.problem.empty())
        return line;
    std::string_view where = trimmed(text.substr(equals + 1));
    const std::size_t colon = where.find(':');
    if (colon != std::string_view::npos) {
        const std::string portText(where.substr(colon + 1));
        std::int32_t port = 0;
        if (portText.empty() || portText.front() == ' ' || !tryTextToInt(portText, port)
            || port < CommandLimits::portMin || port > CommandLimits::portMax) {
            line.problem = "board " + listed.name + ": port '" + portText + "' is out of range "
                + intToText(CommandLimits::portMin) + ".." + intToText(CommandLimits::portMax);
            return line;
        }
        listed.commandPort = static_cast<std::uint16_t>(port);
        where = where.substr(0, colon);
    }
    const std::optional<std::uint32_t> address
        = isDottedQuad(where) ? parseDottedIPv4(where) : std::nullopt;
    if (!address || *address == 0) {
        line.problem = "board " + listed.name + ": '" + std::string(where)
            + "' is not an IPv4 address a.b.c.d";
        return line;
    }
    listed.address = *address;
    line.listed = std::move(listed);
    return line;
}

BoardFile parseBoardFile(std::string_view text)
{
    BoardFile file;
    std::size_t start = 0;
    // Blank and comment lines are counted too, so the number matches what an editor shows. A bad
    // line is noted and the rest still parsed, giving all problems in one pass.
    for (int number = 1;; ++number) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line
            = trimmed(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!line.empty() && line.front() != '#') {
            BoardLine parsed = parseBoardLine(line);
            if (parsed.listed)
                file.boards.push_back(std::move(*parsed.listed));
            else
                file.problems.push_back(intToText(number) + ": " + parsed.problem);
        }
        // Tested after the line is handled, so a last line without a newline still counts.
        if (end == std::string_view::npos)
            return file;
        start = end + 1;
    }
}

// Ports are not compared: one address with two different ports is still a duplicate. Names
// differing only in case are distinct, as MQTT topics are.
std::string duplicateProblem(const std::vector<ListedBoard>& boards)
{
    std::set<std::string> names;
    std::set<std::uint32_t> addresses;
    for (const ListedBoard& board : boards) {
        if (!names.insert(board.name).second)
            return "the board name " + board.name + " is given twice";
        if (!addresses.insert(board.address).second)
            return "the address " + formatIPv4(board.address) + " is given to two boards";
    }
    return {};
}

} // namespace zuvezuz::bridge
