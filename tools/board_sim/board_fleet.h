#pragma once
// Many simulated boards at consecutive addresses (--boards N from --address
// on), each with its own state and socket, so that a receiver sees N senders.
// Their unasked status datagrams are paced together by one timer, round the
// boards in turn, at --rate per board.

#include "board_state.h"
#include "udp_side.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QCommandLineParser;

namespace zuvezuz::sim {

class BoardFleet final : public QObject {
    Q_OBJECT
public:
    // `side` holds the first board's address, the rate and the count per board.
    BoardFleet(int boards, const BoardSettings& board, const UdpSideSettings& side,
        QObject* parent = nullptr);
    ~BoardFleet() override;

    static void addOptions(QCommandLineParser& parser);
    // The number of boards asked for (1 without --boards), or nothing with `error` set.
    [[nodiscard]] static std::optional<int> boardsFrom(
        const QCommandLineParser& parser, QString& error);

    // Binds every board's socket, then starts the unasked datagrams, if any.
    [[nodiscard]] bool start(QString& error);

    [[nodiscard]] qint64 answered() const;
    [[nodiscard]] qint64 unaskedSent() const { return m_sent; }
    [[nodiscard]] qint64 sendFailures() const;
    [[nodiscard]] double unaskedSeconds() const { return m_seconds; }

Q_SIGNALS:
    // Every board has sent its `unaskedCount` datagrams.
    void unaskedDone();

private:
    void sendDue();

    UdpSideSettings m_settings;
    std::vector<std::unique_ptr<BoardState>> m_states;
    std::vector<std::unique_ptr<UdpSide>> m_sides;
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
    std::size_t m_next = 0; // the board whose turn it is
    qint64 m_sent = 0;
    double m_seconds = 0;
};

} // namespace zuvezuz::sim
