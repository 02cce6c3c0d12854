/*
 * Drives one libmosquitto client from the caller's poll loop and reduces what happens to it to a
 * state and a reason. The constructor configures the client, start() begins connecting, and
 * handleIo() and keepAlive() let the library work, which runs the static callbacks from inside
 * such calls. Errors from return values and from callbacks meet in fail(), where the first cause
 * wins; a refused login gets a state of its own. Once Failed or LoginRefused, the object does no
 * more I/O and has to be replaced.
 */
#include "mqtt_connection.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace zuvezuz::bridge {

namespace {

    constexpr char kOffline[] = "offline";

    // With MOSQ_ERR_ERRNO the cause lies in errno, so this has to run before another call
    // overwrites it.
    std::string errorText(int result)
    {
        if (result == MOSQ_ERR_ERRNO)
            return std::strerror(errno);
        return mosquitto_strerror(result);
    }

} // namespace

// Has to exist before the first client is made and outlive the last; main() declares it ahead of
// the runner, so it is destroyed after it.
MqttLibrary::MqttLibrary() { mosquitto_lib_init(); }

MqttLibrary::~MqttLibrary() { mosquitto_lib_cleanup(); }

// Copies the settings but keeps only a reference to `events`, which must outlive the connection.
// Failures here do not throw: they leave the state Failed, so the owner must look at state().
MqttConnection::MqttConnection(const BrokerSettings& settings, ConnectionEvents& events)
    : settings_(settings), events_(events)
{
    // A clean session with an id of the library's choosing: the bridge needs
    // nothing kept by the broker between connections, it publishes its state
    // afresh each time.
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) {
        fail(std::string("cannot make an MQTT client: ") + std::strerror(errno));
        return;
    }
    mosquitto_connect_callback_set(client_, &MqttConnection::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttConnection::onDisconnect);
    mosquitto_publish_callback_set(client_, &MqttConnection::onPublish);
    mosquitto_message_callback_set(client_, &MqttConnection::onMessage);
    // Only until connected: the library formats every line it logs, a few
    // per message, for whoever listens; its words are wanted for a failed
    // TLS handshake.
    mosquitto_log_callback_set(client_, &MqttConnection::onLog);
    // Every message of the window goes out at once; none waits in the library.
    mosquitto_max_inflight_messages_set(client_, unsigned(settings_.window));
    // Statuses are small and wanted at once: no waiting for more to fill a segment.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    // The will travels in the CONNECT packet, so it is set before start(). sizeof counts the
    // terminating zero: 8 - 1 gives the 7 bytes of "offline".
    check(mosquitto_will_set(
              client_, settings_.willTopic.c_str(), int(sizeof kOffline - 1), kOffline, 1, true),
        "the last will");
    if (!settings_.username.empty())
        check(mosquitto_username_pw_set(client_, settings_.username.c_str(),
                  settings_.password.empty() ? nullptr : settings_.password.c_str()),
            "the login");
    if (settings_.tls) {
        if (settings_.caFile.empty())
            mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        check(mosquitto_tls_set(client_,
                  settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(), nullptr, nullptr,
                  nullptr, nullptr),
            "TLS");
    }
}

MqttConnection::~MqttConnection()
{
    if (client_)
        mosquitto_destroy(client_);
}

// Both end states are final, so the first reason is kept. A read error, for instance, may be
// reported by onDisconnect and again by the check() around the read; the second report changes
// nothing.
void MqttConnection::fail(const std::string& reason)
{
    if (state_ == State::Failed || state_ == State::LoginRefused)
        return;
    state_ = State::Failed;
    reason_ = reason;
}

std::string MqttConnection::describe(int result) const
{
    // Fetched first, while errno still belongs to the failed call.
    std::string text = errorText(result);
    // "A TLS error occurred." says nothing of a certificate that failed.
    if ((result == MOSQ_ERR_TLS || result == MOSQ_ERR_TLS_HANDSHAKE) && !libraryError_.empty())
        text += " (" + libraryError_ + ")";
    return text;
}

void MqttConnection::check(int result, const char* during)
{
    if (result != MOSQ_ERR_SUCCESS)
        fail(std::string(during) + ": " + describe(result));
}

void MqttConnection::start(const std::string& address)
{
    // Also covers a constructor that failed, where client_ may be null.
    if (state_ != State::Connecting)
        return;
    const int result = mosquitto_connect_async(
        client_, address.c_str(), settings_.port, settings_.keepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS)
        fail(result == MOSQ_ERR_EAI ? "host " + settings_.host + " not found" : describe(result));
}

int MqttConnection::socket() const { return client_ ? mosquitto_socket(client_) : -1; }

bool MqttConnection::wantsWrite() const { return client_ && mosquitto_want_write(client_); }

void MqttConnection::handleIo(bool readable, bool writable)
{
    if (state_ == State::Failed || state_ == State::LoginRefused)
        return;
    if (readable)
        check(mosquitto_loop_read(client_, 1), "reading");
    // The read may have ended the connection through a callback, so the state is tested again. It
    // may also have queued a reply, so the library is asked afresh whether it wants to write.
    if (state_ != State::Failed && state_ != State::LoginRefused
        && (writable || mosquitto_want_write(client_)))
        check(mosquitto_loop_write(client_, 1), "writing");
}

void MqttConnection::keepAlive()
{
    if (state_ == State::Connected)
        check(mosquitto_loop_misc(client_), "keep-alive");
}

bool MqttConnection::publish(
    const std::string& topic, std::string_view payload, int qos, bool retain)
{
    // With a window of 256, the message after 256 unconfirmed ones is refused. The connection
    // stays up, and the caller offers its newest state later.
    if (state_ != State::Connected || unconfirmed_ >= settings_.window)
        return false;
    const int result = mosquitto_publish(
        client_, nullptr, topic.c_str(), int(payload.size()), payload.data(), qos, retain);
    if (result != MOSQ_ERR_SUCCESS) {
        // Unlike a full window, an error from the library ends the connection.
        check(result, "publishing");
        return false;
    }
    ++unconfirmed_;
    return true;
}

// Does nothing unless connected. As sessions are clean, each new connection has to subscribe
// again.
void MqttConnection::subscribe(const std::string& filter, int qos)
{
    if (state_ == State::Connected)
        check(mosquitto_subscribe(client_, nullptr, filter.c_str(), qos), "subscribing");
}

void MqttConnection::disconnect()
{
    if (state_ == State::Connected)
        mosquitto_disconnect(client_);
    // Reached in every state: an attempt still connecting ends here without a DISCONNECT, and an
    // earlier failure keeps its reason.
    fail("disconnected");
}

// `self` is the pointer given to mosquitto_new().
void MqttConnection::onConnect(mosquitto*, void* self, int result)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    if (result == 0) {
        connection.state_ = State::Connected;
        mosquitto_log_callback_set(connection.client_, nullptr);
        return;
    }
    const std::string reason
        = std::string("the broker refused the connection: ") + mosquitto_connack_string(result);
    // 4: bad user name or password, 5: not authorised.
    if (result == 4 || result == 5) {
        // Set directly, as fail() would make it Failed. The disconnect callback that may follow
        // goes through fail(), which leaves this state alone.
        connection.state_ = State::LoginRefused;
        connection.reason_ = reason;
        return;
    }
    connection.fail(reason);
}

void MqttConnection::onDisconnect(mosquitto*, void* self, int result)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    connection.fail(result == MOSQ_ERR_SUCCESS ? "disconnected"
                                               : "connection lost (" + errorText(result) + ")");
}

void MqttConnection::onPublish(mosquitto*, void* self, int)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    if (connection.unconfirmed_ > 0)
        --connection.unconfirmed_;
}

void MqttConnection::onLog(mosquitto*, void* self, int level, const char* text)
{
    // `level` is a bit mask. The text is copied, since the library's buffer need not outlast the
    // callback.
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttConnection*>(self)->libraryError_ = text;
}

void MqttConnection::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    // Topic and payload are views into the library's message, valid only during this call; a
    // receiver that needs them later must copy them.
    auto& connection = *static_cast<MqttConnection*>(self);
    connection.events_.messageArrived(message->topic,
        { static_cast<const char*>(message->payload), std::size_t(message->payloadlen) },
        message->retain);
}

} // namespace zuvezuz::bridge
