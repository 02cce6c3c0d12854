#pragma once
// Draws one picture of the trends from a board's history: the chart widget,
// "Save image…" and the benchmark all paint through here.

#include "trend_history.h"
#include "trend_timeline.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

class QPainter;

namespace zuvezuz {

// Where each part of the picture goes.
struct TrendLayout {
    static constexpr int kLabelWidth = 64; // "In 3.7", the volt ticks
    static constexpr int kCountWidth = 36; // the count ticks on the right
    QRect adc; // the ADC line
    QRect inputs; // 32 rows
    QRect outputs; // 32 rows, or empty
    QRect axis; // the time labels
    int rowHeight = 8;

    [[nodiscard]] static TrendLayout of(QSize size, bool outputs, int textHeight);
    [[nodiscard]] int plotLeft() const { return adc.left(); }
    [[nodiscard]] int plotWidth() const { return adc.width(); }
};

struct TrendPicture {
    const trends::TrendHistory* history = nullptr; // null: axes only
    trends::TimeRange range;
    bool outputs = false;
    std::optional<int> cursorX;
    std::optional<std::int64_t> markerUs;
    QFont font;
};

void paintTrends(QPainter& painter, QSize size, const TrendPicture& picture);
// The two layers of paintTrends(): what stays while the data moves (axes,
// row names; a view keeps it in a pixmap), and the data over it.
void paintTrendsBackground(QPainter& painter, QSize size, bool outputs, const QFont& font);
void paintTrendsData(QPainter& painter, QSize size, const TrendPicture& picture);

// The x of a time inside the plot (may lie outside it).
[[nodiscard]] double xOfTime(
    const TrendLayout& layout, trends::TimeRange range, std::int64_t timeUs);

} // namespace zuvezuz
