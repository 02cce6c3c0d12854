#pragma once
// When a log that has the keyboard focus tells a screen reader about its
// appends. A reader speaks every insertion in the log it is in, and its
// speech queues: told line by line, a flood of thousands of lines a second
// keeps it talking for minutes after the flood has ended. So a new line
// waits a moment for the rest of its pieces and is then told as it is (read
// whole, at the board's pace of a datagram a second); when more than a few
// lines came meanwhile, the log is flooding, and it says only "N new lines",
// at most once per flood interval, and nothing once the lines have stopped.
// Plain logic with the time passed in; the caller owns the timer.

#include <QString>
#include <QtGlobal>

#include <chrono>

namespace zuvezuz {

class AppendPace final {
public:
    using Clock = std::chrono::steady_clock;

    // A new line waits this long for its other pieces (a serial line comes
    // in a few blocks) and for lines that follow close behind it.
    static constexpr std::chrono::milliseconds kGather { 250 };
    // Under a flood, one notice per interval at most: a notice takes about
    // two seconds to say at a reader's usual rate, and must be said before
    // the next one comes, or they would queue.
    static constexpr std::chrono::milliseconds kFloodInterval { 2500 };
    // What is still read as it is: a few short lines (a send's reports, the
    // board's answer on the serial line).
    static constexpr qsizetype kReadLines = 3;
    static constexpr qsizetype kReadCharacters = 300;

    // What a notice that comes due says.
    struct Notice {
        enum class Kind {
            None, // nothing: the flood it belonged to is over
            Text, // the text appended from `from` on, as an insertion
            Count, // "N new lines" (`lines` of them)
        };
        Kind kind = Kind::None;
        qsizetype from = 0;
        qsizetype lines = 0;
    };

    // Text was appended at `offset` (the old end), which lies on line
    // `line`. The caller's timer then waits until due().
    void noteAppend(qsizetype offset, qsizetype line, Clock::time_point now);

    [[nodiscard]] bool pending() const { return m_pending; }
    [[nodiscard]] bool flooding() const { return m_flooding; }
    // When the waiting notice is due (meaningful while pending()).
    [[nodiscard]] Clock::time_point due() const;

    // The notice goes out now (only while pending()); `endOffset` is the
    // log's end now, on line `endLine`.
    [[nodiscard]] Notice take(qsizetype endOffset, qsizetype endLine, Clock::time_point now);

    // The text was replaced: nothing of it waits to be told any more.
    void drop();

    // "12 new lines"; from a thousand on, "over 3900 new lines": a count
    // said in about two seconds tells the size of a flood well enough.
    [[nodiscard]] static QString countText(qsizetype lines);

private:
    bool m_pending = false;
    bool m_flooding = false;
    qsizetype m_from = 0;
    qsizetype m_fromLine = 0;
    Clock::time_point m_firstPending {};
    Clock::time_point m_lastAppend {};
    Clock::time_point m_lastNotice {};
};

} // namespace zuvezuz
