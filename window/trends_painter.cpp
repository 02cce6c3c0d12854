/*
 * Turns a board's recorded history into a picture: the ADC line on top, one or two strips of 32
 * bit rows under it, the time axis at the bottom. TrendLayout::of() divides the space, and both
 * layers call it with the same size, outputs flag and text height, which is what makes them line
 * up. The background paints what does not depend on time; the data layer asks the history for one
 * summary per pixel column and for the last sample before the stretch, and draws line and bits
 * from these alone. The background fills the whole picture, so it has to come first.
 */
#include "trends_painter.h"

#include "trend_texts.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QTimeZone>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>

namespace zuvezuz {

namespace {

    using trends::TimeRange;
    using trends::TrendSummary;

    // Times here are in microseconds, so a millisecond is 1000 units.
    constexpr std::int64_t kMs = 1000;
    constexpr std::int64_t kS = 1000 * kMs;
    constexpr std::int64_t kMin = 60 * kS;
    constexpr std::int64_t kH = 60 * kMin;
    constexpr std::int64_t kDay = 24 * kH;
    // Must stay in ascending order: paintTimeGrid() takes the first step that is long enough.
    constexpr std::array kTickSteps { kMs, 2 * kMs, 5 * kMs, 10 * kMs, 20 * kMs, 50 * kMs,
        100 * kMs, 200 * kMs, 500 * kMs, kS, 2 * kS, 5 * kS, 10 * kS, 15 * kS, 30 * kS, kMin,
        2 * kMin, 5 * kMin, 10 * kMin, 15 * kMin, 30 * kMin, kH, 2 * kH, 3 * kH, 6 * kH, 12 * kH,
        kDay, 2 * kDay, 7 * kDay, 14 * kDay, 28 * kDay, 91 * kDay, 364 * kDay };
    constexpr int kMinTickSpacing = 110; // pixels between time labels

    const QColor kBackground(255, 255, 255);
    const QColor kGrid(226, 226, 226);
    const QColor kByteLine(180, 180, 180);
    const QColor kText(40, 40, 40);
    const QColor kAdcLine(20, 80, 200);
    const QColor kHighFill(200, 235, 200);
    const QColor kBitLine(20, 120, 40);
    const QColor kOutputFill(250, 225, 190);
    const QColor kOutputLine(190, 100, 20);
    const QColor kCursor(200, 30, 30);

    // Count 0 lies on the plot's bottom pixel and 255 on its top one, hence height - 1. With the
    // top at 4 and a height of 256, count 255 gives 259 - 255 = 4.
    double yOfCount(const QRect& plot, int count)
    {
        return plot.bottom() - double(count) * double(plot.height() - 1) / 255.0;
    }

    // The step chooses the format, so a label shows no finer unit than the ticks need: 5-minute
    // steps give hours and minutes, steps of a day or more the date.
    QString tickText(std::int64_t timeUs, std::int64_t step)
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeUs / 1000);
        if (step < kS)
            return at.toString(QStringLiteral("HH:mm:ss.zzz"));
        if (step < kMin)
            return at.toString(QStringLiteral("HH:mm:ss"));
        if (step < kDay)
            return at.toString(QStringLiteral("HH:mm"));
        return at.toString(QStringLiteral("d MMM"));
    }

    void paintTimeGrid(QPainter& p, const TrendLayout& layout, TimeRange range, int plotBottom)
    {
        // The time that kMinTickSpacing pixels cover. A span of 60 s on 1000 pixels gives 6.6 s,
        // so the step becomes 10 s and labels stand about 167 pixels apart.
        const std::int64_t wanted
            = range.spanUs() * kMinTickSpacing / std::max(layout.plotWidth(), 1);
        const auto found = std::find_if(
            kTickSteps.begin(), kTickSteps.end(), [&](std::int64_t s) { return s >= wanted; });
        // For a stretch too long for the table the largest step serves, and labels come closer
        // together.
        const std::int64_t step = found == kTickSteps.end() ? kTickSteps.back() : *found;
        // Ticks fall on whole steps of the local clock.
        const std::int64_t offset
            = std::int64_t(QDateTime::fromMSecsSinceEpoch(range.fromUs / 1000).offsetFromUtc())
            * kS;
        // Rounding is done in local time and then taken back. At an offset of +5:30, hour steps
        // counted in UTC would be labelled 05:30, 06:30 and so on.
        std::int64_t local = range.fromUs + offset;
        // Rounds up to the first tick not before the range: 12.3 s with a 5 s step gives 2 + 1
        // steps, 15 s. Division truncates toward zero, so a negative time is already rounded up
        // and its remainder adds nothing.
        std::int64_t tick = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
        const QFontMetrics metrics(p.font());
        for (; tick < range.toUs; tick += step) {
            const int x = int(std::lround(xOfTime(layout, range, tick)));
            p.setPen(kGrid);
            p.drawLine(x, layout.adc.top(), x, plotBottom);
            p.setPen(kText);
            const QString text = tickText(tick, step);
            const int width = metrics.horizontalAdvance(text);
            p.drawText(QRect(x - width / 2, layout.axis.top(), width + 2, layout.axis.height()),
                Qt::AlignCenter, text);
        }
    }

    void paintAdcAxes(QPainter& p, const TrendLayout& layout)
    {
        const QRect& plot = layout.adc;
        const QFontMetrics metrics(p.font());
        for (int volts = 0; volts <= 4; ++volts) {
            // Dividing by 0.0196 turns volts into counts: 4 V is about 204.1. 5 V would be about
            // 255.1, just above the plot, so the loop ends at 4.
            const double y = plot.bottom() - volts / 0.0196 * double(plot.height() - 1) / 255.0;
            p.setPen(kGrid);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p.setPen(kText);
            p.drawText(QRectF(0, y - metrics.height() / 2.0, TrendLayout::kLabelWidth - 6,
                           metrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 V").arg(volts));
        }
        for (int count : { 0, 64, 128, 192, 255 }) {
            const double y = yOfCount(plot, count);
            p.drawText(QRectF(plot.right() + 6, y - metrics.height() / 2.0,
                           TrendLayout::kCountWidth - 6, metrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        }
    }

    // The M4 line at one column a pixel: each column is a stroke from its
    // minimum to its maximum, stretched to the last value of the column
    // before, which draws the joining line of two neighbours in the same
    // pixels. Strokes are one-pixel rectangles: filled spans, the cheapest
    // thing a raster painter draws.
    void paintAdcLine(QPainter& p, const TrendLayout& layout,
        const std::vector<TrendSummary>& columns, const TrendSummary& before, TimeRange range)
    {
        const QRect& plot = layout.adc;
        QVector<QRect> strokes;
        QVector<QLineF> joins;
        strokes.reserve(qsizetype(columns.size()));
        const auto yOf = [&plot](int count) { return int(std::lround(yOfCount(plot, count))); };
        // The last value drawn and its x; before the first column, the
        // sample before the stretch (its x may lie left of the plot).
        std::optional<QPointF> previous;
        // The x is held at one pixel left of the plot at the least, so a sample from long before
        // still counts as the neighbour of the first column and stretches its stroke.
        if (!before.empty())
            previous = QPointF(std::max(xOfTime(layout, range, before.lastUs), plot.left() - 1.0),
                yOfCount(plot, before.adcLast));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TrendSummary& column = columns[c];
            if (column.empty())
                continue;
            const int x = plot.left() + int(c);
            // y grows downward, so the largest count gives the top of the stroke.
            int top = yOf(column.adcMax);
            int bottom = yOf(column.adcMin);
            // Neighbouring columns are joined by stretching the stroke: if the last one ended at y
            // 50 and this one covers 60 to 70, the stroke runs from 50 to 70. Across empty columns
            // a slanted line joins last value to first instead.
            if (previous && previous->x() >= x - 1) {
                top = std::min(top, int(previous->y()));
                bottom = std::max(bottom, int(previous->y()));
            } else if (previous) {
                joins.append(QLineF(*previous, QPointF(x, yOfCount(plot, column.adcFirst))));
            }
            strokes.append(QRect(x, top, 1, bottom - top + 1));
            previous = QPointF(x, yOf(column.adcLast));
        }
        // Without a pen drawRects() fills just the rectangle; an outline would make each stroke
        // wider than its column.
        p.setPen(Qt::NoPen);
        p.setBrush(kAdcLine);
        p.drawRects(strokes);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAdcLine, 1));
        p.drawLines(joins);
    }

    // One strip of 32 rows. A bit that holds is a line (high: a filled band
    // under it); where it changes, an edge; where it changes in column after
    // column, one dense block instead of an edge per column, so a strip of
    // fast bits costs a few rectangles, not thousands of edges.
    void paintBitStrip(QPainter& p, const TrendLayout& layout, const QRect& strip,
        const std::vector<TrendSummary>& columns, const TrendSummary& before, bool outputs,
        int endX)
    {
        const int rowHeight = layout.rowHeight;
        const auto bitsOf = [outputs](const TrendSummary& s) -> const trends::BitSpan& {
            return outputs ? s.outputs : s.inputs;
        };
        QVector<QRect> highBands;
        QVector<QRect> changes;
        QVector<QLine> levels;

        for (int bit = 0; bit < 32; ++bit) {
            // One pixel stays free above and below: a row of 8 pixels starting at 100 has its high
            // line at 101 and its low line at 106. At the smallest row height, 4, the two are
            // still one pixel apart.
            const int high = strip.top() + bit * rowHeight + 1;
            const int low = strip.top() + (bit + 1) * rowHeight - 2;
            const std::uint32_t mask = std::uint32_t(1) << bit;
            // With no earlier sample the state is unknown, and nothing is drawn for the bit until
            // its first column with data.
            bool known = !before.empty();
            bool state = known && (bitsOf(before).last & mask);
            int holdFrom = strip.left(); // where the state now held began
            int busyFrom = -1; // the run of changing columns, while one is open
            int busyTo = -1;
            // Draws the held state from holdFrom up to, but not including, `to`. It reads the
            // current `state`, so it must run before a change overwrites that.
            const auto hold = [&](int to) {
                if (!known || to <= holdFrom)
                    return;
                if (state) {
                    highBands.append(QRect(holdFrom, high, to - holdFrom, low - high));
                    levels.append(QLine(holdFrom, high, to - 1, high));
                } else {
                    levels.append(QLine(holdFrom, low, to - 1, low));
                }
            };
            // Ends the open run as one block and lets the next hold begin right after it; does
            // nothing when no run is open.
            const auto closeBusy = [&] {
                if (busyFrom < 0)
                    return;
                changes.append(QRect(busyFrom, high, busyTo - busyFrom + 1, low - high + 1));
                holdFrom = busyTo + 1;
                busyFrom = -1;
            };
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const TrendSummary& column = columns[c];
                if (column.empty())
                    continue;
                const trends::BitSpan& bits = bitsOf(column);
                const int x = strip.left() + int(c);
                if (!known) {
                    known = true;
                    state = bits.first & mask;
                    holdFrom = x;
                }
                // A bit may also flip between two columns: low at the end of one, high all through
                // the next. The column's own `changed` misses that, so its first value is compared
                // with the state held.
                const bool changed = (bits.changed & mask) || (bool(bits.first & mask) != state);
                if (changed) {
                    // Empty columns also break a run. With changes at x 10, 11 and 13 and nothing
                    // at 12, the block 10 to 11 is closed, the state held is drawn at 12, and a
                    // new run starts at 13.
                    if (busyFrom < 0 || busyTo != x - 1) {
                        closeBusy();
                        hold(x);
                        busyFrom = x;
                    }
                    busyTo = x;
                    // The state after the run is the column's last value, whatever happened inside
                    // it.
                    state = bits.last & mask;
                } else if (busyFrom >= 0) {
                    closeBusy();
                }
            }
            // The run is closed first, as this moves holdFrom past it; the last hold then fills
            // what remains up to endX.
            closeBusy();
            hold(endX);
        }
        // The rectangles of all rows go out in one call per colour, bands first so that the blocks
        // and level lines lie over them.
        p.setPen(Qt::NoPen);
        p.setBrush(outputs ? kOutputFill : kHighFill);
        p.drawRects(highBands);
        p.setBrush(outputs ? kOutputLine : kBitLine);
        p.drawRects(changes);
        p.setBrush(Qt::NoBrush);
        p.setPen(outputs ? kOutputLine : kBitLine);
        p.drawLines(levels);
    }

    // The row names and the lines between the bytes of a strip.
    void paintStripFrame(
        QPainter& p, const TrendLayout& layout, const QRect& strip, const QString& prefix)
    {
        const QFontMetrics metrics(p.font());
        const int rowHeight = layout.rowHeight;
        // Rows too low for the text get a name only at bits 0, 8, 16 and 24, whose text may then
        // hang over the unnamed rows below.
        const bool everyRowNamed = rowHeight >= metrics.height() - 2;
        p.setPen(kText);
        for (int bit = 0; bit < 32; ++bit) {
            if (!everyRowNamed && bit % 8 != 0)
                continue;
            const int top = strip.top() + bit * rowHeight;
            p.drawText(
                QRect(0, top, TrendLayout::kLabelWidth - 6, std::max(rowHeight, metrics.height())),
                Qt::AlignRight | Qt::AlignTop,
                prefix + QString::fromStdString(trends::bitName(bit)));
        }
        p.setPen(kByteLine);
        for (int byte = 0; byte <= 4; ++byte) {
            // The fifth line moves up one pixel to stay on the strip's last row of pixels.
            const int y = strip.top() + byte * 8 * rowHeight - (byte == 4 ? 1 : 0);
            p.drawLine(strip.left(), y, strip.right(), y);
        }
    }

} // namespace

TrendLayout TrendLayout::of(QSize size, bool outputs, int textHeight)
{
    TrendLayout layout;
    const int left = kLabelWidth;
    // At least 1, so that a very narrow picture still has a column.
    const int width = std::max(size.width() - kLabelWidth - kCountWidth, 1);
    const int axisHeight = textHeight + 6;
    const int gap = 6;
    const int rows = outputs ? 64 : 32;
    // What is left for the ADC plot and the rows after the axis, the gaps and the 4 pixel margin
    // at the top. Height 600, text 16, no outputs: 600 - 22 - 12 - 4 = 562. A quarter (140) is set
    // aside for the ADC, 422 / 32 gives rows of 13, and the ADC gets 562 - 416 = 146.
    const int available = size.height() - axisHeight - 2 * gap - (outputs ? gap : 0) - 4;
    // The rows take what the ADC line leaves, between 4 and 14 pixels each.
    layout.rowHeight = std::clamp((available - std::max(available / 4, 60)) / rows, 4, 14);
    // Takes the remainder of the division as well. In a very low picture the minimums win, and the
    // parts reach past its bottom.
    const int adcHeight = std::max(available - rows * layout.rowHeight, 40);
    layout.adc = QRect(left, 4, width, adcHeight);
    layout.inputs = QRect(left, layout.adc.bottom() + 1 + gap, width, 32 * layout.rowHeight);
    int bottom = layout.inputs.bottom();
    if (outputs) {
        layout.outputs = QRect(left, bottom + 1 + gap, width, 32 * layout.rowHeight);
        bottom = layout.outputs.bottom();
    }
    layout.axis = QRect(left, bottom + 1 + gap / 2, width, axisHeight);
    return layout;
}

// The start of the range maps to the plot's left edge, its end to one pixel past the last column:
// 5 s into 10 s, at left 64 and width 800, is 464. An empty range divides by 1 instead of 0.
double xOfTime(const TrendLayout& layout, TimeRange range, std::int64_t timeUs)
{
    return layout.plotLeft()
        + double(timeUs - range.fromUs) * layout.plotWidth()
        / double(std::max<std::int64_t>(range.spanUs(), 1));
}

void paintTrendsBackground(QPainter& p, QSize size, bool outputs, const QFont& font)
{
    p.setFont(font);
    const TrendLayout layout = TrendLayout::of(size, outputs, QFontMetrics(font).height());
    p.fillRect(QRect(QPoint(0, 0), size), kBackground);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintAdcAxes(p, layout);
    p.setPen(kByteLine);
    // A one-pixel outline reaches one pixel beyond the rectangle on the right and below, so it is
    // shrunk to stay inside the plot.
    p.drawRect(layout.adc.adjusted(0, 0, -1, -1));
    paintStripFrame(p, layout, layout.inputs, QStringLiteral("In "));
    if (outputs)
        paintStripFrame(p, layout, layout.outputs, QStringLiteral("Out "));
}

void paintTrendsData(QPainter& p, QSize size, const TrendPicture& picture)
{
    p.setFont(picture.font);
    p.setRenderHint(QPainter::Antialiasing, false);
    const TrendLayout layout
        = TrendLayout::of(size, picture.outputs, QFontMetrics(picture.font).height());
    const int plotBottom = picture.outputs ? layout.outputs.bottom() : layout.inputs.bottom();
    if (picture.range.spanUs() > 0)
        paintTimeGrid(p, layout, picture.range, plotBottom);

    const trends::TrendHistory* history = picture.history;
    if (!history || history->empty()) {
        p.setPen(kText);
        p.drawText(layout.adc, Qt::AlignCenter, QStringLiteral("No status datagram yet"));
    } else if (picture.range.spanUs() > 0) {
        // One summary per pixel of width: the index of a column is its x offset in the plot, and
        // the paint functions rely on this.
        const auto columns
            = history->columns(picture.range.fromUs, picture.range.toUs, layout.plotWidth());
        const TrendSummary before = history->before(picture.range.fromUs);
        // Bits hold their state up to the newest sample, or to the right edge.
        int endX = layout.plotLeft() + layout.plotWidth();
        // endX is exclusive: a newest sample at x 300.7 gives 301, so its own pixel is still
        // drawn. If it lies before the stretch, endX is not right of the strip's left edge and
        // hold() draws nothing.
        if (history->lastTimeUs() < picture.range.toUs)
            endX = std::min(
                endX, int(std::floor(xOfTime(layout, picture.range, history->lastTimeUs()))) + 1);
        // A joining line may start one pixel left of the plot; the clip cuts that off.
        p.setClipRect(QRect(layout.plotLeft(), 0, layout.plotWidth(), size.height()));
        paintAdcLine(p, layout, columns, before, picture.range);
        p.setClipping(false);
        paintBitStrip(p, layout, layout.inputs, columns, before, false, endX);
        if (picture.outputs)
            paintBitStrip(p, layout, layout.outputs, columns, before, true, endX);
    }

    // The marker is a time, so it moves with the range and is left out when outside the plot; the
    // cursor is a pixel column and is drawn where given.
    if (picture.markerUs) {
        const double x = xOfTime(layout, picture.range, *picture.markerUs);
        if (x >= layout.plotLeft() && x < layout.plotLeft() + layout.plotWidth()) {
            p.setPen(QPen(kCursor, 1, Qt::DashLine));
            p.drawLine(QPointF(x, layout.adc.top()), QPointF(x, plotBottom));
        }
    }
    if (picture.cursorX) {
        p.setPen(QPen(kCursor, 1));
        p.drawLine(*picture.cursorX, layout.adc.top(), *picture.cursorX, plotBottom);
    }
}

void paintTrends(QPainter& p, QSize size, const TrendPicture& picture)
{
    paintTrendsBackground(p, size, picture.outputs, picture.font);
    paintTrendsData(p, size, picture);
}

} // namespace zuvezuz
