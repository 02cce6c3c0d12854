#include "dump_format.h"

namespace zuvezuz {

namespace {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
}

DumpCell FormatDumpCell(std::uint8_t b)
{
    const bool masked = b == 0x0D || b == 0x0A || b == 0x00 || b == 0x09;
    return { masked ? '%' : static_cast<char>(b), ' ', '0', 'x', kHexDigits[b >> 4],
        kHexDigits[b & 0x0F], ' ' };
}

void DumpFormatter::appendCell(std::uint8_t b, std::string& out)
{
    const DumpCell cell = FormatDumpCell(b);
    out.append(cell.data(), cell.size());
    if (++CellsInLine > kCellsPerDumpLine - 1) {
        ++DumpLineNo;
        CellsInLine = 0;
        const unsigned number = static_cast<unsigned>(DumpLineNo) & 0xFFu;
        const char lineBreak[]
            = { '\r', '\n', kHexDigits[number >> 4], kHexDigits[number & 0x0F], ' ' };
        out.append(lineBreak, sizeof lineBreak);
    }
}

} // namespace zuvezuz
