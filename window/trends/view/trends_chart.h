#pragma once
// The trends chart: the ADC input as a line in volts (counts on the right),
// the 32 inputs (and optionally the 32 outputs) as logic-analyser rows, and a
// time axis in local time. Each pixel column draws the summary of its samples
// (first, last, minimum, maximum; the bits that changed), so a paint costs the
// same at any span. New samples ask the window's frame clock for a frame:
// the chart paints at most once a frame. Wheel zooms at the pointer, a drag
// pans, a click sets the marker that the pointer's cursor measures from.

#include "accessible_description.h"
#include "frame_pacer.h"
#include "trends/core/trend_boards.h"
#include "trends/core/trend_timeline.h"
#include "trends/view/trends_painter.h"

#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace zuvezuz {

// One of the bit rows: its strip and its bit (bit b % 8 of byte b / 8).
struct TrendRow {
    bool outputs = false;
    int bit = 0;
    friend bool operator==(const TrendRow&, const TrendRow&) = default;
};

// The values the cursor shows: those of the last sample at or before its time.
struct TrendCursor {
    std::int64_t timeUs = 0;
    trends::TrendSummary values; // empty when nothing came before the time
    // Nothing was heard at the time by the board's gap rule: the values are
    // those heard last before the silence, not the board's state then.
    bool silent = false;
    std::optional<std::int64_t> markerUs;
    std::optional<TrendRow> row; // the bit row under the pointer
};

class TrendsChart final : public QWidget, public FrameClient, public AccessibleDescription {
    Q_OBJECT
public:
    explicit TrendsChart(const trends::TrendBoards& boards, QWidget* parent = nullptr);

    // The board drawn; 0 draws nothing.
    void setBoard(std::uint32_t address);
    [[nodiscard]] std::uint32_t board() const { return m_board; }
    void setOutputsShown(bool shown);
    [[nodiscard]] bool outputsShown() const { return m_outputsShown; }

    // A sample of the board drawn came in: a frame is asked for when it may
    // show (following, or inside the stretch shown).
    void samplesArrived();

    [[nodiscard]] trends::TrendTimeline& timeline() { return m_timeline; }
    // The stretch on screen now.
    [[nodiscard]] trends::TimeRange shownRange() const;
    void setSpan(std::int64_t spanUs);
    void follow();
    void pause();
    void zoomAt(int x, double factor);
    void panBy(int dx);

    // The plot's left and right edges (pixels): times map onto them.
    [[nodiscard]] int plotLeft() const;
    [[nodiscard]] int plotRight() const;
    [[nodiscard]] std::int64_t timeAtX(int x) const;

    // The pointer's cursor; set by the pointer, or by a test. The height
    // picks the bit row whose value the cursor tells.
    void setCursorX(std::optional<int> x);
    void setCursorAt(QPoint at);
    [[nodiscard]] std::optional<TrendCursor> cursor() const;
    void setMarkerAt(std::optional<std::int64_t> timeUs);
    [[nodiscard]] std::optional<std::int64_t> marker() const { return m_markerUs; }

    // The history drawn (null while no board is chosen or heard).
    [[nodiscard]] const trends::TrendHistory* history() const;
    // Draws the whole chart at `size` onto any paint device (PNG, SVG).
    void render(QPainter& painter, QSize size) const;
    // The keys of the chart (plus and minus zoom at the middle, left and
    // right pan by a tenth, Escape removes the marker); the trends window
    // hands them here from wherever its focus is. True when used.
    bool applyKey(int key);
    // What the chart shows, in words, for assistive tools (its accessible
    // description). Kept here, not in QWidget's description: Qt tells a
    // change of that one in a form screen readers cannot process.
    void setLiveDescription(const QString& text) { m_liveDescription = text; }
    [[nodiscard]] QString liveDescription() const final { return m_liveDescription; }
    // Paints done (tests and benchmarks).
    [[nodiscard]] std::uint64_t paintCount() const { return m_paints; }

Q_SIGNALS:
    // The stretch shown, the follow state or the cursor moved.
    void viewChanged();
    void cursorChanged();

protected:
    void paintEvent(QPaintEvent* e) final;
    void mousePressEvent(QMouseEvent* e) final;
    void mouseMoveEvent(QMouseEvent* e) final;
    void mouseReleaseEvent(QMouseEvent* e) final;
    void wheelEvent(QWheelEvent* e) final;
    void leaveEvent(QEvent* e) final;
    void keyPressEvent(QKeyEvent* e) final;
    void timerEvent(QTimerEvent* e) final;
    void changeEvent(QEvent* e) final;

private:
    void showFrame() final;
    void askFrame();
    void viewMoved();

    const trends::TrendBoards& m_boards;
    std::uint32_t m_board = 0;
    bool m_outputsShown = false;
    trends::TrendTimeline m_timeline;
    std::optional<int> m_cursorX;
    std::optional<int> m_cursorY;
    std::optional<std::int64_t> m_markerUs;
    std::optional<QPoint> m_pressAt;
    int m_lastDragX = 0;
    bool m_dragging = false;
    std::uint64_t m_paints = 0;
    // The axes and row names, painted again only when the size, font or
    // strips change.
    QPixmap m_background;
    TrendAxisTexts m_axisTexts;
    QImage m_scratch;
    // Following, a paint waits until the newest sample is a pixel further
    // on; the timer brings in the last ones when no more come.
    std::int64_t m_paintedNewestUs = 0;
    QBasicTimer m_catchUp;
    bool m_frameAsked = false;
    QString m_liveDescription;
};

} // namespace zuvezuz
