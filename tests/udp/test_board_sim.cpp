// The board simulator's network side, run in-process against a plain socket
// peer on loopback.
#include <QtTest>

#include <QCommandLineParser>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "command_datagram.h"
#include "status_datagram.h"
#include "board_fleet.h"
#include "udp_side.h"

using namespace zuvezuz;
using namespace zuvezuz::sim;

namespace {

// QByteArray copies the characters it is given, so the result outlives the local array it is built
// from.
QByteArray commandBytes(const CommandPositions& positions)
{
    const CommandDatagram bytes = encodeCommandDatagram(positions);
    return { reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()) };
}

// The decoder gets a view of the bytes and is done with it before this returns. A short or empty
// datagram decodes to zeros instead of failing, so a test has to check the size where a missing
// answer must not pass for a status of zeros.
StatusRecord statusOf(const QByteArray& bytes)
{
    return decodeStatusDatagram(
        { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) });
}

// A peer that plays the window: its own port stands in for 5002.
struct Peer {
    QUdpSocket socket;
    // Port 0 lets the system pick a free one. It is settled as soon as the constructor has run, so
    // settingsFor can read it straight away.
    Peer() { QVERIFY(socket.bind(QHostAddress::LocalHost, 0)); }

    // Waits with the event loop running, since the simulator shares it.
    QNetworkDatagram next()
    {
        // Limits the wait for one datagram to two seconds.
        QDeadlineTimer deadline(2000);
        // qWait() processes events between the looks at the socket, which is when the simulator
        // reads and answers. A blocking wait on this socket would hold up the very object it is
        // waiting for.
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(2);
        // After a timeout this gives an invalid datagram with no data, and the caller's checks
        // have to notice it.
        return socket.receiveDatagram();
    }
};

// Ties simulator and peer together: the simulator listens on a port the system picks, read back
// through localPort(), and sends to the peer's port. No fixed port is needed, so these tests can
// run beside others.
UdpSideSettings settingsFor(const Peer& peer)
{
    UdpSideSettings settings;
    settings.listenPort = 0;
    settings.replyPort = peer.socket.localPort();
    return settings;
}

} // namespace

// Simulator and peer share one thread. A test therefore gets an answer only while it lets the
// event loop run, through Peer::next(), a spy's wait() or QTRY_COMPARE.
class TestBoardSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersEachCommand();
    void ignoresWhatIsNoCommand();
    void sendsUnaskedAtItsRate();
    void fleetOfBoardsAtConsecutiveAddresses();
    void options_data();
    void options();
};

void TestBoardSim::answersEachCommand()
{
    Peer peer;
    // Starts the board clock at 90061 s, that is 1 day, 1 hour, 1 minute and 1 second, so that a
    // reported time is told apart from one counting from zero.
    BoardState board(BoardSettings { .plcTimeOffset = 90061 });
    UdpSide side(board, settingsFor(peer));
    QString error;
    QVERIFY2(side.start(error), qPrintable(error));

    CommandPositions first;
    first.outputs = { 1, 2, 128, 255 };
    first.control = 77;
    CommandPositions second;
    second.outputs = { 9, 8, 7, 6 };
    second.control = 100;

    // One command at a time, with its answer taken before the next goes out. The second set of
    // values shows that the state follows the latest command.
    for (const CommandPositions& command : { first, second }) {
        peer.socket.writeDatagram(commandBytes(command), QHostAddress::LocalHost, side.localPort());
        const QNetworkDatagram answer = peer.next();
        QCOMPARE(answer.data().size(), 80);
        // The answer comes from the port the command was sent to.
        QCOMPARE(answer.senderPort(), int(side.localPort()));
        const StatusRecord status = statusOf(answer.data());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(int(status.outputs[i]), command.outputs[i]);
        QCOMPARE(int(status.control), command.control);
        // Accepts 90061 to 90065, which leaves a slow machine almost five seconds between start
        // and answer.
        QVERIFY(status.plcTime >= 90061 && status.plcTime < 90061 + 5);
        // The bitwise OR is zero only if both error bytes are.
        QCOMPARE(status.error1 | status.error2, 0);
    }
    QCOMPARE(side.answered(), 2);
}

void TestBoardSim::ignoresWhatIsNoCommand()
{
    Peer peer;
    BoardState board;
    UdpSide side(board, settingsFor(peer));
    QString error;
    QVERIFY2(side.start(error), qPrintable(error));

    CommandPositions command;
    command.outputs = { 5, 5, 5, 5 };
    // The three datagrams share these bytes, so length alone sets them apart: 79, 81 and then 80.
    const QByteArray bytes = commandBytes(command);
    peer.socket.writeDatagram(bytes.left(79), QHostAddress::LocalHost, side.localPort());
    peer.socket.writeDatagram(bytes + '\x01', QHostAddress::LocalHost, side.localPort());
    // The valid one goes last. Once its answer is in, the two wrong lengths queued ahead of it
    // have been read too, so the count below covers them.
    peer.socket.writeDatagram(bytes, QHostAddress::LocalHost, side.localPort());

    const QNetworkDatagram answer = peer.next();
    QCOMPARE(statusOf(answer.data()).outputs[0], 5);
    QTRY_COMPARE(side.answered(), 1);
    // An answer to a wrong length would still be waiting here.
    QVERIFY(!peer.socket.hasPendingDatagrams());
}

void TestBoardSim::sendsUnaskedAtItsRate()
{
    Peer peer;
    BoardState board;
    UdpSideSettings settings = settingsFor(peer);
    // At 200 a second, 40 datagrams take about 0.2 s, far inside the 5 s wait.
    settings.unaskedRate = 200;
    settings.unaskedCount = 40;
    UdpSide side(board, settings);
    // Connected before start(), so the end of the series cannot slip by.
    QSignalSpy done(&side, &UdpSide::unaskedDone);
    QString error;
    QVERIFY2(side.start(error), qPrintable(error));

    QVERIFY(done.wait(5000));
    QCOMPARE(side.unaskedSent(), 40);

    QSet<int> adcCounts;
    // The datagrams have queued up in the peer's socket during the wait above, and are read only
    // now.
    for (int i = 0; i < 40; ++i) {
        const QNetworkDatagram status = peer.next();
        QCOMPARE(status.data().size(), 80);
        // A set keeps distinct values, so its size tells whether the ADC count changed during the
        // series.
        adcCounts.insert(statusOf(status.data()).adcCount);
    }
    // Paced, not one burst: the datagrams span time in which the ADC count moves.
    QVERIFY2(adcCounts.size() > 1, "the ADC count should move over time");
    QVERIFY(!peer.socket.hasPendingDatagrams());
}

// Three boards from 127.0.3.1: each sends its own count from its own address,
// in turn, and answers its own commands with its own state.
void TestBoardSim::fleetOfBoardsAtConsecutiveAddresses()
{
    Peer peer;
    UdpSideSettings settings = settingsFor(peer);
    settings.bindAddress = QHostAddress(QStringLiteral("127.0.3.1"));
    // One port serves the three boards, because their addresses differ. It is fixed since the
    // command below has to name it.
    settings.listenPort = 8123;
    settings.unaskedRate = 100;
    // The count applies per board: 3 boards with 4 datagrams make the 12 expected below.
    settings.unaskedCount = 4;
    BoardFleet fleet(3, BoardSettings {}, settings);
    QSignalSpy done(&fleet, &BoardFleet::unaskedDone);
    QString error;
    QVERIFY2(fleet.start(error), qPrintable(error));
    QVERIFY(done.wait(5000));
    QCOMPARE(fleet.unaskedSent(), 12);

    // Senders are kept in order of arrival. The address expected at place i ends in i % 3 + 1, so
    // places 0, 1, 2, 3 give 1, 2, 3, 1.
    QStringList senders;
    for (int i = 0; i < 12; ++i)
        senders << peer.next().senderAddress().toString();
    // Round the boards: never the same board twice in a row.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(senders[i], QStringLiteral("127.0.3.%1").arg(i % 3 + 1));

    CommandPositions command;
    command.outputs = { 7, 0, 0, 0 };
    peer.socket.writeDatagram(
        commandBytes(command), QHostAddress(QStringLiteral("127.0.3.2")), 8123);
    // The 12 unasked datagrams have been taken out above, so the next one is the answer.
    const QNetworkDatagram answer = peer.next();
    QCOMPARE(answer.senderAddress(), QHostAddress(QStringLiteral("127.0.3.2")));
    QCOMPARE(int(statusOf(answer.data()).outputs[0]), 7);
    // The fleet's count is a total over its boards, and just one of them was given a command.
    QCOMPARE(fleet.answered(), 1);
}

void TestBoardSim::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");

    QTest::newRow("defaults") << QStringList {} << true;
    // Listening port 0 is accepted, as the system then picks one.
    QTest::newRow("everything") << QStringList { "--address", "0.0.0.0", "--port", "0",
        "--reply-port", "6000", "--rate", "max", "--to", "10.1.2.3", "--count", "5" }
                                << true;
    // Addresses must be numeric: even a name that would resolve is refused.
    QTest::newRow("host name as address") << QStringList { "--address", "localhost" } << false;
    QTest::newRow("IPv6 address") << QStringList { "--to", "::1" } << false;
    QTest::newRow("port too big") << QStringList { "--port", "65536" } << false;
    // Unlike the listening port, this one is a destination, and nothing can be sent to port 0.
    QTest::newRow("reply port 0") << QStringList { "--reply-port", "0" } << false;
    QTest::newRow("rate 0") << QStringList { "--rate", "0" } << false;
    QTest::newRow("rate not a number") << QStringList { "--rate", "fast" } << false;
    QTest::newRow("count without rate") << QStringList { "--count", "5" } << false;
    // A valid rate comes along, so that the negative count is the one thing wrong.
    QTest::newRow("negative count") << QStringList { "--rate", "5", "--count", "-1" } << false;
}

void TestBoardSim::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QCommandLineParser parser;
    UdpSide::addOptions(parser);
    // parse() reports trouble through its result, where process() would end the program. It
    // expects the program name first. Bad values must get through here, since judging them is the
    // task of settingsFrom().
    QVERIFY(parser.parse(QStringList { "zuvezuz-board-sim" } + arguments));
    QString error;
    QCOMPARE(UdpSide::settingsFrom(parser, error).has_value(), ok);
    // Settings and error text exclude each other: a refusal has to give its reason, and success
    // must leave none.
    QCOMPARE(error.isEmpty(), ok);
}

QTEST_GUILESS_MAIN(TestBoardSim)
#include "test_board_sim.moc"
