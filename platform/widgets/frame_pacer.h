#pragma once
// One frame clock for the window's views. A view whose content changed asks
// for a frame; every view that asked is brought up to date in the same turn
// of the event loop, at most once per frame interval, so the window paints
// and flushes once per frame however fast its captions and logs change.
// After a quiet spell the next request is served on the next turn.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <vector>

namespace zuvezuz {

// A view that catches up with its content once a frame.
class FrameClient {
public:
    FrameClient() = default;
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    // Brings the view up to date with its content (the frame has come).
    virtual void showFrame() = 0;

protected:
    // Leaves the pacer's list; a derived destructor need not do it.
    virtual ~FrameClient();
    // Asks for the next frame; cheap when a request is already pending.
    void requestFrame();
    // Drops a pending request (the view was brought up to date otherwise).
    void cancelFrame();

private:
    friend class FramePacer;
    bool m_framePending = false;
};

// The frame clock of the GUI thread; made at first use, gone when the
// application closes.
class FramePacer final : public QObject {
    Q_OBJECT
public:
    // 60 Hz rounded up to whole milliseconds, so that frames never outpace
    // a 60 Hz screen.
    static constexpr int intervalMs = 17;

    [[nodiscard]] static FramePacer& instance();

    void request(FrameClient* client);
    void cancel(FrameClient* client);
    // Frames served so far (for tests and benchmarks).
    [[nodiscard]] std::uint64_t framesShown() const { return m_frames; }

protected:
    bool event(QEvent* e) final;
    void timerEvent(QTimerEvent* e) final;

private:
    FramePacer() = default;
    ~FramePacer() final;
    void schedule();
    void showFrame();

    std::vector<FrameClient*> m_pending;
    std::vector<FrameClient*> m_serving;
    QElapsedTimer m_sinceFrame;
    QBasicTimer m_timer;
    bool m_posted = false;
    std::uint64_t m_frames = 0;
};

} // namespace zuvezuz
