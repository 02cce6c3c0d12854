#pragma once
// When a log tells assistive tools about its appends. Each notice makes a
// screen reader queue an event and query the log over the bus, so a flood
// of appends must not become a flood of notices: the first append after a
// quiet spell is told at once, and those that follow within the interval
// wait and are told together, in one notice at the interval's end.
// Plain logic with the time passed in; the caller owns the timer.

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace zuvezuz {

class InsertCoalescer final {
public:
    using Clock = std::chrono::steady_clock;

    // At most one notice per interval (so four a second at 250 ms).
    static constexpr std::chrono::milliseconds kDefaultInterval { 250 };

    explicit InsertCoalescer(std::chrono::milliseconds interval = kDefaultInterval)
        : m_interval(interval)
    {
    }

    // Text was appended at `offset` (the old end). True when the notice is
    // due now: the caller then calls take(). Otherwise it waits until due().
    [[nodiscard]] bool noteAppend(qsizetype offset, Clock::time_point now);

    [[nodiscard]] bool pending() const { return m_pendingFrom.has_value(); }
    // When the waiting notice is due (meaningful while pending()).
    [[nodiscard]] Clock::time_point due() const { return m_lastNotice + m_interval; }

    // The notice goes out now: the offset from which the text it covers was
    // appended. Only while pending().
    [[nodiscard]] qsizetype take(Clock::time_point now);

    // The text was replaced: nothing of it waits to be told any more.
    void drop() { m_pendingFrom.reset(); }

private:
    std::chrono::milliseconds m_interval;
    std::optional<qsizetype> m_pendingFrom;
    Clock::time_point m_lastNotice {};
    bool m_noticeSent = false;
};

} // namespace zuvezuz
