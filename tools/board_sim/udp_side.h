#pragma once
// The simulated board's network side: answers each command datagram with a
// status datagram and can send status datagrams unasked at a steady rate.

#include "board_state.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

class QCommandLineParser;

namespace zuvezuz::sim {

struct UdpSideSettings {
    QHostAddress bindAddress { QHostAddress::LocalHost };
    quint16 listenPort = 8000; // 0: any free port
    quint16 replyPort = 5002; // where status datagrams go, on the sender's address
    QHostAddress unaskedTo { QHostAddress::LocalHost };
    double unaskedRate = 0; // datagrams per second; 0 sends none, infinity as fast as possible
    qint64 unaskedCount = -1; // stop after this many; -1 never stops
};

class UdpSide final : public QObject {
    Q_OBJECT
public:
    UdpSide(BoardState& board, const UdpSideSettings& settings, QObject* parent = nullptr);

    static void addOptions(QCommandLineParser& parser);
    // The settings the command line asks for, or nothing with `error` set.
    [[nodiscard]] static std::optional<UdpSideSettings> settingsFrom(
        const QCommandLineParser& parser, QString& error);

    // Binds the socket and starts the unasked datagrams, if any.
    [[nodiscard]] bool start(QString& error);

    // One status datagram unasked to the settings' address and reply port,
    // counted; false when it could not go out (a full socket buffer). For a
    // fleet that paces many boards itself.
    bool sendUnasked();

    [[nodiscard]] quint16 localPort() const { return m_socket.localPort(); }
    [[nodiscard]] qint64 answered() const { return m_answered; }
    [[nodiscard]] qint64 unaskedSent() const { return m_unaskedSent; }
    [[nodiscard]] qint64 sendFailures() const { return m_sendFailures; }
    [[nodiscard]] double unaskedSeconds() const { return m_unaskedSeconds; }

Q_SIGNALS:
    // All `unaskedCount` datagrams are out.
    void unaskedDone();

private:
    void readCommands();
    void sendDue();
    [[nodiscard]] bool sendStatus(const QHostAddress& to, quint16 port);

    BoardState& m_board;
    UdpSideSettings m_settings;
    QUdpSocket m_socket;
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
    qint64 m_answered = 0;
    qint64 m_unaskedSent = 0;
    qint64 m_sendFailures = 0;
    double m_unaskedSeconds = 0;
};

} // namespace zuvezuz::sim
