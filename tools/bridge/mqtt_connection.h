#pragma once
// One connection to the broker through libmosquitto, driven by the bridge's
// own poll loop (no thread of the library's). A connection is used once: when
// it is lost, its owner makes a new one, so that nothing the old one still
// held (statuses already out of date) is sent after the newest.

#include "message_sink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct mosquitto;
struct mosquitto_message;

namespace zuvezuz::bridge {

struct BrokerSettings {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string caFile; // empty with tls: the system's certificate authorities
    std::string username; // empty: no login
    std::string password;
    int keepAliveSeconds = 30;
    std::string willTopic; // set to "offline" (retained) by the broker when the bridge vanishes
    // Messages handed to the library and not yet confirmed, at most; beyond
    // that publish() refuses, so the library never holds a long queue.
    std::size_t window = 256;
};

// What happens on a connection, told from inside its I/O calls.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    virtual void messageArrived(std::string_view topic, std::string_view payload, bool retained)
        = 0;
};

class MqttConnection final : public MessageSink {
public:
    enum class State { Connecting, Connected, Failed, LoginRefused };

    MqttConnection(const BrokerSettings& settings, ConnectionEvents& events);
    ~MqttConnection() override;
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // Starts connecting to `address`, the broker's host or an address found
    // for it (a host name is looked up here, blocking); the state says how
    // it goes on. Messages name the broker's host whichever it is.
    void start(const std::string& address);

    [[nodiscard]] State state() const { return state_; }
    // Why the state is Failed or LoginRefused.
    [[nodiscard]] const std::string& reason() const { return reason_; }

    // The socket to wait on (-1 when there is none) and whether to wait for
    // room to write as well.
    [[nodiscard]] int socket() const;
    [[nodiscard]] bool wantsWrite() const;
    // After a wait: reads and writes what the socket allows.
    void handleIo(bool readable, bool writable);
    // Keep-alive pings; call about once a second.
    void keepAlive();

    bool publish(const std::string& topic, std::string_view payload, int qos, bool retain) override;
    void subscribe(const std::string& filter, int qos);
    // Sends DISCONNECT (so the broker drops the last will) and closes.
    void disconnect();
    // Ends a connection that took too long to come up.
    void abandon(const std::string& reason) { fail(reason); }

    // Messages handed over and not yet confirmed by the broker (QoS 1) or
    // written to the socket (QoS 0).
    [[nodiscard]] std::size_t unconfirmed() const { return unconfirmed_; }

private:
    static void onConnect(mosquitto*, void* self, int result);
    static void onDisconnect(mosquitto*, void* self, int result);
    static void onPublish(mosquitto*, void* self, int messageId);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void fail(const std::string& reason);
    [[nodiscard]] std::string describe(int result) const;
    void check(int result, const char* during);

    BrokerSettings settings_;
    ConnectionEvents& events_;
    mosquitto* client_ = nullptr;
    State state_ = State::Connecting;
    std::string reason_;
    std::string libraryError_; // the library's last error line (OpenSSL's reason)
    std::size_t unconfirmed_ = 0;
};

// libmosquitto's process-wide set-up, for the life of main().
class MqttLibrary final {
public:
    MqttLibrary();
    ~MqttLibrary();
    MqttLibrary(const MqttLibrary&) = delete;
    MqttLibrary& operator=(const MqttLibrary&) = delete;
};

} // namespace zuvezuz::bridge
