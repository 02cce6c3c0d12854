#pragma once
// The bridge's translator: status datagrams become retained status and
// availability messages, messages on a board's set topic become command
// datagrams. It keeps a small state per board (the newest status, when the
// board was last heard, the last command values) and nothing that grows with
// time: while the broker is away or slow, a board's newer status replaces
// the one still waiting. Plain code: no Qt, no MQTT library.

#include "board_command.h"
#include "board_list.h"
#include "command_datagram.h"
#include "message_sink.h"
#include "status_formats.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuvezuz::bridge {

using Clock = std::chrono::steady_clock;

struct BridgeSettings {
    std::string prefix = "zuvezuz";
    bool onChange = false; // publish a status only when more than its time differs
    double maxRate = 0; // statuses per board per second at most; 0: every one
    Clock::duration offlineAfter = std::chrono::seconds(10);
    int statusQos = 1;
    std::optional<std::string> discoveryPrefix; // Home Assistant discovery when set
};

// Sends one command datagram to a board; returns the reason it failed, or
// empty when it went out.
class CommandSender {
public:
    virtual ~CommandSender() = default;
    [[nodiscard]] virtual std::string sendCommand(
        std::uint32_t address, std::uint16_t port, const CommandDatagram& datagram)
        = 0;
};

struct BridgeCounts {
    std::int64_t received = 0; // status datagrams taken in
    std::int64_t published = 0; // status messages handed to the broker
    std::int64_t superseded = 0; // replaced by a newer one before they could go out
    std::int64_t unchanged = 0; // not published: only the time differed (--on-change)
    std::int64_t rateHeld = 0; // replaced by a newer one within --max-rate
    std::int64_t commandsSent = 0;
    std::int64_t commandsRefused = 0;
    std::int64_t errorsDropped = 0; // error messages the broker could not take
    std::int64_t sendersIgnored = 0; // datagrams from senders beyond kMaxBoards
};

class Bridge final {
public:
    // Boards known at once; further senders join by address up to this many.
    static constexpr std::size_t kMaxBoards = 4096;

    Bridge(BridgeSettings settings, const std::vector<ListedBoard>& listed, CommandSender& sender,
        Clock::time_point now);

    // A broker connection to publish through (everything is offered again:
    // the bridge's state, every board's availability and newest status, the
    // discovery configs), or nullptr while there is none.
    void attach(MessageSink* sink);

    // One datagram from `sender` (host byte order) on the status port.
    void statusReceived(
        std::uint32_t sender, const ReceivedDatagram& datagram, Clock::time_point now);
    // A message on a topic the bridge subscribed to (see subscriptions()).
    void messageReceived(std::string_view topic, std::string_view payload, bool retained);
    // The sink has room again.
    void flush();
    // Runs what is due (offline boards, held statuses) and returns when it
    // wants to be called next.
    Clock::time_point tick(Clock::time_point now);

    // The topic filters to subscribe to after each connect.
    [[nodiscard]] std::vector<std::string> subscriptions() const;
    [[nodiscard]] std::string bridgeStateTopic() const
    {
        return settings_.prefix + "/bridge/state";
    }
    [[nodiscard]] const BridgeCounts& counts() const { return counts_; }

    // Said once to standard error by the owner (a board table that is full).
    std::function<void(const std::string&)> note;

private:
    enum class Availability { Unknown, Online, Offline };

    struct Board {
        std::string name;
        std::uint32_t address = 0;
        std::uint16_t commandPort = kDefaultCommandPort;
        std::string statusTopic;
        std::string availabilityTopic;
        std::string errorTopic;
        Availability availability = Availability::Unknown;
        Clock::time_point lastHeard;
        std::string newest; // the newest status record (JSON), when hasStatus
        std::string lastAccepted; // what --on-change compares with
        bool hasStatus = false;
        bool statusDue = false; // `newest` waits for the broker
        bool held = false; // `newest` waits for --max-rate
        Clock::time_point nextAllowed;
        bool availabilityDue = false;
        bool discoveryDue = false;
        bool queued = false; // in due_
        BoardCommand lastCommand;
    };

    Board& addBoard(
        const std::string& name, std::uint32_t address, std::uint16_t port, Clock::time_point now);
    Board* boardFrom(std::uint32_t sender, Clock::time_point now);
    void markDue(Board& board);
    void releaseStatus(Board& board, Clock::time_point now);
    bool publishBoard(Board& board);
    void refuseCommand(const std::string& errorTopic, const std::string& reason);
    [[nodiscard]] std::string availabilityText(Availability availability) const;

    BridgeSettings settings_;
    CommandSender& sender_;
    MessageSink* sink_ = nullptr;
    std::vector<Board> boards_;
    std::unordered_map<std::uint32_t, std::size_t> byAddress_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::deque<std::size_t> due_; // boards with something to publish, each once
    bool bridgeStateDue_ = false;
    // Error messages for the command topics, newest last; a handful at most.
    std::deque<std::pair<std::string, std::string>> errors_;
    Clock::time_point deadline_;
    Clock::duration ratePeriod_ {};
    std::string scratch_;
    BridgeCounts counts_;
    bool tableFullSaid_ = false;
};

} // namespace zuvezuz::bridge
