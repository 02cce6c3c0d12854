#include "receive_block.h"

namespace zuvezuz {

void ReceiveBlockProcessor::process(std::span<const std::uint8_t> block, BlockDisplay& out)
{
    out.dumpText.clear();
    out.markerCompletions = 0;
    // The whole block is dumped before the marker pass, so an announcement
    // never shows ahead of the bytes that caused it.
    dump_.appendCells(block, out.dumpText);
    for (std::uint8_t b : block)
        if (marker_.MarkerStep(b))
            ++out.markerCompletions;
}

} // namespace zuvezuz
