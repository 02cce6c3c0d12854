#pragma once
// The senders of status datagrams lately heard, and the one whose status
// fills the window's displays: the newest sender, or the one the operator
// keeps them on (every datagram is still logged). Tells in one line which
// board that is and how long ago it was heard. Plain code: no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvezuz {

// A sender: IPv4 address (host byte order) and UDP port.
struct BoardAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const BoardAddress&, const BoardAddress&) = default;
    // "127.0.0.1:8000".
    [[nodiscard]] std::string text() const;
    // Reads text(): four decimal bytes, a colon, a port 0..65535; nothing else.
    [[nodiscard]] static std::optional<BoardAddress> parse(std::string_view text);
};

class BoardsHeard final {
public:
    // Senders remembered; the one heard from least recently is forgotten first.
    static constexpr std::size_t kRemembered = 16;
    // A sender heard within this long is answering (the bridge's offline
    // time: a board polled every few seconds stays answering).
    static constexpr std::int64_t kAnsweringUs = 10'000'000;

    // A datagram from `from` received at `timeUs` (microseconds since
    // 1970). True when the displays show it.
    bool record(BoardAddress from, std::int64_t timeUs);
    // Keeps the displays on one sender; nullopt: on the newest again.
    void keepOn(std::optional<BoardAddress> sender) { m_keptOn = sender; }
    [[nodiscard]] std::optional<BoardAddress> keptOn() const { return m_keptOn; }
    // The sender whose status the displays show (nullopt before any).
    [[nodiscard]] std::optional<BoardAddress> shown() const;
    // The newest datagram's sender (nullopt before any).
    [[nodiscard]] std::optional<BoardAddress> newest() const;
    // When `sender` was last heard; nullopt if not (or forgotten).
    [[nodiscard]] std::optional<std::int64_t> heardAt(BoardAddress sender) const;
    // Senders heard in the kAnsweringUs before `nowUs`.
    [[nodiscard]] int answering(std::int64_t nowUs) const;

    // "Board 127.0.0.1:8000, 0.3 s ago"; "Boards: 3 answering; shown
    // 127.0.0.1:8000, 0.3 s ago" when several answer; "Board
    // 127.0.0.1:8000 only, 2 s ago" while kept on one; empty before any.
    [[nodiscard]] std::string summary(std::int64_t nowUs) const;
    // "0.3 s ago", "12 s ago", "5 min ago", "3 h ago".
    [[nodiscard]] static std::string agoText(std::int64_t ageUs);

private:
    struct Heard {
        BoardAddress sender;
        std::int64_t timeUs = 0;
    };
    std::vector<Heard> m_heard;
    std::size_t m_newest = 0; // where the newest datagram's sender is
    std::optional<BoardAddress> m_keptOn;
};

} // namespace zuvezuz
