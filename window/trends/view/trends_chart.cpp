/*
 * Draws one board's history in a widget and turns mouse, wheel and keys into changes of the time
 * window. Gestures go through the timeline with the range now shown, then viewMoved() repaints and
 * signals. New samples take a slower path: samplesArrived() asks for one frame at a time through
 * requestFrame(), and until showFrame() clears that request, later samples ask for nothing.
 * paintEvent() draws fresh data over a cached background and notes the newest time it saw, from
 * which samplesArrived() judges whether another paint would show anything new.
 */
#include "trends/view/trends_chart.h"

#include "trends/view/trends_painter.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zuvezuz {

namespace {
    // A press that moves less than this is a click (the marker), not a drag.
    constexpr int kDragThreshold = 4;
    // One notch of the wheel zooms in or out by this factor.
    constexpr double kZoomPerNotch = 0.8;
} // namespace

TrendsChart::TrendsChart(const trends::TrendBoards& boards, QWidget* parent)
    : QWidget(parent), m_boards(boards)
{
    // Qt no longer clears the widget before a paint, so paintEvent() has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 300);
    setAccessibleName(tr("Trends chart"));
}

const trends::TrendHistory* TrendsChart::history() const
{
    return m_board ? m_boards.history(m_board) : nullptr;
}

void TrendsChart::setBoard(std::uint32_t address)
{
    if (address == m_board)
        return;
    m_board = address;
    viewMoved();
}

void TrendsChart::setOutputsShown(bool shown)
{
    if (shown == m_outputsShown)
        return;
    m_outputsShown = shown;
    // A null pixmap differs in size from the widget, which makes the next paintEvent() draw the
    // background again.
    m_background = QPixmap();
    update();
}

void TrendsChart::samplesArrived()
{
    const trends::TrendHistory* drawn = history();
    if (!drawn || m_frameAsked)
        return;
    if (!m_timeline.following()) {
        // A paused stretch changes only while the newest samples fall in it.
        if (drawn->lastTimeUs() >= shownRange().toUs)
            return;
        askFrame();
        return;
    }
    // Less than a pixel's time since the last paint shows nowhere but in the
    // newest column: it waits for the next pixel, or for the catch-up timer.
    const trends::TimeRange shown = shownRange();
    const std::int64_t pixelUs = shown.spanUs() / std::max(plotRight() - plotLeft(), 1);
    // Negative when the last paint showed another board with a later newest sample; that asks for
    // a frame at once.
    const std::int64_t advanced = drawn->lastTimeUs() - m_paintedNewestUs;
    if (advanced >= 0 && advanced < pixelUs) {
        // A running timer is left alone, or steady samples would push it back again and again.
        // With 100,000 microseconds a pixel and 40,000 gone by, it waits 61 ms; the cap is one
        // second, however wide the span.
        if (!m_catchUp.isActive())
            m_catchUp.start(int(std::min<std::int64_t>((pixelUs - advanced) / 1000 + 1, 1000)),
                Qt::CoarseTimer, this);
        return;
    }
    askFrame();
}

void TrendsChart::askFrame()
{
    m_catchUp.stop();
    m_frameAsked = true;
    requestFrame();
}

void TrendsChart::changeEvent(QEvent* e)
{
    // Row names and ticks are drawn in the chart's font.
    if (e->type() == QEvent::FontChange)
        m_background = QPixmap();
    QWidget::changeEvent(e);
}

void TrendsChart::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_catchUp.timerId())
        return QWidget::timerEvent(e);
    askFrame();
}

void TrendsChart::showFrame()
{
    // Cleared first, so that samples coming from here on can ask for the next frame.
    m_frameAsked = false;
    update();
    Q_EMIT viewChanged();
}

trends::TimeRange TrendsChart::shownRange() const
{
    const trends::TrendHistory* drawn = history();
    if (!drawn || drawn->empty()) {
        // Nothing yet: the span chosen, ending now.
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
        // The first time matters only when everything is shown: the empty chart then spans the
        // default minute rather than a millisecond.
        return m_timeline.range(now - trends::TrendTimeline::kDefaultSpanUs, now);
    }
    return m_timeline.range(drawn->firstTimeUs(), drawn->lastTimeUs());
}

void TrendsChart::setSpan(std::int64_t spanUs)
{
    m_timeline.setSpan(spanUs, shownRange());
    viewMoved();
}

void TrendsChart::follow()
{
    m_timeline.follow();
    viewMoved();
}

void TrendsChart::pause()
{
    m_timeline.pause(shownRange());
    viewMoved();
}

int TrendsChart::plotLeft() const { return TrendLayout::kLabelWidth; }

int TrendsChart::plotRight() const
{
    // At least one pixel wide, as timeAtX(), zoomAt() and panBy() divide by this width.
    return std::max(width() - TrendLayout::kCountWidth, plotLeft() + 1);
}

std::int64_t TrendsChart::timeAtX(int x) const
{
    const trends::TimeRange range = shownRange();
    const double fraction = double(x - plotLeft()) / double(plotRight() - plotLeft());
    return range.fromUs + std::llround(fraction * double(range.spanUs()));
}

void TrendsChart::zoomAt(int x, double factor)
{
    const double fraction = double(x - plotLeft()) / double(plotRight() - plotLeft());
    m_timeline.zoomAt(shownRange(), fraction, factor);
    viewMoved();
}

void TrendsChart::panBy(int dx)
{
    const trends::TimeRange range = shownRange();
    const double perPixel = double(range.spanUs()) / double(plotRight() - plotLeft());
    // Dragging to the right brings earlier times into view.
    m_timeline.panBy(range, -std::llround(dx * perPixel));
    viewMoved();
}

void TrendsChart::viewMoved()
{
    update();
    Q_EMIT viewChanged();
    Q_EMIT cursorChanged();
}

void TrendsChart::setCursorX(std::optional<int> x)
{
    // A column outside the plot counts as no cursor, and the row is forgotten with it.
    if (x && (*x < plotLeft() || *x >= plotRight()))
        x.reset();
    if (!x)
        m_cursorY.reset();
    if (x == m_cursorX)
        return;
    m_cursorX = x;
    update();
    Q_EMIT cursorChanged();
}

void TrendsChart::setCursorAt(QPoint at)
{
    const std::optional<int> y = at.y();
    // A move straight up or down leaves the column as it is, and setCursorX() then returns early,
    // so a change of row is signalled here. Without a column there is no cursor to report.
    if (y != m_cursorY) {
        m_cursorY = y;
        if (m_cursorX)
            Q_EMIT cursorChanged();
    }
    setCursorX(at.x());
}

std::optional<TrendCursor> TrendsChart::cursor() const
{
    if (!m_cursorX)
        return std::nullopt;
    TrendCursor cursor;
    cursor.timeUs = timeAtX(*m_cursorX);
    cursor.markerUs = m_markerUs;
    if (const trends::TrendHistory* drawn = history()) {
        // before() leaves out its own time, so one microsecond is added to include a sample
        // exactly at the cursor.
        cursor.values = drawn->before(cursor.timeUs + 1);
        cursor.silent = !cursor.values.empty() && drawn->silentAt(cursor.timeUs);
    }
    if (m_cursorY) {
        const TrendLayout layout
            = TrendLayout::of(size(), m_outputsShown, QFontMetrics(font()).height());
        for (const bool outputs : { false, true }) {
            const QRect& strip = outputs ? layout.outputs : layout.inputs;
            // With rows 5 pixels high, 12 pixels below the top is row 2. Pixels left over under
            // the last row count as row 31, and a row height of 0 is taken as 1 to keep the
            // division valid.
            if (!strip.isEmpty() && *m_cursorY >= strip.top() && *m_cursorY <= strip.bottom())
                cursor.row = TrendRow { outputs,
                    std::min((*m_cursorY - strip.top()) / std::max(layout.rowHeight, 1), 31) };
        }
    }
    return cursor;
}

void TrendsChart::setMarkerAt(std::optional<std::int64_t> timeUs)
{
    m_markerUs = timeUs;
    update();
    Q_EMIT cursorChanged();
}

void TrendsChart::render(QPainter& painter, QSize size) const
{
    // The mouse cursor is left out while the marker stays, and the kept axis texts and scratch
    // space are not handed over.
    TrendPicture picture;
    picture.history = history();
    picture.range = shownRange();
    picture.outputs = m_outputsShown;
    picture.markerUs = m_markerUs;
    picture.font = font();
    paintTrends(painter, size, picture);
}

void TrendsChart::paintEvent(QPaintEvent*)
{
    ++m_paints;
    const trends::TrendHistory* drawn = history();
    m_paintedNewestUs = drawn ? drawn->lastTimeUs() : 0;
    const qreal ratio = devicePixelRatioF();
    // The sizes are compared in device pixels, so a move to a screen of another scale rebuilds the
    // layer just as a resize does.
    if (m_background.size() != size() * ratio || m_background.devicePixelRatioF() != ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        QPainter layer(&m_background);
        paintTrendsBackground(layer, size(), m_outputsShown, font());
    }
    QPainter painter(this);
    if (ratio == 1) {
        // The kept labels left and right of the plot; its columns drawn anew.
        const TrendLayout layout
            = TrendLayout::of(size(), m_outputsShown, QFontMetrics(font()).height());
        const QRect left(0, 0, layout.plotLeft(), height());
        const QRect right(QPoint(layout.plotLeft() + layout.plotWidth(), 0), rect().bottomRight());
        painter.drawPixmap(left, m_background, left);
        painter.drawPixmap(right, m_background, right);
        paintTrendsPlotBackground(painter, size(), m_outputsShown, font());
    } else {
        painter.drawPixmap(0, 0, m_background);
    }
    TrendPicture picture;
    picture.history = history();
    picture.range = shownRange();
    picture.outputs = m_outputsShown;
    picture.cursorX = m_cursorX;
    picture.markerUs = m_markerUs;
    picture.font = font();
    picture.axisTexts = &m_axisTexts;
    picture.scratch = &m_scratch;
    paintTrendsData(painter, size(), picture);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A one-pixel outline reaches a pixel beyond the rectangle's width and height, so it is
        // pulled in to stay visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TrendsChart::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressAt = e->position().toPoint();
    // The first drag step pans by the whole way since the press, so the picture catches up with
    // the pointer despite the threshold.
    m_lastDragX = m_pressAt->x();
    m_dragging = false;
}

void TrendsChart::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    if (m_pressAt && (e->buttons() & Qt::LeftButton)) {
        if (!m_dragging && std::abs(at.x() - m_pressAt->x()) >= kDragThreshold)
            m_dragging = true;
        if (m_dragging) {
            panBy(at.x() - m_lastDragX);
            m_lastDragX = at.x();
        }
    }
    setCursorAt(at);
}

void TrendsChart::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(e);
    const int x = e->position().toPoint().x();
    // Once a press has become a drag it sets no marker, even if released where it began.
    if (!m_dragging && x >= plotLeft() && x < plotRight())
        setMarkerAt(timeAtX(x));
    m_pressAt.reset();
    m_dragging = false;
}

void TrendsChart::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120 units. Two notches scale the span by 0.8 * 0.8 = 0.64, and finer
    // devices give fractions of a notch.
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0)
        return QWidget::wheelEvent(e);
    zoomAt(int(e->position().x()), std::pow(kZoomPerNotch, notches));
    e->accept();
}

void TrendsChart::leaveEvent(QEvent* e)
{
    setCursorX(std::nullopt);
    QWidget::leaveEvent(e);
}

// Keys for those who do not use a pointer: plus and minus zoom at the
// middle, left and right pan by a tenth, Escape removes the marker.
bool TrendsChart::applyKey(int key)
{
    const int middle = (plotLeft() + plotRight()) / 2;
    const int tenth = (plotRight() - plotLeft()) / 10;
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(middle, kZoomPerNotch);
        return true;
    case Qt::Key_Minus:
        zoomAt(middle, 1 / kZoomPerNotch);
        return true;
    case Qt::Key_Left:
        // A positive distance acts like a drag to the right, so the left key goes to earlier
        // times.
        panBy(tenth);
        return true;
    case Qt::Key_Right:
        panBy(-tenth);
        return true;
    case Qt::Key_Escape:
        if (m_markerUs) {
            setMarkerAt(std::nullopt);
            return true;
        }
        // Without a marker Escape counts as unhandled, so keyPressEvent() passes it to QWidget and
        // a parent can still use it.
        return false;
    default:
        return false;
    }
}

void TrendsChart::keyPressEvent(QKeyEvent* e)
{
    if (!applyKey(e->key()))
        QWidget::keyPressEvent(e);
}

} // namespace zuvezuz
