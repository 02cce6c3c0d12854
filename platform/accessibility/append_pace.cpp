#include "append_pace.h"

#include <algorithm>

namespace zuvezuz {

void AppendPace::noteAppend(qsizetype offset, qsizetype line, Clock::time_point now)
{
    // Appends after a quiet spell start afresh, even after a flood.
    if (m_flooding && !m_pending && now - m_lastAppend >= kFloodInterval)
        m_flooding = false;
    if (!m_pending || offset < m_from) {
        m_from = offset;
        m_fromLine = line;
    }
    if (!m_pending)
        m_firstPending = now;
    m_pending = true;
    m_lastAppend = now;
}

AppendPace::Clock::time_point AppendPace::due() const
{
    const Clock::time_point gathered = m_firstPending + kGather;
    return m_flooding ? std::max(gathered, m_lastNotice + kFloodInterval) : gathered;
}

AppendPace::Notice AppendPace::take(qsizetype endOffset, qsizetype endLine, Clock::time_point now)
{
    Notice notice;
    notice.from = m_from;
    notice.lines = std::max<qsizetype>(0, endLine - m_fromLine);
    m_pending = false;
    if (!m_flooding) {
        if (notice.lines <= kReadLines && endOffset - m_from <= kReadCharacters) {
            notice.kind = Notice::Kind::Text;
        } else {
            m_flooding = true;
            notice.kind = Notice::Kind::Count;
        }
    } else if (now - m_lastAppend < kGather) {
        notice.kind = Notice::Kind::Count;
    } else {
        // The lines stopped before this notice came due: the flood is over,
        // and a notice now would only be heard after it.
        m_flooding = false;
        notice.kind = Notice::Kind::None;
    }
    if (notice.kind != Notice::Kind::None)
        m_lastNotice = now;
    return notice;
}

void AppendPace::drop()
{
    m_pending = false;
    m_flooding = false;
}

QString AppendPace::countText(qsizetype lines)
{
    if (lines == 1)
        return QStringLiteral("1 new line");
    if (lines < 1000)
        return QStringLiteral("%1 new lines").arg(lines);
    // Two significant digits, rounded down.
    qsizetype unit = 1;
    while (lines / unit >= 100)
        unit *= 10;
    const qsizetype shown = lines / unit * unit;
    return shown == lines ? QStringLiteral("%1 new lines").arg(lines)
                          : QStringLiteral("over %1 new lines").arg(shown);
}

} // namespace zuvezuz
