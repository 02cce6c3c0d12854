/*
 * Turns status datagrams into JSON messages for a broker sink, and messages on set topics into
 * command datagrams. A status finds or creates its board, is rendered into a shared scratch
 * buffer, and is then dropped as unchanged, held for the rate limit or queued. tick() later
 * releases held statuses and declares silent boards offline. Everything to publish is marked by
 * flags on the board plus one entry in due_, which flush() drains in order; it stops at the first
 * message the sink refuses and resumes there next time. Without a sink the flags simply stay set.
 */
#include "bridge.h"

#include "board_command.h"
#include "command_json.h"
#include "home_assistant.h"
#include "ipv4_text.h"

#include <algorithm>

namespace zuvezuz::bridge {

namespace {

    constexpr std::size_t kMaxWaitingErrors = 16;
    constexpr int kStateQos = 1;

    // The record after its time stamp: what --on-change compares.
    std::string_view withoutTime(std::string_view record)
    {
        // For example {"t":1,"from":"a"} is compared as ,"from":"a"}. A record without this marker
        // is compared whole, time included, so it counts as changed whenever its time moves.
        const std::size_t from = record.find(",\"from\":");
        return from == std::string_view::npos ? record : record.substr(from);
    }

} // namespace

Bridge::Bridge(BridgeSettings settings, const std::vector<ListedBoard>& listed,
    CommandSender& sender, Clock::time_point now)
    : settings_(std::move(settings)), sender_(sender), deadline_(now + settings_.offlineAfter)
{
    // A limit of 4 gives a period of 250 ms. With 0 the period stays zero, which statusReceived()
    // takes as no limit.
    if (settings_.maxRate > 0)
        ratePeriod_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / settings_.maxRate));
    boards_.reserve(listed.size());
    for (const ListedBoard& board : listed)
        addBoard(board.name, board.address, board.commandPort, now);
}

// The returned reference holds only until the next board is added, because boards_ may then move
// its elements. The maps and due_ store indexes for the same reason.
Bridge::Board& Bridge::addBoard(
    const std::string& name, std::uint32_t address, std::uint16_t port, Clock::time_point now)
{
    Board& board = boards_.emplace_back();
    board.name = name;
    board.address = address;
    board.commandPort = port;
    const std::string base = settings_.prefix + "/" + name + "/";
    board.statusTopic = base + "status";
    board.availabilityTopic = base + "availability";
    board.errorTopic = base + "error";
    // A listed board that stays silent is declared offline after the same
    // wait as one that falls silent.
    board.lastHeard = now;
    board.lastCommand.host = formatIPv4(address);
    board.lastCommand.port = port;
    board.discoveryDue = settings_.discoveryPrefix.has_value();
    byAddress_[address] = boards_.size() - 1;
    byName_[name] = boards_.size() - 1;
    markDue(board);
    return board;
}

// Boards are told apart by sender address alone, not by port. Null means the datagram is to be
// ignored; the count of ignored senders goes on growing, while the note is given once.
Bridge::Board* Bridge::boardFrom(std::uint32_t sender, Clock::time_point now)
{
    if (const auto it = byAddress_.find(sender); it != byAddress_.end())
        return &boards_[it->second];
    if (boards_.size() >= kMaxBoards) {
        ++counts_.sendersIgnored;
        if (!tableFullSaid_ && note)
            note("more than " + std::to_string(kMaxBoards) + " boards: datagrams from "
                + formatIPv4(sender) + " and further new senders are ignored");
        tableFullSaid_ = true;
        return nullptr;
    }
    const std::string name = formatIPv4(sender);
    if (byName_.count(name)) {
        // A listed board is named like this address: the sender cannot have
        // the name too.
        ++counts_.sendersIgnored;
        return nullptr;
    }
    return &addBoard(name, sender, kDefaultCommandPort, now);
}

void Bridge::markDue(Board& board)
{
    if (board.queued)
        return;
    board.queued = true;
    // The index comes from the board's place in boards_, so this may only be called with an
    // element of that vector, never with a copy.
    due_.push_back(std::size_t(&board - boards_.data()));
}

// A new sink may belong to a broker that kept nothing, so all flags are set again from the state
// at hand. A held status is left out here and goes out through tick() when its time comes.
void Bridge::attach(MessageSink* sink)
{
    sink_ = sink;
    if (!sink_)
        return;
    bridgeStateDue_ = true;
    for (Board& board : boards_) {
        board.statusDue = board.hasStatus && !board.held;
        board.availabilityDue = board.availability != Availability::Unknown;
        board.discoveryDue = settings_.discoveryPrefix.has_value();
        if (board.statusDue || board.availabilityDue || board.discoveryDue)
            markDue(board);
    }
    flush();
}

void Bridge::statusReceived(
    std::uint32_t sender, const ReceivedDatagram& datagram, Clock::time_point now)
{
    Board* board = boardFrom(sender, now);
    if (!board)
        return;
    ++counts_.received;
    board->lastHeard = now;
    // Lowered only, never raised: tick() may then wake too early, which costs one scan, but never
    // too late for a board.
    deadline_ = std::min(deadline_, now + settings_.offlineAfter);
    if (board->availability != Availability::Online) {
        board->availability = Availability::Online;
        board->availabilityDue = true;
        markDue(*board);
    }
    scratch_.clear();
    appendStatusJson(scratch_, datagram);
    if (!scratch_.empty() && scratch_.back() == '\n')
        scratch_.pop_back();
    // The comparison is with the last accepted record, which may still be held or waiting, not
    // with the last one published. An unchanged status has already renewed lastHeard, so the board
    // stays online.
    if (settings_.onChange) {
        if (board->hasStatus && withoutTime(scratch_) == withoutTime(board->lastAccepted)) {
            ++counts_.unchanged;
            flush();
            return;
        }
        board->lastAccepted = scratch_;
    }
    // Replacing a status that has not gone out adds no message, so the rate limit is not asked in
    // this case.
    if (board->statusDue) {
        // The broker has not taken the previous one yet: the newest wins.
        ++counts_.superseded;
    } else if (ratePeriod_ > Clock::duration::zero() && now < board->nextAllowed) {
        if (board->held)
            ++counts_.rateHeld;
        board->held = true;
        board->hasStatus = true;
        // Swapping avoids a copy and lets the two strings reuse each other's memory; scratch_ is
        // cleared before its next use.
        std::swap(board->newest, scratch_);
        // At 4 a second, a status sent at 0 ms allows the next at 250 ms. Those at 100 and 200 ms
        // are held, the second replacing the first, and tick() releases it at 250 ms.
        deadline_ = std::min(deadline_, board->nextAllowed);
        flush();
        return;
    }
    if (board->held)
        ++counts_.rateHeld;
    std::swap(board->newest, scratch_);
    board->hasStatus = true;
    board->held = false;
    board->statusDue = true;
    board->nextAllowed = now + ratePeriod_;
    markDue(*board);
    flush();
}

void Bridge::releaseStatus(Board& board, Clock::time_point now)
{
    board.held = false;
    board.statusDue = true;
    // The next period counts from the actual release, so a late tick() does not lead to two
    // statuses close together.
    board.nextAllowed = now + ratePeriod_;
    markDue(board);
}

Clock::time_point Bridge::tick(Clock::time_point now)
{
    if (now >= deadline_) {
        // No board heard by now can fall silent later than this, so the scan starts from it and
        // lowers it to the earliest time a board needs.
        deadline_ = now + settings_.offlineAfter;
        for (Board& board : boards_) {
            if (board.held) {
                if (now >= board.nextAllowed)
                    releaseStatus(board, now);
                else
                    deadline_ = std::min(deadline_, board.nextAllowed);
            }
            // A board never heard from is still Unknown and goes on to the check below, so it is
            // declared offline too.
            if (board.availability == Availability::Offline)
                continue;
            const Clock::time_point silentAt = board.lastHeard + settings_.offlineAfter;
            if (now >= silentAt) {
                board.availability = Availability::Offline;
                board.availabilityDue = true;
                markDue(board);
            } else {
                deadline_ = std::min(deadline_, silentAt);
            }
        }
    }
    flush();
    return deadline_;
}

std::string Bridge::availabilityText(Availability availability) const
{
    return availability == Availability::Online ? "online" : "offline";
}

// Each flag is cleared only once the sink has taken the message. If discovery stops halfway, all
// of its messages are sent again next time; they are retained, so a repeat replaces the same
// content.
bool Bridge::publishBoard(Board& board)
{
    if (board.discoveryDue) {
        for (const DiscoveryMessage& message :
            discoveryMessages(*settings_.discoveryPrefix, settings_.prefix, board.name))
            if (!sink_->publish(message.topic, message.payload, kStateQos, true))
                return false;
        board.discoveryDue = false;
    }
    if (board.availabilityDue) {
        if (!sink_->publish(
                board.availabilityTopic, availabilityText(board.availability), kStateQos, true))
            return false;
        board.availabilityDue = false;
    }
    if (board.statusDue) {
        if (!sink_->publish(board.statusTopic, board.newest, settings_.statusQos, true))
            return false;
        board.statusDue = false;
        ++counts_.published;
    }
    return true;
}

void Bridge::flush()
{
    if (!sink_)
        return;
    // The bridge's own state goes first: until the sink takes it, no error or board message is
    // sent.
    if (bridgeStateDue_) {
        if (!sink_->publish(bridgeStateTopic(), "online", kStateQos, true))
            return;
        bridgeStateDue_ = false;
    }
    while (!errors_.empty()) {
        if (!sink_->publish(errors_.front().first, errors_.front().second, kStateQos, false))
            return;
        errors_.pop_front();
    }
    // A board leaves the queue only when everything due was taken; otherwise it stays at the front
    // with queued set, and markDue() does not add it twice.
    while (!due_.empty()) {
        Board& board = boards_[due_.front()];
        if (!publishBoard(board))
            return;
        board.queued = false;
        due_.pop_front();
    }
}

std::vector<std::string> Bridge::subscriptions() const
{
    std::vector<std::string> filters { settings_.prefix + "/+/set" };
    if (settings_.discoveryPrefix)
        filters.push_back(*settings_.discoveryPrefix + "/status");
    return filters;
}

void Bridge::refuseCommand(const std::string& errorTopic, const std::string& reason)
{
    ++counts_.commandsRefused;
    // A seventeenth waiting error pushes out the oldest, which bounds the memory used while no
    // broker takes them.
    if (errors_.size() >= kMaxWaitingErrors) {
        errors_.pop_front();
        ++counts_.errorsDropped;
    }
    errors_.emplace_back(errorTopic, reason);
    flush();
}

void Bridge::messageReceived(std::string_view topic, std::string_view payload, bool retained)
{
    if (settings_.discoveryPrefix && topic == *settings_.discoveryPrefix + "/status") {
        // Home Assistant came back: announce every board again.
        if (payload == "online") {
            for (Board& board : boards_) {
                board.discoveryDue = true;
                markDue(board);
            }
            flush();
        }
        return;
    }
    const std::string head = settings_.prefix + "/";
    constexpr std::string_view tail = "/set";
    // The size check keeps head and tail from sharing a slash: zuvezuz/set has 11 characters,
    // fewer than the 8 + 4 needed, and the subtraction below would wrap around. An empty name is
    // turned away as well.
    if (!topic.starts_with(head) || !topic.ends_with(tail)
        || topic.size() <= head.size() + tail.size())
        return;
    // In zuvezuz/lab/set, 15 characters long, the name starts at 8 and has 15 - 8 - 4 = 3
    // characters: lab.
    const std::string name(topic.substr(head.size(), topic.size() - head.size() - tail.size()));
    if (name.find('/') != std::string::npos)
        return;
    const auto it = byName_.find(name);
    if (it == byName_.end()) {
        refuseCommand(head + name + "/error", "no board is named " + name);
        return;
    }
    Board& board = boards_[it->second];
    if (retained) {
        // The broker hands a retained command to every new subscriber: sent,
        // it would set the outputs again at each start of the bridge.
        refuseCommand(board.errorTopic,
            "a retained command is not sent; publish commands without the retain flag");
        return;
    }
    CommandReading reading = readCommandJson(payload, board.lastCommand);
    if (!reading.command) {
        refuseCommand(board.errorTopic, reading.refusal);
        return;
    }
    const std::string failure = sender_.sendCommand(
        board.address, board.commandPort, encodeBoardCommand(*reading.command));
    if (!failure.empty()) {
        refuseCommand(board.errorTopic, "the command could not be sent: " + failure);
        return;
    }
    // Replaced only after a successful send, so a refused or failed command does not become the
    // base for reading the next one.
    board.lastCommand = std::move(*reading.command);
    ++counts_.commandsSent;
}

} // namespace zuvezuz::bridge
