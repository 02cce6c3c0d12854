/*
 * Plays several boards in one process, each with its own state and UDP side on consecutive IPv4
 * addresses. boardsFrom checks the count and the address range, which the constructor takes as
 * given. start brings up the sides and then one shared timer, whose ticks run sendDue: it compares
 * the elapsed time with m_sent and hands the datagrams due to the sides in turn through m_next.
 */
#include "board_fleet.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuvezuz::sim {

namespace {

    // Datagrams sent per turn of the event loop at most, as for one board.
    constexpr qint64 kMaxBurst = 1024;
    constexpr int kMaxBoards = 65536;

} // namespace

BoardFleet::BoardFleet(
    int boards, const BoardSettings& board, const UdpSideSettings& side, QObject* parent)
    : QObject(parent), m_settings(side)
{
    const quint32 first = side.bindAddress.toIPv4Address();
    for (int i = 0; i < boards; ++i) {
        UdpSideSettings own = side;
        own.bindAddress = QHostAddress(first + quint32(i));
        // The fleet paces every board itself.
        own.unaskedRate = 0;
        own.unaskedCount = -1;
        // The state comes first because its side is built on a reference to it; held by pointer,
        // it stays at the same address while the vector grows.
        m_states.push_back(std::make_unique<BoardState>(board));
        m_sides.push_back(std::make_unique<UdpSide>(*m_states.back(), own));
    }
    connect(&m_paceTimer, &QTimer::timeout, this, &BoardFleet::sendDue);
}

BoardFleet::~BoardFleet() = default;

void BoardFleet::addOptions(QCommandLineParser& parser)
{
    parser.addOption({ "boards",
        "Play <n> boards at --address and the addresses after it, each with its own socket; "
        "--rate and --count are per board.",
        "n", "1" });
}

std::optional<int> BoardFleet::boardsFrom(const QCommandLineParser& parser, QString& error)
{
    bool ok = false;
    const int boards = parser.value("boards").toInt(&ok);
    if (!ok || boards < 1 || boards > kMaxBoards) {
        error = QStringLiteral("--boards: not a number of boards (1 to %1): %2")
                    .arg(kMaxBoards)
                    .arg(parser.value("boards"));
        return std::nullopt;
    }
    const quint64 last
        = quint64(QHostAddress(parser.value("address")).toIPv4Address()) + quint64(boards) - 1;
    if (last > std::numeric_limits<quint32>::max()) {
        error = QStringLiteral("--boards: %1 boards from %2 run past 255.255.255.255")
                    .arg(boards)
                    .arg(parser.value("address"));
        return std::nullopt;
    }
    return boards;
}

bool BoardFleet::start(QString& error)
{
    for (const auto& side : m_sides)
        if (!side->start(error))
            return false;
    if (m_settings.unaskedRate > 0) {
        const double total = m_settings.unaskedRate * double(m_sides.size());
        // 4 boards at 10 a second make 40 in total, a tick every 25 ms. Above 1000 a second the
        // tick stays at 1 ms and several datagrams fall due in each.
        const int intervalMs = std::isinf(total) ? 0 : std::clamp(int(1000.0 / total), 1, 100);
        m_paceTimer.setTimerType(Qt::PreciseTimer);
        m_paceTimer.setInterval(intervalMs);
        m_paceClock.start();
        m_paceTimer.start();
        QTimer::singleShot(0, this, &BoardFleet::sendDue);
    }
    return true;
}

void BoardFleet::sendDue()
{
    // The single shot from start can arrive after a tick has already finished the count; without
    // this, unaskedDone would be emitted twice.
    if (!m_paceTimer.isActive())
        return;
    const auto boards = qint64(m_sides.size());
    const double total = m_settings.unaskedRate * double(boards);
    qint64 due = std::isinf(total)
        ? m_sent + kMaxBurst
        // The first round goes at once, then one datagram every 1/total seconds.
        : static_cast<qint64>(double(m_paceClock.nsecsElapsed()) * 1e-9 * total) + boards;
    if (m_settings.unaskedCount >= 0)
        due = std::min(due, m_settings.unaskedCount * boards);
    // What the cap holds back stays due, since m_sent counts only datagrams sent, and later ticks
    // catch up.
    due = std::min(due, m_sent + kMaxBurst);
    while (m_sent < due) {
        if (!m_sides[m_next]->sendUnasked())
            break; // this board's turn comes again next tick
        ++m_sent;
        m_next = (m_next + 1) % m_sides.size();
    }
    // A count of 0 ends here on the first call, with nothing sent.
    if (m_settings.unaskedCount >= 0 && m_sent >= m_settings.unaskedCount * boards) {
        m_paceTimer.stop();
        m_seconds = double(m_paceClock.nsecsElapsed()) * 1e-9;
        Q_EMIT unaskedDone();
    }
}

qint64 BoardFleet::answered() const
{
    qint64 total = 0;
    for (const auto& side : m_sides)
        total += side->answered();
    return total;
}

qint64 BoardFleet::sendFailures() const
{
    qint64 total = 0;
    for (const auto& side : m_sides)
        total += side->sendFailures();
    return total;
}

} // namespace zuvezuz::sim
