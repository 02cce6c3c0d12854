// A received datagram of any length (0 to 65,507 bytes): the decoder reads
// only what it was given (the rest of an 80-byte datagram reads as zero),
// the texts agree with the record, and the log line stays one line that
// says exactly which bytes came in.
#include "datagram_log.h"
#include "number_text.h"
#include "status_datagram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLargestDatagram = 65507;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads one UTF-8 sequence at `at` and moves past it; -1 when it is malformed.
long nextCodePoint(const std::string& text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at++]);
    int follow = 0;
    long code = lead;
    if (lead >= 0xE0 && lead < 0xF0) {
        follow = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        follow = 1;
        code = lead & 0x1F;
    } else if (lead >= 0x80) {
        return -1;
    }
    for (; follow > 0; --follow) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return -1;
        code = code << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return code;
}

// What the shown character stands for: the byte itself, or the control
// byte behind its visible picture.
long byteShownBy(long code)
{
    if (code >= 0x2401 && code <= 0x241F)
        return code - 0x2400;
    if (code == 0x2421)
        return 0x7F;
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kLargestDatagram)
        return 0;
    // An exact-size copy, so that a read past the end is caught even when
    // the fuzzer hands a larger buffer.
    const std::vector<std::uint8_t> datagram(data, data + size);
    const std::span<const std::uint8_t> received(datagram);
    const auto byteAt = [&](std::size_t i) -> unsigned { return i < size ? datagram[i] : 0u; };

    const zuvezuz::StatusRecord record = zuvezuz::decodeStatusDatagram(received);
    for (std::size_t i = 0; i < 4; ++i) {
        check(record.outputs[i] == byteAt(i));
        check(record.inputs[i] == byteAt(16 + i));
    }
    check(record.adcCount == byteAt(64));
    check(record.plcTime
        == byteAt(68) + 256u * byteAt(69) + 65536u * byteAt(70) + 16777216u * byteAt(71));
    check(record.error1 == byteAt(72) && record.error2 == byteAt(73));
    check(record.control == byteAt(79));

    const zuvezuz::StatusTexts texts = zuvezuz::statusTexts(record);
    check(texts.adcCount == std::to_string(byteAt(64)));
    check(texts.control == std::to_string(byteAt(79)));
    check(texts.volts == zuvezuz::voltsText(record.adcCount));
    const unsigned long t = record.plcTime;
    const unsigned long days = std::stoul(texts.days), hours = std::stoul(texts.hours),
                        minutes = std::stoul(texts.minutes), seconds = std::stoul(texts.seconds);
    check(hours < 24 && minutes < 60 && seconds < 60);
    check(days * 86400 + hours * 3600 + minutes * 60 + seconds == t);

    const std::string line = zuvezuz::datagramLogLine("192.0.2.7", 8000, int(size), received);
    const std::string head = "FromIP:192.0.2.7  :Port:8000  :Bytes:" + std::to_string(size) + "  :";
    check(line.compare(0, head.size(), head) == 0);
    // One line, and nothing in it that a display would take for a control:
    // every byte up to the first zero comes back from the text, in order.
    std::size_t at = head.size();
    std::size_t index = 0;
    while (at < line.size()) {
        const long code = nextCodePoint(line, at);
        check(code >= 0x20 && code != 0x7F);
        check(index < size && datagram[index] != 0);
        check(byteShownBy(code) == datagram[index]);
        ++index;
    }
    check(index == size || datagram[index] == 0);
    return 0;
}
