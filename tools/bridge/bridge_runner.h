#pragma once
// The bridge as a running program: one thread that waits on the status
// socket, the broker connection and the termination signals together, looks
// the broker's name up off that thread, makes a new connection with growing
// pauses when the broker goes away, and stops cleanly (state "offline",
// DISCONNECT) on SIGINT or SIGTERM.

#include "background_lookup.h"
#include "bridge.h"
#include "bridge_options.h"
#include "mqtt_connection.h"
#include "reconnect_pause.h"
#include "udp_endpoint.h"

#include <memory>
#include <optional>

namespace zuvezuz::bridge {

class BridgeRunner final : public CommandSender, public ConnectionEvents {
public:
    explicit BridgeRunner(BridgeOptions options);

    // Binds the status port (exit 69 when taken), runs until a termination
    // signal and returns the exit code; a refused login throws (exit 77).
    int run();

    // What the bridge and the connection call back.
    std::string sendCommand(
        std::uint32_t address, std::uint16_t port, const CommandDatagram& datagram) override;
    void messageArrived(std::string_view topic, std::string_view payload, bool retained) override;

private:
    void settleConnection(Bridge& bridge, Clock::time_point now);
    // Starts the connection once the broker's name has an address.
    void connectWhenFound(Bridge& bridge, Clock::time_point now);
    void tryAgainLater(Bridge& bridge, const std::string& reason, Clock::time_point now);
    void readDatagrams(Bridge& bridge);
    void stopCleanly(TerminationSignal& termination);
    void say(const std::string& line) const;
    [[nodiscard]] std::string brokerText() const;

    BridgeOptions options_;
    std::optional<tools::UdpEndpoint> endpoint_;
    Bridge* bridge_ = nullptr;
    std::unique_ptr<BackgroundLookup> lookup_; // while the broker's name is looked up
    std::unique_ptr<MqttConnection> connection_;
    bool attached_ = false;
    Clock::time_point reconnectAt_;
    Clock::time_point connectingSince_;
    ReconnectPause pause_;
    std::string fromText_;
};

} // namespace zuvezuz::bridge
