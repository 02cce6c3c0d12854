#pragma once
// A scroll bar that repaints only when what it draws changes. A log that
// grows by a few lines a frame moves its range and value every frame, but in
// a long log the handle moves by less than a pixel; repainting the whole bar
// for that costs a paint, a flush and (with Qt's threaded fills for tall
// areas) a hand-off to the thread pool and back each time.

#include <QScrollBar>
#include <QRect>

namespace zuvezuz {

class ScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range, page and value often change together (a log that grows and
    // keeps showing its end); in between, the handle is somewhere else.
    // While held, changes only mark the bar; release() repaints it once if
    // its look differs from what was painted.
    void hold() { ++m_holds; }
    void release();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // What a paint of the bar shows of its range and value.
    struct Look {
        QRect handle;
        QRect groove;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] Look look() const;

    Look m_painted;
    int m_holds = 0;
    bool m_changedWhileHeld = false;
    bool m_hasPainted = false;
};

// Holds a bar for a scope.
class ScrollBarHold {
public:
    explicit ScrollBarHold(ScrollBar& bar) : m_bar(bar) { m_bar.hold(); }
    ~ScrollBarHold() { m_bar.release(); }
    ScrollBarHold(const ScrollBarHold&) = delete;
    ScrollBarHold& operator=(const ScrollBarHold&) = delete;

private:
    ScrollBar& m_bar;
};

} // namespace zuvezuz
