#pragma once
// The running hex dump of received serial bytes: one 7-character cell per
// byte, 16 cells to a line, each new line numbered with two hex digits.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zuvezuz {

inline constexpr std::size_t kDumpCellSize = 7;
inline constexpr int kCellsPerDumpLine = 16;
using DumpCell = std::array<char, kDumpCellSize>;

// The byte as one raw character (a '%' for CR, LF, NUL and TAB, which would
// break or cut the line), " 0x", two upper-case hex digits and a space.
[[nodiscard]] DumpCell FormatDumpCell(std::uint8_t b);

// Appends cells and line breaks; the numbering lives as long as the object.
class DumpFormatter {
public:
    // Appends the byte's cell, then CR LF, the line number's low 8 bits in
    // hex and a space after every 16th cell.
    void appendCell(std::uint8_t b, std::string& out);
    // The same for a whole block, written straight into out's storage.
    void appendCells(std::span<const std::uint8_t> bytes, std::string& out);

    [[nodiscard]] int cellsInLine() const { return CellsInLine; }
    [[nodiscard]] int dumpLineNo() const { return DumpLineNo; }

private:
    int CellsInLine = 0;
    int DumpLineNo = 0;
};

} // namespace zuvezuz
