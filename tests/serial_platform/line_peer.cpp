/*
 * Turns each call on the far end of the line into one exchange of text: the public calls build a
 * request, ask() prints it as a PEER line, blocks until an answer line comes on standard input and
 * checks its first word, and the caller reads the words that remain. Bytes travel as hex digits. A
 * request is answered before the next is made, so two threads must not ask at the same time.
 */
#include "line_peer.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

std::vector<std::uint8_t> bytesOf(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    // Two digits make a byte, 0a gives 10; a single digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

std::vector<std::string> LinePeer::ask(const std::string& request, const char* answerWord)
{
    std::printf("PEER %s\n", request.c_str());
    // The peer waits for this line and ask() for its answer, so a line left in the buffer would
    // block both.
    std::fflush(stdout);
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        if (c != '\r')
            line += char(c);
    std::istringstream words(line);
    std::vector<std::string> answer;
    for (std::string word; words >> word;)
        answer.push_back(word);
    // End of input with nothing read counts as an empty answer and throws too.
    if (answer.empty() || answer.front() != answerWord)
        throw std::runtime_error("the peer answered '" + line + "' to '" + request + "'");
    answer.erase(answer.begin());
    return answer;
}

std::string LinePeer::newLine(std::string& otherName)
{
    const std::vector<std::string> names = ask("open", "device");
    otherName = names.size() > 1 ? names[1] : names.at(0);
    return names.at(0);
}

void LinePeer::write(const std::vector<std::uint8_t>& bytes) { ask("write " + hexOf(bytes), "ok"); }

std::vector<std::uint8_t> LinePeer::read(std::size_t n, int timeoutMs)
{
    const std::vector<std::string> data
        = ask("read " + std::to_string(n) + " " + std::to_string(timeoutMs), "data");
    // The answer has no word after data when nothing arrived.
    return data.empty() ? std::vector<std::uint8_t>() : bytesOf(data.front());
}

std::string LinePeer::lineSettings()
{
    std::string text;
    for (const std::string& word : ask("line", "line"))
        text += (text.empty() ? "" : " ") + word;
    return text;
}

void LinePeer::hangUp() { ask("hangup", "ok"); }

void LinePeer::noSerialNames(std::string& missing, std::string& notSerial)
{
    const std::vector<std::string> names = ask("names", "names");
    missing = names.at(0);
    notSerial = names.at(1);
}

std::string LinePeer::listedDevice(std::string& dev, std::string& byId, std::string& sysClassTty)
{
    // "-" stands for an empty folder: the system's own place.
    const std::vector<std::string> answer = ask("devices", "devices");
    auto folder = [](const std::string& word) { return word == "-" ? std::string() : word; };
    dev = folder(answer.at(0));
    byId = folder(answer.at(1));
    sysClassTty = folder(answer.at(2));
    return answer.at(3);
}
