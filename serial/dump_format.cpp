/*
 * Renders bytes as fixed-width text cells with a numbered break after every 16th. The block and
 * single-byte methods advance the same two counters and write the same text, so calls to either
 * can be mixed and a line can run on from one call to the next.
 */
#include "dump_format.h"

#include "number_text.h"

#include <algorithm>
#include <cstring>

namespace zuvezuz {

namespace {
    constexpr std::size_t kLineBreakSize = 5; // CR LF, two digits, a space
} // namespace

DumpCell FormatDumpCell(std::uint8_t b)
{
    const bool masked = b == 0x0D || b == 0x0A || b == 0x00 || b == 0x09;
    // 0x41 becomes "A 0x41 " and 0x0A becomes "% 0x0A ", so a masked byte still shows its value.
    return { masked ? '%' : static_cast<char>(b), ' ', '0', 'x', kHexDigits[b >> 4],
        kHexDigits[b & 0x0F], ' ' };
}

void DumpFormatter::appendCells(std::span<const std::uint8_t> bytes, std::string& out)
{
    // Every cell padded to 8 bytes, so each is one fixed-size copy.
    static const std::array<std::array<char, 8>, 256> cells = [] {
        std::array<std::array<char, 8>, 256> table {};
        for (int b = 0; b < 256; ++b) {
            const DumpCell cell = FormatDumpCell(std::uint8_t(b));
            std::copy(cell.begin(), cell.end(), table[b].begin());
        }
        return table;
    }();

    // The extra break allows for a line already part full: with 15 cells standing, 17 bytes break
    // twice, after the 1st and the 17th.
    const std::size_t start = out.size();
    // Room for every cell and break, and the eighth byte of the last copy.
    out.resize(start + bytes.size() * kDumpCellSize
        + (bytes.size() / kCellsPerDumpLine + 1) * kLineBreakSize + 1);
    char* at = out.data() + start;
    for (std::uint8_t b : bytes) {
        // Writes 8 bytes but advances 7; the next cell or break overwrites the spare one, or the
        // final resize cuts it.
        std::memcpy(at, cells[b].data(), 8);
        at += kDumpCellSize;
        if (++CellsInLine > kCellsPerDumpLine - 1) {
            ++DumpLineNo;
            CellsInLine = 0;
            const unsigned number = static_cast<unsigned>(DumpLineNo) & 0xFFu;
            *at++ = '\r';
            *at++ = '\n';
            *at++ = kHexDigits[number >> 4];
            *at++ = kHexDigits[number & 0x0F];
            *at++ = ' ';
        }
    }
    out.resize(std::size_t(at - out.data()));
}

void DumpFormatter::appendCell(std::uint8_t b, std::string& out)
{
    const DumpCell cell = FormatDumpCell(b);
    out.append(cell.data(), cell.size());
    if (++CellsInLine > kCellsPerDumpLine - 1) {
        ++DumpLineNo;
        CellsInLine = 0;
        // The 256th break shows 00 while DumpLineNo itself counts on.
        const unsigned number = static_cast<unsigned>(DumpLineNo) & 0xFFu;
        const char lineBreak[]
            = { '\r', '\n', kHexDigits[number >> 4], kHexDigits[number & 0x0F], ' ' };
        out.append(lineBreak, sizeof lineBreak);
    }
}

} // namespace zuvezuz
