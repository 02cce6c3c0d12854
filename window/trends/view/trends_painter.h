#pragma once
// Draws one picture of the trends from a board's history: the chart widget,
// "Save image…" and the benchmark all paint through here.

#include "trends/core/trend_history.h"
#include "trends/core/trend_timeline.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStaticText>

#include <QString>

#include <cstdint>
#include <map>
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

// The time axis's labels kept from one paint to the next: following the
// newest, the same ticks come back paint after paint, and each new text asks
// the C library for the local zone (a file check) and is laid out (shaped).
class TrendAxisTexts final {
public:
    struct Label {
        QStaticText text; // laid out once, drawn many times
        int width = 0; // the advance in whole pixels, for the box of the label
        qreal advance = 0;
        qreal lineHeight = 0;
    };
    // The labels kept stay while the step, the zone's offset and the font do.
    void use(std::int64_t stepUs, std::int64_t offsetUs, const QFont& font);
    // Null when the tick was not labelled since use() last changed.
    [[nodiscard]] const Label* find(std::int64_t tickUs) const;
    const Label& keep(std::int64_t tickUs, Label label);
    // Drops the labels left of `fromUs`, which following leaves behind.
    void dropBefore(std::int64_t fromUs);

private:
    std::int64_t m_stepUs = 0;
    std::int64_t m_offsetUs = 0;
    QFont m_font;
    std::map<std::int64_t, Label> m_labels;
};

struct TrendPicture {
    const trends::TrendHistory* history = nullptr; // null: axes only
    trends::TimeRange range;
    bool outputs = false;
    std::optional<int> cursorX;
    std::optional<std::int64_t> markerUs;
    QFont font;
    TrendAxisTexts* axisTexts = nullptr; // null: every label made afresh
    QImage* scratch = nullptr; // kept for layers of thin shapes; null: none
};

void paintTrends(QPainter& painter, QSize size, const TrendPicture& picture);
// The two layers of paintTrends(): what stays while the data moves (axes,
// row names; a view keeps it in a pixmap), and the data over it.
void paintTrendsBackground(QPainter& painter, QSize size, bool outputs, const QFont& font);
// The background's part in the plot's columns (plotLeft() to plotLeft() +
// plotWidth(), all the height): lines only, so a fill and a few lines, less
// to move through memory than copying those pixels from a kept background.
void paintTrendsPlotBackground(QPainter& painter, QSize size, bool outputs, const QFont& font);
void paintTrendsData(QPainter& painter, QSize size, const TrendPicture& picture);

// The x of a time inside the plot (may lie outside it).
[[nodiscard]] double xOfTime(
    const TrendLayout& layout, trends::TimeRange range, std::int64_t timeUs);

} // namespace zuvezuz
