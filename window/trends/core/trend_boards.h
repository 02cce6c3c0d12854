#pragma once
// The trends of every board heard, one history per sender address. A run
// that hears more than kMaxBoards addresses forgets the one heard from least
// recently, so stray or forged senders cannot grow memory without end.
// Plain code: no Qt.

#include "trends/core/trend_history.h"

#include <cstdint>
#include <vector>

namespace zuvezuz::trends {

class TrendBoards final {
public:
    static constexpr std::size_t kMaxBoards = 16;

    // Returns true when `address` is new (a board to offer in the choice).
    bool record(std::uint32_t address, const TrendSample& sample);

    // Null when nothing was heard from `address` (or it was forgotten).
    [[nodiscard]] const TrendHistory* history(std::uint32_t address) const;
    // Addresses in the order they were first heard.
    [[nodiscard]] std::vector<std::uint32_t> addresses() const;
    // The sender of the newest datagram; 0 before the first.
    [[nodiscard]] std::uint32_t newestAddress() const { return m_newest; }
    [[nodiscard]] bool empty() const { return m_boards.empty(); }
    [[nodiscard]] std::size_t memoryBytes() const;

private:
    struct Board {
        std::uint32_t address = 0;
        std::uint64_t lastHeard = 0; // a counter of datagrams, not a time
        TrendHistory history;
    };
    std::vector<Board> m_boards;
    std::uint64_t m_heard = 0;
    std::uint32_t m_newest = 0;
    std::size_t m_last = 0; // where the newest datagram's board is
};

} // namespace zuvezuz::trends
