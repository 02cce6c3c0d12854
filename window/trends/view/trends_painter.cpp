#include "trends/view/trends_painter.h"

#include "trends/core/trend_strokes.h"
#include "trends/core/trend_texts.h"
#include "trends/view/trends_pixel_layer.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QTextLayout>
#include <QTimeZone>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace zuvezuz {

namespace {

    using trends::TimeRange;
    using trends::TrendSummary;

    constexpr std::int64_t kMs = 1000;
    constexpr std::int64_t kS = 1000 * kMs;
    constexpr std::int64_t kMin = 60 * kS;
    constexpr std::int64_t kH = 60 * kMin;
    constexpr std::int64_t kDay = 24 * kH;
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
    const QColor kNoData(232, 232, 232);
    const QColor kNoDataText(120, 120, 120);

    // How each pixel column's samples meet those drawn before them.
    enum ColumnJoin : std::uint8_t {
        kFirst = 0, // nothing drawn before it
        kJoined = 1, // they go on from the last value drawn: a line or a step
        kAfterGap = 2, // the board was silent too long before them
        kApart = 3, // an older block with a gap inside ends beyond its column
    };
    struct GapBreaks {
        std::vector<ColumnJoin> join; // per column; kFirst for empty ones
        std::vector<bool> isolated; // a column joined to nothing on either side
        std::vector<std::pair<int, int>> bands; // [from, to) x of each gap shown
    };

    // Where the lines break. A column after a gap starts afresh; so does one
    // after an older block (kept for the run, drawn where it began) that
    // holds a gap and reaches past its column, since where in it the gap
    // lay is no longer known.
    GapBreaks findBreaks(const TrendLayout& layout, TimeRange range,
        const std::vector<TrendSummary>& columns, const TrendSummary& before)
    {
        GapBreaks breaks;
        breaks.join.assign(columns.size(), kFirst);
        breaks.isolated.assign(columns.size(), false);
        const int left = layout.plotLeft();
        const int columnCount = int(columns.size());
        // The unit drawn last: where it is and whether it ends past its column.
        bool havePrevious = !before.empty();
        int previousX = havePrevious
            ? std::max(int(std::floor(xOfTime(layout, range, before.lastUs))), left - 1)
            : left - 1;
        bool previousApart = havePrevious && before.gapInside && before.lastUs >= range.fromUs;
        int previousColumn = -1;
        for (int c = 0; c < columnCount; ++c) {
            const TrendSummary& column = columns[std::size_t(c)];
            if (column.empty())
                continue;
            const int x = left + c;
            ColumnJoin join = kFirst;
            if (havePrevious)
                join = column.gapBefore ? kAfterGap : previousApart ? kApart : kJoined;
            breaks.join[std::size_t(c)] = join;
            if (join == kAfterGap && x > previousX + 1)
                breaks.bands.emplace_back(std::max(previousX + 1, left), x);
            if (join != kJoined && previousColumn >= 0
                && breaks.join[std::size_t(previousColumn)] != kJoined)
                breaks.isolated[std::size_t(previousColumn)] = true;
            havePrevious = true;
            previousX = x;
            previousApart = column.gapInside
                && column.lastUs
                    >= trends::TrendHistory::columnStart(range.fromUs, range.toUs, columnCount, c + 1);
            previousColumn = c;
        }
        // The newest column drawn is alone when nothing joins it from the left.
        if (previousColumn >= 0 && breaks.join[std::size_t(previousColumn)] != kJoined)
            breaks.isolated[std::size_t(previousColumn)] = true;
        return breaks;
    }

    // The stretches where nothing was heard: a pale band over the plot and
    // the strips, named in the ADC plot where it is wide enough.
    void paintGapBands(QPainter& p, const TrendLayout& layout, int plotBottom, const GapBreaks& breaks)
    {
        if (breaks.bands.empty())
            return;
        const QRect& plot = layout.adc;
        const QString text = QStringLiteral("no data");
        const QFontMetrics metrics(p.font());
        const int textWidth = metrics.horizontalAdvance(text);
        QVarLengthArray<QRect, 32> rects;
        for (const auto& [from, to] : breaks.bands) {
            rects.append(QRect(from, plot.top() + 1, to - from, plot.height() - 2));
            rects.append(QRect(from, layout.inputs.top(), to - from, plotBottom - layout.inputs.top() + 1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kNoData);
        p.drawRects(rects.constData(), int(rects.size()));
        p.setBrush(Qt::NoBrush);
        p.setPen(kNoDataText);
        for (const auto& [from, to] : breaks.bands)
            if (to - from >= textWidth + 8)
                p.drawText(QRect(from, plot.top(), to - from, plot.height()), Qt::AlignCenter, text);
    }

    double yOfCount(const QRect& plot, int count)
    {
        return plot.bottom() - double(count) * double(plot.height() - 1) / 255.0;
    }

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

    TrendAxisTexts::Label axisLabel(QPainter& p, const QString& text)
    {
        TrendAxisTexts::Label label;
        label.width = QFontMetrics(p.font()).horizontalAdvance(text);
        QTextLayout layout(text, p.font(), p.device());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        label.advance = line.horizontalAdvance();
        label.lineHeight = line.ascent() + line.descent();
        label.text = QStaticText(text);
        label.text.setTextFormat(Qt::PlainText);
        return label;
    }

    void paintTimeGrid(QPainter& p, const TrendLayout& layout, TimeRange range, int plotBottom,
        TrendAxisTexts* kept)
    {
        const std::int64_t wanted
            = range.spanUs() * kMinTickSpacing / std::max(layout.plotWidth(), 1);
        const auto found = std::find_if(
            kTickSteps.begin(), kTickSteps.end(), [&](std::int64_t s) { return s >= wanted; });
        const std::int64_t step = found == kTickSteps.end() ? kTickSteps.back() : *found;
        // Ticks fall on whole steps of the local clock.
        const std::int64_t offset
            = std::int64_t(QDateTime::fromMSecsSinceEpoch(range.fromUs / 1000).offsetFromUtc())
            * kS;
        const std::int64_t local = range.fromUs + offset;
        const std::int64_t first = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
        // The grid lies over the plot, the labels under it: first one, then
        // the other. The grid's lines are one-pixel rectangles (filled rows).
        QVarLengthArray<QRect, 64> lines;
        for (std::int64_t tick = first; tick < range.toUs; tick += step) {
            const int x = int(std::lround(xOfTime(layout, range, tick)));
            lines.append(QRect(x, layout.adc.top(), 1, plotBottom - layout.adc.top() + 1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kGrid);
        p.drawRects(lines.constData(), int(lines.size()));
        p.setBrush(Qt::NoBrush);
        p.setPen(kText);
        if (kept) {
            kept->use(step, offset, p.font());
            kept->dropBefore(first);
        }
        const QFontMetrics metrics(p.font());
        for (std::int64_t tick = first; tick < range.toUs; tick += step) {
            const int x = int(std::lround(xOfTime(layout, range, tick)));
            if (!kept) {
                // A picture to keep (PNG, SVG): its text as text, laid out here.
                const QString text = tickText(tick, step);
                const int width = metrics.horizontalAdvance(text);
                p.drawText(QRect(x - width / 2, layout.axis.top(), width + 2, layout.axis.height()),
                    Qt::AlignCenter, text);
                continue;
            }
            const TrendAxisTexts::Label* label = kept->find(tick);
            if (!label)
                label = &kept->keep(tick, axisLabel(p, tickText(tick, step)));
            // Where drawText() above centres the one line in the same box.
            const QRect box(
                x - label->width / 2, layout.axis.top(), label->width + 2, layout.axis.height());
            p.drawStaticText(QPointF(box.x() + (box.width() - label->advance) / 2,
                                 box.y() + (box.height() - label->lineHeight) / 2),
                label->text);
        }
    }

    // The volts on the left of the ADC line, the counts on its right.
    void paintAdcLabels(QPainter& p, const TrendLayout& layout)
    {
        const QRect& plot = layout.adc;
        const QFontMetrics metrics(p.font());
        p.setPen(kText);
        for (int volts = 0; volts <= 4; ++volts) {
            const double y = plot.bottom() - volts / 0.0196 * double(plot.height() - 1) / 255.0;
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

    // The ADC line's frame and a line at each whole volt. Lines across the
    // plot are one-pixel rectangles: a filled span each, where the painter
    // draws a line a pixel at a time. A line at y between rows lies on row
    // floor(y), as the painter puts it.
    void paintAdcGrid(QPainter& p, const TrendLayout& layout)
    {
        const QRect& plot = layout.adc;
        p.setPen(Qt::NoPen);
        p.setBrush(kGrid);
        for (int volts = 0; volts <= 4; ++volts) {
            const double y = plot.bottom() - volts / 0.0196 * double(plot.height() - 1) / 255.0;
            p.drawRect(QRect(plot.left(), int(std::floor(y)), plot.width(), 1));
        }
        p.setBrush(kByteLine);
        const QRect frame[] { QRect(plot.left(), plot.top(), plot.width(), 1),
            QRect(plot.left(), plot.bottom(), plot.width(), 1),
            QRect(plot.left(), plot.top(), 1, plot.height()),
            QRect(plot.right(), plot.top(), 1, plot.height()) };
        p.drawRects(frame, 4);
        p.setBrush(Qt::NoBrush);
    }

    // The row names of a strip.
    void paintStripLabels(
        QPainter& p, const TrendLayout& layout, const QRect& strip, const QString& prefix)
    {
        const QFontMetrics metrics(p.font());
        const int rowHeight = layout.rowHeight;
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
    }

    // The lines between the bytes of a strip.
    void paintStripGrid(QPainter& p, const TrendLayout& layout, const QRect& strip)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(kByteLine);
        for (int byte = 0; byte <= 4; ++byte) {
            const int y = strip.top() + byte * 8 * layout.rowHeight - (byte == 4 ? 1 : 0);
            p.drawRect(QRect(strip.left(), y, strip.width(), 1));
        }
        p.setBrush(Qt::NoBrush);
    }

    // What lies in the plot's columns under the data: no text, only lines.
    void paintPlotGrid(QPainter& p, const TrendLayout& layout, bool outputs)
    {
        paintAdcGrid(p, layout);
        paintStripGrid(p, layout, layout.inputs);
        if (outputs)
            paintStripGrid(p, layout, layout.outputs);
    }

    // The M4 line at one column a pixel: each column is a stroke from its
    // minimum to its maximum, stretched to the last value of the column
    // before, which draws the joining line of two neighbours in the same
    // pixels. Across empty columns the last value holds (a step: what the
    // board said last is what it said until it spoke again); after a gap
    // nothing joins, and a column alone between gaps gets a dot big enough
    // to see. The strokes are filled as few rectangles (trend_strokes.h):
    // filled spans, the cheapest thing a raster painter draws; dense strokes
    // as runs along the rows.
    void paintAdcLine(QPainter& p, const TrendLayout& layout,
        const std::vector<TrendSummary>& columns, const TrendSummary& before, TimeRange range,
        const GapBreaks& breaks, QImage* scratch)
    {
        const QRect& plot = layout.adc;
        std::vector<trends::ColumnStroke> strokes(columns.size());
        QVector<QRect> extras; // the steps' level parts and the dots
        const auto yOf = [&plot](int count) { return int(std::lround(yOfCount(plot, count))); };
        // The last value drawn and its x; before the first column, the
        // sample before the stretch (its x may lie left of the plot).
        int previousX = plot.left() - 1;
        int previousY = 0;
        if (!before.empty()) {
            previousX = std::max(int(std::floor(xOfTime(layout, range, before.lastUs))), plot.left() - 1);
            previousY = yOf(before.adcLast);
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TrendSummary& column = columns[c];
            if (column.empty())
                continue;
            const int x = plot.left() + int(c);
            int top = yOf(column.adcMax);
            int bottom = yOf(column.adcMin);
            if (breaks.join[c] == kJoined) {
                top = std::min(top, previousY);
                bottom = std::max(bottom, previousY);
                if (previousX < x - 1)
                    extras.append(QRect(previousX + 1, previousY, x - previousX - 1, 1));
            }
            if (breaks.isolated[c] && bottom - top < 2)
                extras.append(QRect(x - 1, yOf(column.adcLast) - 1, 3, 3));
            strokes[c] = { top, bottom };
            previousX = x;
            previousY = yOf(column.adcLast);
        }
        const std::vector<trends::PixelRect> runs = trends::strokeRects(plot.left(), strokes);
        QVector<QRect> rects;
        rects.reserve(qsizetype(runs.size() + std::size_t(extras.size())));
        qint64 rows = 0;
        QRect drawn; // what the strokes cover: the layer need be no larger
        for (const trends::PixelRect& run : runs) {
            rects.append(QRect(run.x, run.y, run.width, run.height));
            rows += run.height;
            drawn |= rects.back();
        }
        for (const QRect& extra : extras) {
            // A dot at the plot's edge stays inside it.
            const QRect inside = extra & plot;
            if (inside.isEmpty())
                continue;
            rects.append(inside);
            rows += inside.height();
            drawn |= inside;
        }
        if (scratch && TrendPixelLayer::suits(p) && TrendPixelLayer::pays(rows, drawn)) {
            TrendPixelLayer layer(*scratch, drawn);
            const QRgb pixel = TrendPixelLayer::pixelOf(kAdcLine);
            for (const QRect& rect : rects)
                layer.fill(rect, pixel);
            layer.drawOn(p);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kAdcLine);
            p.drawRects(rects);
        }
        p.setBrush(Qt::NoBrush);
    }

    // One strip of 32 rows. A bit that holds is a line (high: a filled band
    // under it); where it changes, an edge; where it changes in column after
    // column, one dense block instead of an edge per column, so a strip of
    // fast bits costs a few rectangles, not thousands of edges. The level
    // lines are one-row rectangles: a filled span, where a line is drawn a
    // pixel at a time. The columns are walked once for all 32 bits, as masks:
    // only the bits whose picture changes in a column cost anything there.
    void paintBitStrip(QPainter& p, const TrendLayout& layout, const QRect& strip,
        const std::vector<TrendSummary>& columns, const TrendSummary& before, bool outputs,
        const GapBreaks& breaks, int endX, QImage* scratch)
    {
        const int rowHeight = layout.rowHeight;
        const auto bitsOf = [outputs](const TrendSummary& s) -> const trends::BitSpan& {
            return outputs ? s.outputs : s.inputs;
        };
        // The pieces of all rows as they come: a high band, then the level
        // line over it; the edges and dense blocks (all in the line's colour).
        struct Piece {
            QRect rect;
            int bit = 0;
            bool band = false;
        };
        std::vector<Piece> pieces;
        pieces.reserve(4 * columns.size() + 64);
        std::array<qint64, 32> rows {}; // rows of rectangles, as the painter fills them
        std::array<QRect, 32> covered {}; // what each row's pieces cover

        const auto highOf = [&](int bit) { return strip.top() + bit * rowHeight + 1; };
        const auto lowOf = [&](int bit) { return strip.top() + (bit + 1) * rowHeight - 2; };
        bool known = !before.empty();
        std::uint32_t state = known ? bitsOf(before).last : 0;
        std::array<int, 32> holdFrom; // where the state a bit now holds began
        holdFrom.fill(strip.left());
        // The bits in a run of changing columns, and where each run began;
        // every open run reaches to the last column with samples.
        std::uint32_t busy = 0;
        std::array<int, 32> busyFrom {};
        int lastX = -1;

        const auto hold = [&](int bit, int to) {
            const int from = holdFrom[std::size_t(bit)];
            if (!known || to <= from)
                return;
            const int high = highOf(bit);
            const int low = lowOf(bit);
            const auto b = std::size_t(bit);
            if (state & (std::uint32_t(1) << bit)) {
                pieces.push_back({ QRect(from, high, to - from, low - high), bit, true });
                pieces.push_back({ QRect(from, high, to - from, 1), bit, false });
                rows[b] += low - high + 1;
                covered[b] |= QRect(from, high, to - from, low - high + 1);
            } else {
                pieces.push_back({ QRect(from, low, to - from, 1), bit, false });
                rows[b] += 1;
                covered[b] |= pieces.back().rect;
            }
        };
        const auto closeBusy = [&](int bit) {
            const int from = busyFrom[std::size_t(bit)];
            const int high = highOf(bit);
            pieces.push_back(
                { QRect(from, high, lastX - from + 1, lowOf(bit) - high + 1), bit, false });
            rows[std::size_t(bit)] += lowOf(bit) - high + 1;
            covered[std::size_t(bit)] |= pieces.back().rect;
            holdFrom[std::size_t(bit)] = lastX + 1;
        };
        const auto eachBit = [](std::uint32_t bits, auto&& step) {
            for (; bits != 0; bits &= bits - 1)
                step(std::countr_zero(bits));
        };

        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TrendSummary& column = columns[c];
            if (column.empty())
                continue;
            const trends::BitSpan& bits = bitsOf(column);
            const int x = strip.left() + int(c);
            if (known && breaks.join[c] != kJoined) {
                // The rows end at the last column heard and start afresh.
                eachBit(busy, closeBusy);
                busy = 0;
                for (int bit = 0; bit < 32; ++bit)
                    hold(bit, lastX >= 0 ? lastX + 1 : strip.left());
                known = false;
            }
            if (!known) {
                known = true;
                state = bits.first;
                holdFrom.fill(x);
            }
            const std::uint32_t changed = bits.changed | (bits.first ^ state);
            // A run goes on only into the very next column.
            const std::uint32_t goesOn = lastX == x - 1 ? busy & changed : 0;
            eachBit(busy & ~goesOn, closeBusy);
            eachBit(changed & ~goesOn, [&](int bit) {
                hold(bit, x);
                busyFrom[std::size_t(bit)] = x;
            });
            busy = changed;
            state = (state & ~changed) | (bits.last & changed);
            lastX = x;
        }
        eachBit(busy, closeBusy);
        for (int bit = 0; bit < 32; ++bit)
            hold(bit, endX);

        // A row of many thin pieces (a fast bit over a long span) through a
        // layer of its own; the others together, one colour at a time. A
        // piece overlaps only the band under its own level line, so the
        // bands first, then the rest, draw the same.
        const QColor& fill = outputs ? kOutputFill : kHighFill;
        const QColor& line = outputs ? kOutputLine : kBitLine;
        const bool layers = scratch && TrendPixelLayer::suits(p);
        std::array<bool, 32> layered {};
        std::array<std::size_t, 33> rowStart {}; // the pieces in order of row
        for (std::size_t b = 0; b < 32; ++b)
            layered[b] = layers && TrendPixelLayer::pays(rows[b], covered[b]);
        for (const Piece& piece : pieces)
            ++rowStart[std::size_t(piece.bit) + 1];
        for (std::size_t b = 1; b < rowStart.size(); ++b)
            rowStart[b] += rowStart[b - 1];
        std::vector<const Piece*> byRow(pieces.size());
        std::array<std::size_t, 32> next {};
        std::copy(rowStart.begin(), rowStart.end() - 1, next.begin());
        QVector<QRect> paintedBands;
        QVector<QRect> paintedMarks;
        paintedBands.reserve(qsizetype(pieces.size()));
        paintedMarks.reserve(qsizetype(pieces.size()));
        for (const Piece& piece : pieces) {
            if (layered[std::size_t(piece.bit)])
                byRow[next[std::size_t(piece.bit)]++] = &piece;
            else
                (piece.band ? paintedBands : paintedMarks).append(piece.rect);
        }
        const QRgb fillPixel = TrendPixelLayer::pixelOf(fill);
        const QRgb linePixel = TrendPixelLayer::pixelOf(line);
        for (int bit = 0; bit < 32; ++bit) {
            const auto b = std::size_t(bit);
            if (!layered[b])
                continue;
            TrendPixelLayer layer(*scratch, covered[b]);
            for (std::size_t i = rowStart[b]; i < next[b]; ++i)
                layer.fill(byRow[i]->rect, byRow[i]->band ? fillPixel : linePixel);
            layer.drawOn(p);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRects(paintedBands);
        p.setBrush(line);
        p.drawRects(paintedMarks);
        p.setBrush(Qt::NoBrush);
    }

} // namespace

void TrendAxisTexts::use(std::int64_t stepUs, std::int64_t offsetUs, const QFont& font)
{
    if (stepUs == m_stepUs && offsetUs == m_offsetUs && font == m_font)
        return;
    m_labels.clear();
    m_stepUs = stepUs;
    m_offsetUs = offsetUs;
    m_font = font;
}

const TrendAxisTexts::Label* TrendAxisTexts::find(std::int64_t tickUs) const
{
    const auto found = m_labels.find(tickUs);
    return found == m_labels.end() ? nullptr : &found->second;
}

const TrendAxisTexts::Label& TrendAxisTexts::keep(std::int64_t tickUs, Label label)
{
    // Paused views jump about: a few hundred labels at most.
    if (m_labels.size() >= 256)
        m_labels.clear();
    return m_labels.insert_or_assign(tickUs, std::move(label)).first->second;
}

void TrendAxisTexts::dropBefore(std::int64_t fromUs)
{
    m_labels.erase(m_labels.begin(), m_labels.lower_bound(fromUs));
}

TrendLayout TrendLayout::of(QSize size, bool outputs, int textHeight)
{
    TrendLayout layout;
    const int left = kLabelWidth;
    const int width = std::max(size.width() - kLabelWidth - kCountWidth, 1);
    const int axisHeight = textHeight + 6;
    const int gap = 6;
    const int rows = outputs ? 64 : 32;
    // Room above the plot for half a line: the top count label ("255") is
    // centred on the plot's top edge.
    const int top = std::max(4, (textHeight + 1) / 2 + 1);
    const int available = size.height() - axisHeight - 2 * gap - (outputs ? gap : 0) - top;
    // The rows take what the ADC line leaves, between 4 and 14 pixels each.
    layout.rowHeight = std::clamp((available - std::max(available / 4, 60)) / rows, 4, 14);
    const int adcHeight = std::max(available - rows * layout.rowHeight, 40);
    layout.adc = QRect(left, top, width, adcHeight);
    layout.inputs = QRect(left, layout.adc.bottom() + 1 + gap, width, 32 * layout.rowHeight);
    int bottom = layout.inputs.bottom();
    if (outputs) {
        layout.outputs = QRect(left, bottom + 1 + gap, width, 32 * layout.rowHeight);
        bottom = layout.outputs.bottom();
    }
    layout.axis = QRect(left, bottom + 1 + gap / 2, width, axisHeight);
    return layout;
}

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
    // The labels lie left and right of the plot's columns, the lines in them.
    paintAdcLabels(p, layout);
    paintStripLabels(p, layout, layout.inputs, QStringLiteral("In "));
    if (outputs)
        paintStripLabels(p, layout, layout.outputs, QStringLiteral("Out "));
    paintPlotGrid(p, layout, outputs);
}

void paintTrendsPlotBackground(QPainter& p, QSize size, bool outputs, const QFont& font)
{
    const TrendLayout layout = TrendLayout::of(size, outputs, QFontMetrics(font).height());
    p.fillRect(QRect(layout.plotLeft(), 0, layout.plotWidth(), size.height()), kBackground);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintPlotGrid(p, layout, outputs);
}

void paintTrendsData(QPainter& p, QSize size, const TrendPicture& picture)
{
    p.setFont(picture.font);
    p.setRenderHint(QPainter::Antialiasing, false);
    const TrendLayout layout
        = TrendLayout::of(size, picture.outputs, QFontMetrics(picture.font).height());
    const int plotBottom = picture.outputs ? layout.outputs.bottom() : layout.inputs.bottom();
    const trends::TrendHistory* history = picture.history;
    const bool data = history && !history->empty() && picture.range.spanUs() > 0;
    std::vector<TrendSummary> columns;
    TrendSummary before;
    GapBreaks breaks;
    if (data) {
        columns = history->columns(picture.range.fromUs, picture.range.toUs, layout.plotWidth());
        before = history->before(picture.range.fromUs);
        breaks = findBreaks(layout, picture.range, columns, before);
        // Under the time grid: its ticks stay readable across a gap.
        paintGapBands(p, layout, plotBottom, breaks);
    }
    if (picture.range.spanUs() > 0)
        paintTimeGrid(p, layout, picture.range, plotBottom, picture.axisTexts);

    if (!history || history->empty()) {
        p.setPen(kText);
        p.drawText(layout.adc, Qt::AlignCenter, QStringLiteral("No status datagram yet"));
    } else if (data) {
        // Bits hold their state up to the newest sample, or to the right edge.
        int endX = layout.plotLeft() + layout.plotWidth();
        if (history->lastTimeUs() < picture.range.toUs)
            endX = std::min(
                endX, int(std::floor(xOfTime(layout, picture.range, history->lastTimeUs()))) + 1);
        p.setClipRect(QRect(layout.plotLeft(), 0, layout.plotWidth(), size.height()));
        paintAdcLine(p, layout, columns, before, picture.range, breaks, picture.scratch);
        p.setClipping(false);
        paintBitStrip(
            p, layout, layout.inputs, columns, before, false, breaks, endX, picture.scratch);
        if (picture.outputs)
            paintBitStrip(
                p, layout, layout.outputs, columns, before, true, breaks, endX, picture.scratch);
    }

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
