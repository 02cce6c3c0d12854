/*
 * Keeps a short list of senders with the time each was last heard, and picks the one the displays
 * follow. record() updates the list and m_newest, the index of the latest sender; shown() prefers
 * the kept-on sender to that one. The times come from the caller, and summary() sets them against
 * the time it is given.
 */
#include "boards_heard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zuvezuz {

std::string BoardAddress::text() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u:%u", unsigned(address >> 24),
        unsigned((address >> 16) & 0xFF), unsigned((address >> 8) & 0xFF), unsigned(address & 0xFF),
        unsigned(port));
    return buffer;
}

std::optional<BoardAddress> BoardAddress::parse(std::string_view text)
{
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // One decimal number up to `limit`, then `separator` (none after the port).
    const auto number = [&](unsigned limit, char separator) -> std::optional<unsigned> {
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        // from_chars takes no blank or plus sign and reports overflow as an error. The length
        // check bounds leading zeros: "00080" passes as 80, "000080" does not.
        if (error != std::errc() || next == at || next - at > 5 || value > limit)
            return std::nullopt;
        at = next;
        if (separator) {
            if (at == end || *at != separator)
                return std::nullopt;
            ++at;
        }
        return value;
    };
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::optional<unsigned> byte = number(255, part < 3 ? '.' : ':');
        if (!byte)
            return std::nullopt;
        address = address << 8 | *byte;
    }
    const std::optional<unsigned> port = number(65535, '\0');
    if (!port || at != end)
        return std::nullopt;
    return BoardAddress { address, std::uint16_t(*port) };
}

bool BoardsHeard::record(BoardAddress from, std::int64_t timeUs)
{
    // A board's datagrams come in runs: its place is looked up once per run.
    if (m_newest >= m_heard.size() || !(m_heard[m_newest].sender == from)) {
        auto found = std::find_if(
            m_heard.begin(), m_heard.end(), [&](const Heard& h) { return h.sender == from; });
        if (found == m_heard.end()) {
            if (m_heard.size() >= kRemembered)
                m_heard.erase(std::min_element(m_heard.begin(), m_heard.end(),
                    [](const Heard& a, const Heard& b) { return a.timeUs < b.timeUs; }));
            m_heard.push_back({ from, timeUs });
            // The iterator is taken anew because erase() and push_back() can invalidate the old
            // one.
            found = m_heard.end() - 1;
        }
        // An index stays usable when the vector reallocates. It is set again here because an erase
        // may have shifted the entries.
        m_newest = std::size_t(found - m_heard.begin());
    }
    m_heard[m_newest].timeUs = timeUs;
    return !m_keptOn || *m_keptOn == from;
}

std::optional<BoardAddress> BoardsHeard::newest() const
{
    if (m_newest >= m_heard.size())
        return std::nullopt;
    return m_heard[m_newest].sender;
}

std::optional<BoardAddress> BoardsHeard::shown() const
{
    return m_keptOn ? m_keptOn : newest();
}

std::optional<std::int64_t> BoardsHeard::heardAt(BoardAddress sender) const
{
    for (const Heard& h : m_heard)
        if (h.sender == sender)
            return h.timeUs;
    return std::nullopt;
}

int BoardsHeard::answering(std::int64_t nowUs) const
{
    // The limit is inclusive: a sender heard exactly 10 s ago still counts.
    return int(std::count_if(m_heard.begin(), m_heard.end(),
        [nowUs](const Heard& h) { return nowUs - h.timeUs <= kAnsweringUs; }));
}

std::string BoardsHeard::agoText(std::int64_t ageUs)
{
    // A clock set back can make the age negative; it is then shown as "0.0 s ago".
    ageUs = std::max<std::int64_t>(ageUs, 0);
    char buffer[32];
    // Tenths by whole numbers: the same text in every locale.
    const long long tenths = (ageUs + 50'000) / 100'000;
    // Testing the rounded tenths avoids "10.0 s ago": 9.96 s gives 100 tenths and falls to the
    // next branch as "10 s ago". Seconds are rounded too, but minutes and hours are cut off, so
    // 119 s reads "1 min ago".
    if (tenths < 100)
        std::snprintf(buffer, sizeof buffer, "%lld.%lld s ago", tenths / 10, tenths % 10);
    else if (ageUs < 60'000'000)
        std::snprintf(buffer, sizeof buffer, "%lld s ago", (long long)((ageUs + 500'000) / 1'000'000));
    else if (ageUs < 3'600'000'000)
        std::snprintf(buffer, sizeof buffer, "%lld min ago", (long long)(ageUs / 60'000'000));
    else
        std::snprintf(buffer, sizeof buffer, "%lld h ago", (long long)(ageUs / 3'600'000'000));
    return buffer;
}

std::string BoardsHeard::summary(std::int64_t nowUs) const
{
    const std::optional<BoardAddress> board = shown();
    if (!board)
        return {};
    // A kept-on sender need not be in the list: it may never have been heard, or been forgotten.
    const std::optional<std::int64_t> heard = heardAt(*board);
    const std::string when = heard ? agoText(nowUs - *heard) : std::string("not heard yet");
    if (m_keptOn)
        return "Board " + board->text() + " only, " + when;
    const int count = answering(nowUs);
    if (count >= 2)
        return "Boards: " + std::to_string(count) + " answering; shown " + board->text() + ", "
            + when;
    return "Board " + board->text() + ", " + when;
}

} // namespace zuvezuz
