// Any byte stream cut into any blocks: the dump text of the blocks, put
// together, is the text of a plain reference dump of the whole stream, and
// each block announces exactly the marker words whose last letter it holds.
#include "receive_block.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string twoHexDigits(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string referenceDump(const std::vector<std::uint8_t>& stream)
{
    std::string text;
    text.reserve(stream.size() * 8);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        const bool hidden = b == '\r' || b == '\n' || b == '\0' || b == '\t';
        text += hidden ? '%' : char(b);
        text += " 0x" + twoHexDigits(b) + " ";
        const std::size_t count = i + 1;
        if (count % 16 == 0)
            text += "\r\n" + twoHexDigits(unsigned(count / 16)) + " ";
    }
    return text;
}

// Where each completed marker word ends: its letters found one after the
// other, each at the first place after the one before.
std::vector<std::size_t> referenceMarkerEnds(const std::vector<std::uint8_t>& stream)
{
    static constexpr char word[] = "VERSION";
    std::vector<std::size_t> ends;
    auto from = stream.begin();
    for (;;) {
        for (const char letter : std::string_view(word)) {
            from = std::find(from, stream.end(), std::uint8_t(letter));
            if (from == stream.end())
                return ends;
            ++from;
        }
        ends.push_back(std::size_t(from - stream.begin()) - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 32));
    for (std::size_t& cut : cuts)
        cut = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    // Empty blocks are allowed between others, but the stream must move on.
    if (std::all_of(cuts.begin(), cuts.end(), [](std::size_t cut) { return cut == 0; }))
        cuts.clear();
    const std::vector<std::uint8_t> stream = input.ConsumeRemainingBytes<std::uint8_t>();

    const std::vector<std::size_t> markerEnds = referenceMarkerEnds(stream);
    zuvezuz::ReceiveBlockProcessor processor;
    zuvezuz::BlockDisplay display;
    std::string dumped;
    std::size_t at = 0;
    std::size_t nextEnd = 0;
    for (std::size_t k = 0; at < stream.size(); ++k) {
        const std::size_t length
            = cuts.empty() ? stream.size() : std::min(cuts[k % cuts.size()], stream.size() - at);
        // An exact-size copy, so that a read past the block is caught.
        const std::vector<std::uint8_t> block(
            stream.begin() + long(at), stream.begin() + long(at + length));
        processor.process(block, display);
        dumped += display.dumpText;
        // The word ends that fall in this block (the ends are in order).
        long ending = 0;
        for (; nextEnd < markerEnds.size() && markerEnds[nextEnd] < at + length; ++nextEnd)
            ++ending;
        if (display.markerCompletions != ending)
            std::abort();
        at += length;
    }
    if (dumped != referenceDump(stream))
        std::abort();
    return 0;
}
