/*
 * Runs the bridge as a single poll loop over the UDP socket, the termination signal, the broker
 * connection and a running name lookup. Each round first settles the connection's state, then lets
 * Bridge do what is due and tell its next deadline, sleeps until the earliest deadline or an
 * event, and passes on what arrived. A connection goes from lookup to connecting to attached, and
 * any failure detaches Bridge and schedules another try. A refused login ends the run, while a
 * stop signal leaves the loop and announces the bridge offline before disconnecting.
 */
#include "bridge_runner.h"

#include "descriptor_wait.h"
#include "exit_codes.h"
#include "ipv4_text.h"
#include "number_text.h"
#include "termination.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuvezuz::bridge {

namespace {

    constexpr Clock::duration kKeepAliveTick = std::chrono::seconds(1);
    // How long a clean stop waits for the broker to confirm "offline".
    constexpr Clock::duration kStopWait = std::chrono::seconds(2);
    // How long a connection may take to be accepted (TCP, TLS and CONNACK):
    // a broker host that swallows the connection must not hold the bridge.
    constexpr Clock::duration kConnectWait = std::chrono::seconds(10);

    int millisecondsUntil(Clock::time_point deadline, Clock::time_point now)
    {
        if (deadline <= now)
            return 0;
        // Rounded up: 0.4 ms left becomes 1 ms. Rounded down it would be 0, and the loop would
        // spin until the deadline passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // Capped at a minute, which also keeps the value within an int; the loop works out its
        // deadline anew after each wait.
        return int(std::min<std::int64_t>(left.count(), 60000));
    }

    std::string secondsText(Clock::duration duration)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(duration).count());
        return text;
    }

    // What the run did, for the log of a service.
    std::string closingLine(const BridgeCounts& counts, std::optional<std::uint64_t> drops)
    {
        return "received " + intToText(counts.received) + " status datagrams, published "
            + intToText(counts.published) + " (" + intToText(counts.superseded)
            + " replaced by newer ones while the broker was away or slow), "
            + intToText(counts.commandsSent) + " commands sent, "
            + intToText(counts.commandsRefused) + " refused; kernel dropped "
            + (drops ? intToText(static_cast<std::int64_t>(*drops)) : std::string("unknown"));
    }

} // namespace

BridgeRunner::BridgeRunner(BridgeOptions options) : options_(std::move(options)) { }

void BridgeRunner::say(const std::string& line) const
{
    std::fprintf(stderr, "zuvezuz-bridge: %s\n", line.c_str());
}

std::string BridgeRunner::brokerText() const
{
    const BrokerSettings& broker = options_.broker;
    // Puts back the brackets that the option reader removed from an IPv6 address, so that the port
    // can be told from it.
    const bool bracket = broker.host.find(':') != std::string::npos;
    return std::string(broker.tls ? "mqtts://" : "mqtt://") + (bracket ? "[" : "") + broker.host
        + (bracket ? "]" : "") + ":" + intToText(broker.port);
}

std::string BridgeRunner::sendCommand(
    std::uint32_t address, std::uint16_t port, const CommandDatagram& datagram)
{
    // Turns the exception into the text Bridge expects, where empty means sent. One unreachable
    // board therefore ends up as a message on its error topic and does not stop the loop.
    try {
        endpoint_->send({ address, port }, datagram);
        return {};
    } catch (const tools::Failure& failure) {
        return failure.what();
    }
}

void BridgeRunner::messageArrived(std::string_view topic, std::string_view payload, bool retained)
{
    // The connection can outlive the Bridge, which is a local of run(); the pointer is null
    // whenever there is none.
    if (bridge_)
        bridge_->messageReceived(topic, payload, retained);
}

// Called at least once per round, and cheap when nothing has changed. It may leave connection_
// empty, so callers have to check it again afterwards.
void BridgeRunner::settleConnection(Bridge& bridge, Clock::time_point now)
{
    if (!connection_) {
        connectWhenFound(bridge, now);
        if (!connection_)
            return;
    }
    if (connection_->state() == MqttConnection::State::Connecting
        && now - connectingSince_ >= kConnectWait)
        connection_->abandon("no answer within " + secondsText(kConnectWait));
    // The state is read again here, after the time limit above may have ended the attempt.
    switch (connection_->state()) {
    case MqttConnection::State::Connecting:
        return;
    case MqttConnection::State::Connected:
        // Runs once per connection. The pause is reset only now, so a broker that accepts TCP but
        // never the session keeps getting longer pauses. Subscriptions go before attach(), which
        // offers every board's messages at once.
        if (!attached_) {
            say("connected to " + brokerText());
            pause_.reset();
            for (const std::string& filter : bridge.subscriptions())
                connection_->subscribe(filter, 1);
            attached_ = true;
            bridge.attach(connection_.get());
        }
        return;
    case MqttConnection::State::LoginRefused:
        bridge.attach(nullptr);
        throw tools::Failure(tools::kExitNoPermission, brokerText() + ": " + connection_->reason());
    case MqttConnection::State::Failed:
        tryAgainLater(bridge, connection_->reason(), now);
        return;
    }
}

// Takes several rounds for one attempt: it starts the lookup, returns while that runs, and
// connects once an answer is there. reconnectAt_ holds back only the start of a lookup.
void BridgeRunner::connectWhenFound(Bridge& bridge, Clock::time_point now)
{
    if (!lookup_) {
        if (now < reconnectAt_)
            return;
        // Off the loop: a name server that never answers must not keep the
        // loop from taking statuses or hearing a stop.
        lookup_ = std::make_unique<BackgroundLookup>(options_.broker.host);
    }
    if (!lookup_->done())
        return;
    // Copied before the lookup is dropped. Each attempt looks the host up afresh, so a broker that
    // moved to another address is found again.
    const std::vector<std::string> addresses = lookup_->addresses();
    lookup_.reset();
    if (addresses.empty()) {
        tryAgainLater(bridge, "host " + options_.broker.host + " not found", now);
        return;
    }
    connection_ = std::make_unique<MqttConnection>(options_.broker, *this);
    // Over TLS the library is given the name, which it checks the broker's
    // certificate against and sends as the server's name; it looks the name
    // up once more, just after the name server has answered it. Without TLS
    // the address found saves that second lookup.
    connection_->start(options_.broker.tls ? options_.broker.host : addresses.front());
    attached_ = false;
    connectingSince_ = now;
}

void BridgeRunner::tryAgainLater(Bridge& bridge, const std::string& reason, Clock::time_point now)
{
    // Bridge must let go of the connection before it is destroyed below, or its next flush() would
    // use a dangling pointer. The reason may belong to the connection too, so it is said before
    // the reset.
    bridge.attach(nullptr);
    const Clock::duration pause = pause_.next();
    say(brokerText() + ": " + reason + "; trying again in " + secondsText(pause));
    connection_.reset();
    attached_ = false;
    reconnectAt_ = now + pause;
}

void BridgeRunner::readDatagrams(Bridge& bridge)
{
    const int count = endpoint_->readWaiting();
    const DatagramBatch& batch = endpoint_->batch();
    // One time serves the whole batch. Bridge renders each datagram to JSON before returning, so
    // nothing refers to the batch when it is filled again.
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t sender = batch.senderAddress(i);
        fromText_ = formatIPv4(sender);
        const std::span<const char> data = batch.data(i);
        bridge.statusReceived(sender,
            { batch.receivedAtUs(i), fromText_, batch.senderPort(i),
                { reinterpret_cast<const std::uint8_t*>(data.data()), data.size() } },
            now);
    }
}

void BridgeRunner::stopCleanly(TerminationSignal& termination)
{
    if (!connection_ || !attached_ || connection_->state() != MqttConnection::State::Connected)
        return;
    // The last will is only for a bridge that vanishes: a clean stop says
    // "offline" itself, waits for the broker to confirm it, then disconnects.
    const Clock::time_point giveUp = Clock::now() + kStopWait;
    bool published = false;
    while (Clock::now() < giveUp && connection_->state() == MqttConnection::State::Connected) {
        // The sink may have no room at first, so the message is offered again each round until it
        // is taken.
        if (!published)
            published = connection_->publish(bridge_->bridgeStateTopic(), "offline", 1, true);
        // Counts everything unconfirmed, so statuses sent just before the stop are waited for as
        // well.
        if (published && connection_->unconfirmed() == 0)
            break;
        DescriptorWatch watches[2]
            = { { connection_->socket(), connection_->wantsWrite() }, { termination.handle() } };
        if (waitForDescriptors(watches, millisecondsUntil(giveUp, Clock::now())) < 0)
            break;
        if (watches[1].readable)
            break; // asked twice: stop at once
        connection_->handleIo(watches[0].readable, watches[0].writable);
    }
    connection_->disconnect();
}

int BridgeRunner::run()
{
    endpoint_.emplace(tools::UdpEndpoint::listeningOn(options_.listen));
    TerminationSignal termination;
    for (const std::string& warning : options_.warnings)
        say(warning);
    Clock::time_point now = Clock::now();
    // Bridge lives only as long as this call, and bridge_ lets broker messages reach it. Both ways
    // out of this method therefore clear the pointer.
    Bridge bridge(options_.bridge, options_.boards, *this, now);
    bridge_ = &bridge;
    bridge.note = [this](const std::string& line) { say(line); };
    reconnectAt_ = now;
    Clock::time_point nextKeepAlive = now + kKeepAliveTick;
    try {
        for (;;) {
            now = Clock::now();
            settleConnection(bridge, now);
            if (connection_ && now >= nextKeepAlive) {
                connection_->keepAlive();
                nextKeepAlive = now + kKeepAliveTick;
                // Keeping alive may have found the connection dead; settling again starts the
                // retry in this round, and the wake time below is worked out from the new state.
                settleConnection(bridge, now);
            }
            Clock::time_point wake = bridge.tick(now);
            // Without a connection the next wake is the retry time, but not during a lookup: its
            // start time has already passed and would make the loop spin. The lookup's own
            // descriptor wakes the loop instead.
            if (connection_)
                wake = std::min(wake, nextKeepAlive);
            else if (!lookup_)
                wake = std::min(wake, reconnectAt_);
            if (connection_ && !attached_)
                wake = std::min(wake, connectingSince_ + kConnectWait);
            DescriptorWatch watches[4]
                = { { endpoint_->descriptor() }, { termination.handle() }, {}, {} };
            if (connection_)
                watches[2] = { connection_->socket(), connection_->wantsWrite() };
            if (lookup_)
                watches[3] = { lookup_->descriptor() };
            // The time is read anew because the steps above took some of it; with the round's
            // older time the loop would sleep too long.
            const int ready = waitForDescriptors(watches, millisecondsUntil(wake, Clock::now()));
            if (ready < 0)
                throw tools::Failure(
                    tools::kExitIoError, std::string("poll: ") + std::strerror(-ready));
            if (watches[1].readable && termination.take())
                break;
            // The connection's state may change in here; the next round's settleConnection() acts
            // on it. Reading and writing can make room in the sink, hence the flush for what was
            // refused earlier.
            if ((watches[2].readable || watches[2].writable) && connection_) {
                connection_->handleIo(watches[2].readable, watches[2].writable);
                if (attached_)
                    bridge.flush();
            }
            if (watches[0].readable)
                readDatagrams(bridge);
        }
        stopCleanly(termination);
    } catch (...) {
        // The local Bridge is destroyed as the exception leaves, while the connection remains a
        // member and could still deliver a message.
        bridge_ = nullptr;
        throw;
    }
    say(closingLine(bridge.counts(), endpoint_->kernelDrops()));
    bridge_ = nullptr;
    return tools::kExitOk;
}

} // namespace zuvezuz::bridge
