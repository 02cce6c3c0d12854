/*
 * Connects to a broker on loopback and collects what arrives for a test to inspect. libmosquitto's
 * network thread runs the callbacks: a successful connection triggers the subscription, its
 * confirmation sets a flag, and arriving messages are appended to a list. The test thread waits
 * for that flag in connect() and then reads copies of the list. One mutex guards both the flag and
 * the list.
 */
#pragma once
// The test's own MQTT client (libmosquitto with its network thread): it
// subscribes, keeps every message that arrives, and publishes commands.

#include <mosquitto.h>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtTest>

struct ReceivedMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class TestMqttClient {
public:
    TestMqttClient()
    {
        mosquitto_lib_init();
        // With no id given the library makes one up, which it allows only for a clean session
        // (true).
        client_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(client_, &TestMqttClient::onMessage);
        mosquitto_connect_callback_set(client_, &TestMqttClient::onConnect);
        mosquitto_subscribe_callback_set(client_, &TestMqttClient::onSubscribe);
    }
    ~TestMqttClient()
    {
        // The order matters: without force, loop_stop() waits for the network thread, which ends
        // after the disconnect. The client may be destroyed only then.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
        mosquitto_lib_cleanup();
    }

    // Connects and subscribes to `filter` (QoS 1); waits until subscribed.
    [[nodiscard]] bool connect(quint16 port, const char* filter = "#")
    {
        // Set before the network thread starts, because onConnect reads it there without the lock.
        filter_ = filter;
        if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS)
            return false;
        QDeadlineTimer deadline(5000);
        while (!subscribed() && !deadline.hasExpired())
            QTest::qWait(10);
        return subscribed();
    }

    void publish(const QString& topic, const QByteArray& payload, bool retain = false)
    {
        mosquitto_publish(client_, nullptr, topic.toUtf8().constData(), int(payload.size()),
            payload.constData(), 1, retain);
    }

    [[nodiscard]] QList<ReceivedMessage> messages() const
    {
        QMutexLocker lock(&mutex_);
        return messages_;
    }
    [[nodiscard]] QList<ReceivedMessage> on(const QString& topic) const
    {
        QList<ReceivedMessage> found;
        // messages() takes the lock and returns a copy, so the search runs unlocked; locking here
        // as well would deadlock, as QMutex is not recursive.
        for (const ReceivedMessage& message : messages())
            if (message.topic == topic)
                found << message;
        return found;
    }
    // The payload of the last message on `topic` (empty when none came).
    [[nodiscard]] QByteArray last(const QString& topic) const
    {
        const QList<ReceivedMessage> found = on(topic);
        return found.isEmpty() ? QByteArray() : found.last().payload;
    }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        messages_.clear();
    }

private:
    [[nodiscard]] bool subscribed() const
    {
        QMutexLocker lock(&mutex_);
        return subscribed_;
    }

    static void onConnect(mosquitto* client, void* self, int result)
    {
        auto* me = static_cast<TestMqttClient*>(self);
        // A refused connection never subscribes, so connect() returns false after its 5 seconds.
        if (result != 0)
            return;
        mosquitto_subscribe(client, nullptr, me->filter_.constData(), 1);
    }

    static void onSubscribe(mosquitto*, void* self, int, int, const int*)
    {
        auto* me = static_cast<TestMqttClient*>(self);
        QMutexLocker lock(&me->mutex_);
        me->subscribed_ = true;
    }

    static void onMessage(mosquitto*, void* self, const mosquitto_message* message)
    {
        auto* me = static_cast<TestMqttClient*>(self);
        QMutexLocker lock(&me->mutex_);
        // Copied because the library frees the message once the callback returns.
        me->messages_.append({ QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
            message->retain });
    }

    mosquitto* client_ = nullptr;
    QByteArray filter_;
    mutable QMutex mutex_;
    QList<ReceivedMessage> messages_;
    bool subscribed_ = false;
};
