/*
 * Keeps a separate history per sender address and routes each sample to its own, counting
 * datagrams so that the board heard least recently can make room for a seventeenth. Lookups scan
 * the list, short by its limit; recording first tries the place used last.
 */
#include "trends/core/trend_boards.h"

#include <algorithm>

namespace zuvezuz::trends {

bool TrendBoards::record(std::uint32_t address, const TrendSample& sample)
{
    ++m_heard;
    m_newest = address;
    // A board's datagrams come in runs: its place is looked up once per run.
    if (m_last < m_boards.size() && m_boards[m_last].address == address) {
        m_boards[m_last].lastHeard = m_heard;
        m_boards[m_last].history.append(sample);
        return false;
    }
    auto found = std::find_if(m_boards.begin(), m_boards.end(),
        [address](const Board& board) { return board.address == address; });
    const bool isNew = found == m_boards.end();
    if (isNew) {
        // Erasing shifts the boards behind it and keeps their order, so m_last may point elsewhere
        // until it is set again below.
        if (m_boards.size() >= kMaxBoards)
            m_boards.erase(std::min_element(m_boards.begin(), m_boards.end(),
                [](const Board& a, const Board& b) { return a.lastHeard < b.lastHeard; }));
        m_boards.push_back(Board { address, 0, TrendHistory() });
        found = m_boards.end() - 1;
    }
    found->lastHeard = m_heard;
    found->history.append(sample);
    m_last = std::size_t(found - m_boards.begin());
    return isNew;
}

// The pointer holds until a new address is recorded, which may move or erase the boards.
const TrendHistory* TrendBoards::history(std::uint32_t address) const
{
    for (const Board& board : m_boards)
        if (board.address == address)
            return &board.history;
    return nullptr;
}

std::vector<std::uint32_t> TrendBoards::addresses() const
{
    std::vector<std::uint32_t> all;
    for (const Board& board : m_boards)
        all.push_back(board.address);
    return all;
}

std::size_t TrendBoards::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const Board& board : m_boards)
        bytes += board.history.memoryBytes();
    return bytes;
}

} // namespace zuvezuz::trends
