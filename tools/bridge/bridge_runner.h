#pragma once
// The bridge as a running program: one thread that waits on the status
// socket, the broker connection and the termination signals together, makes
// a new connection with growing pauses when the broker goes away, and stops
// cleanly (state "offline", DISCONNECT) on SIGINT or SIGTERM.

#include "bridge.h"
#include "bridge_options.h"
#include "mqtt_connection.h"
#include "udp_endpoint.h"

#include <memory>
#include <optional>

namespace zuvezuz::bridge {

// The pause before the next connection attempt: 0.5 s, doubled after each
// failure up to 30 s, back to the start once connected.
class ReconnectPause {
public:
    static constexpr Clock::duration kFirst = std::chrono::milliseconds(500);
    static constexpr Clock::duration kLast = std::chrono::seconds(30);

    Clock::duration next()
    {
        const Clock::duration pause = pause_;
        pause_ = std::min(pause_ * 2, kLast);
        return pause;
    }
    void reset() { pause_ = kFirst; }

private:
    Clock::duration pause_ = kFirst;
};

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
    void readDatagrams(Bridge& bridge);
    void stopCleanly(int signalFd);
    void say(const std::string& line) const;
    [[nodiscard]] std::string brokerText() const;

    BridgeOptions options_;
    std::optional<ctl::UdpEndpoint> endpoint_;
    Bridge* bridge_ = nullptr;
    std::unique_ptr<MqttConnection> connection_;
    bool attached_ = false;
    Clock::time_point reconnectAt_;
    Clock::time_point connectingSince_;
    ReconnectPause pause_;
    std::string fromText_;
};

} // namespace zuvezuz::bridge
