/*
 * Builds the log line for a status datagram: each byte up to the first zero is mapped to a visible
 * character and appended as UTF-8. Over-long datagrams get a fixed line instead.
 */
#include "datagram_log.h"

#include "control_pictures.h"
#include "number_text.h"
#include "status_datagram.h"

namespace zuvezuz {

namespace {

    // Handles codes up to U+FFFF, in one to three bytes: 0xE9 becomes C3 A9, and U+2401 becomes E2
    // 90 81.
    void appendCodePoint(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // ASCII, or Latin-1 for 0x80..0xFF (Qt's layout breaks no line there).
    char32_t shownAs(std::uint8_t byte) { return withControlPicture(byte); }

} // namespace

std::string datagramText(std::span<const std::uint8_t> received)
{
    std::string text;
    text.reserve(received.size());
    for (const std::uint8_t byte : received) {
        if (byte == 0)
            break;
        appendCodePoint(text, shownAs(byte));
    }
    return text;
}

std::string datagramLogLine(
    std::string_view fromIp, int port, int numberBytes, std::span<const std::uint8_t> received)
{
    std::string line;
    // The labels take 27 of the 40 bytes, leaving 13 for the two numbers; a received byte needs at
    // most three bytes as UTF-8.
    line.reserve(40 + fromIp.size() + 3 * received.size());
    line += "FromIP:";
    line += fromIp;
    line += "  :Port:";
    line += intToText(port);
    line += "  :Bytes:";
    // This is the length passed in, so it also counts bytes after a zero that the text leaves out.
    line += intToText(numberBytes);
    line += "  :";
    line += datagramText(received);
    return line;
}

std::string statusLogLine(std::string_view fromIp, int port, std::span<const std::uint8_t> received)
{
    if (isOverLongStatus(received.size()))
        return std::string(kBufferTooSmallLine);
    return datagramLogLine(fromIp, port, int(received.size()), received);
}

} // namespace zuvezuz
