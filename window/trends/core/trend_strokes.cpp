#include "trends/core/trend_strokes.h"

#include <algorithm>
#include <climits>

namespace zuvezuz::trends {

namespace {

    // Where a run of a row begins or ends: its row and its column.
    struct RowMark {
        int row = 0;
        int x = 0;
    };

    // The rows of `stroke` that `other` lacks: at most two stretches.
    template <typename Add> void rowsWithout(ColumnStroke stroke, ColumnStroke other, Add add)
    {
        if (stroke.empty())
            return;
        if (other.empty() || other.bottom < stroke.top || other.top > stroke.bottom) {
            add(stroke.top, stroke.bottom);
            return;
        }
        if (stroke.top < other.top)
            add(stroke.top, other.top - 1);
        if (stroke.bottom > other.bottom)
            add(other.bottom + 1, stroke.bottom);
    }

    // The marks in order of row, in order of column within a row (the order
    // they were made in): a counting sort, as rows are few.
    std::vector<int> columnsByRow(
        const std::vector<RowMark>& marks, int firstRow, int rows, std::vector<int>& rowStart)
    {
        rowStart.assign(std::size_t(rows) + 1, 0);
        for (const RowMark& mark : marks)
            ++rowStart[std::size_t(mark.row - firstRow) + 1];
        for (std::size_t r = 1; r < rowStart.size(); ++r)
            rowStart[r] += rowStart[r - 1];
        std::vector<int> next(rowStart.begin(), rowStart.end() - 1);
        std::vector<int> columns(marks.size());
        for (const RowMark& mark : marks)
            columns[std::size_t(next[std::size_t(mark.row - firstRow)]++)] = mark.x;
        return columns;
    }

} // namespace

std::vector<PixelRect> strokeRects(int firstX, std::span<const ColumnStroke> strokes)
{
    int firstRow = INT_MAX;
    int lastRow = INT_MIN;
    std::size_t drawn = 0;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const ColumnStroke& stroke = strokes[i];
        if (stroke.empty())
            continue;
        ++drawn;
        firstRow = std::min(firstRow, stroke.top);
        lastRow = std::max(lastRow, stroke.bottom);
        rowsWithout(stroke, i > 0 ? strokes[i - 1] : ColumnStroke {},
            [&runs](int from, int to) { runs += std::size_t(to - from + 1); });
    }
    std::vector<PixelRect> rects;
    if (drawn == 0)
        return rects;
    if (runs > drawn) {
        rects.reserve(drawn);
        for (std::size_t i = 0; i < strokes.size(); ++i)
            if (!strokes[i].empty())
                rects.push_back(
                    { firstX + int(i), strokes[i].top, 1, strokes[i].bottom - strokes[i].top + 1 });
        return rects;
    }

    // A run of a row begins in a column whose stroke holds the row while the
    // column before does not, and ends where the column after does not.
    std::vector<RowMark> begins;
    std::vector<RowMark> ends;
    begins.reserve(runs);
    ends.reserve(runs);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const int x = firstX + int(i);
        const ColumnStroke before = i > 0 ? strokes[i - 1] : ColumnStroke {};
        const ColumnStroke after = i + 1 < strokes.size() ? strokes[i + 1] : ColumnStroke {};
        rowsWithout(strokes[i], before, [&](int from, int to) {
            for (int row = from; row <= to; ++row)
                begins.push_back({ row, x });
        });
        rowsWithout(strokes[i], after, [&](int from, int to) {
            for (int row = from; row <= to; ++row)
                ends.push_back({ row, x });
        });
    }
    const int rows = lastRow - firstRow + 1;
    std::vector<int> rowStart;
    std::vector<int> endStart;
    const std::vector<int> beginXs = columnsByRow(begins, firstRow, rows, rowStart);
    const std::vector<int> endXs = columnsByRow(ends, firstRow, rows, endStart);

    // Rectangles still growing downwards: the runs of the row above, in
    // order of column. A run alike in this row makes its rectangle a row
    // taller; the others are done.
    std::vector<std::size_t> open;
    std::vector<std::size_t> stillOpen;
    for (int r = 0; r < rows; ++r) {
        const int y = firstRow + r;
        std::size_t o = 0;
        stillOpen.clear();
        for (int k = rowStart[std::size_t(r)]; k < rowStart[std::size_t(r) + 1]; ++k) {
            const int from = beginXs[std::size_t(k)];
            const int width = endXs[std::size_t(k)] - from + 1;
            while (o < open.size() && rects[open[o]].x < from)
                ++o;
            if (o < open.size() && rects[open[o]].x == from && rects[open[o]].width == width) {
                ++rects[open[o]].height;
                stillOpen.push_back(open[o]);
                ++o;
            } else {
                stillOpen.push_back(rects.size());
                rects.push_back({ from, y, width, 1 });
            }
        }
        open.swap(stillOpen);
    }
    return rects;
}

} // namespace zuvezuz::trends
