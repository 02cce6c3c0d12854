#pragma once
// The ADC line's pixels as few rectangles. The line is one vertical stroke a
// pixel column; a tall stroke filled as it stands writes one pixel in each of
// its rows, and rows lie far apart in memory. Where the strokes overlap their
// neighbours (dense samples over a long span), the same pixels cut into runs
// along the rows (runs alike in neighbouring rows joined into one rectangle)
// are filled a row at a time: a few hundred rectangles instead of a pixel a
// row in every column. Where they do not (a steep line at a short span), a
// rectangle a column stays the fewer. Plain code: no Qt.

#include <span>
#include <vector>

namespace zuvezuz::trends {

// The rows top..bottom (inclusive) of one column; top > bottom: nothing.
struct ColumnStroke {
    int top = 0;
    int bottom = -1;
    [[nodiscard]] bool empty() const { return top > bottom; }
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Exactly the pixels of strokes[i] at column firstX + i, each pixel in one
// rectangle only: runs along the rows when they are no more than the
// strokes, else a rectangle a stroke.
[[nodiscard]] std::vector<PixelRect> strokeRects(int firstX, std::span<const ColumnStroke> strokes);

} // namespace zuvezuz::trends
