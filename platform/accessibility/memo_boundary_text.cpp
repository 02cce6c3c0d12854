/*
 * Answers which line holds an offset, for two views of the same stored log: its logical lines and
 * the rows they wrap into. Both turn the offset into a line and column, then subtract the column
 * from the clamped offset to get the line's start.
 */
#include "memo_boundary_text.h"

#include <algorithm>

namespace zuvezuz {

TextLine MemoBoundaryText::lineAt(qsizetype offset) const
{
    const MemoPosition p = m_text.positionAtOffset(offset);
    TextLine line;
    line.start = std::clamp<qsizetype>(offset, 0, m_text.characterCount()) - p.column;
    line.length = m_text.lineLength(p.line);
    line.last = p.line + 1 >= m_text.lineCount();
    line.index = p.line;
    return line;
}

// With row starts 0, 80 and 160, column 80 gives k = 1: firstColumn is 80 and length 80.
TextLine MemoRowText::lineAt(qsizetype offset) const
{
    const MemoPosition p = m_text.positionAtOffset(offset);
    const qsizetype lineStart
        = std::clamp<qsizetype>(offset, 0, m_text.characterCount()) - p.column;
    const qsizetype length = m_text.lineLength(p.line);
    const std::vector<qsizetype> starts = m_text.rowStarts(p.line);
    std::size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= p.column)
        ++k;
    const bool lastRow = k + 1 == starts.size();
    TextLine row;
    row.index = p.line;
    // Needs at least one entry from rowStarts, even for an empty line.
    row.firstColumn = starts[k];
    row.start = lineStart + starts[k];
    row.length = (lastRow ? length : starts[k + 1]) - starts[k];
    // A wrapped row has no break after it: the next row follows at once.
    row.last = lastRow ? p.line + 1 >= m_text.lineCount() : true;
    return row;
}

} // namespace zuvezuz
