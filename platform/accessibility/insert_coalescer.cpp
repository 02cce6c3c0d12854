/*
 * Folds waiting appends into one notice that starts at the lowest offset.
 */
#include "insert_coalescer.h"

#include <algorithm>

namespace zuvezuz {

bool InsertCoalescer::noteAppend(qsizetype offset, Clock::time_point now)
{
    // Appends at 40 and then 55 leave 40, covering both.
    m_pendingFrom = m_pendingFrom ? std::min(*m_pendingFrom, offset) : offset;
    return !m_noticeSent || now >= due();
}

qsizetype InsertCoalescer::take(Clock::time_point now)
{
    const qsizetype from = m_pendingFrom.value_or(0);
    m_pendingFrom.reset();
    m_lastNotice = now;
    m_noticeSent = true;
    return from;
}

} // namespace zuvezuz
