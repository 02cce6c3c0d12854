// The board link without a window: status datagrams in as values, commands
// out from values, and the status port held by another program, against
// plain sockets on loopback.
#include <QtTest>

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>

#include "board_link.h"

#include <chrono>

using namespace zuvezuz;
using namespace std::chrono_literals;

namespace {

// The port that a link with default settings binds in this program. Tests take it in turn and a
// slot's link is destroyed before the next slot or row starts, so letting go of the port on
// destruction matters. Two copies of this program in one network namespace would get in each
// other's way.
constexpr quint16 kStatusPort = 5002;
// Serves as both bind address and destination, so the sender address a link reports is known in
// advance.
const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

// Microseconds since the epoch from the wall clock, the scale on which receivedAtUs is compared. A
// clock step in the middle of a test would upset that comparison.
std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds a datagram of exactly size bytes, zero except for the patch at offset, so that a row
// shows just the bytes it is about.
QByteArray zerosWith(int size, int offset, const QByteArray& bytes)
{
    QByteArray datagram(size, '\0');
    // Overwrites in place while the patch fits. Four bytes at offset 78 of 80 would remove two and
    // insert four, giving 82 bytes, which the left() below cuts back to 80.
    datagram.replace(offset, bytes.size(), bytes);
    return datagram.left(size);
}

} // namespace

// Slots run in declaration order, and a slot with a _data partner runs once per row. Links and
// sockets are locals, so nothing but the status port carries over from one slot to the next.
class TestBoardLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QSignalSpy stores signal arguments as QVariants, so the type is registered before any spy on
    // statusReceived is set up.
    void initTestCase() { qRegisterMetaType<BoardStatus>(); }
    void receivesStatusAsValues_data();
    void receivesStatusAsValues();
    void sendsTheCommandFromValues();
    void sendFailureComesBackWithItsReason_data();
    void sendFailureComesBackWithItsReason();
    void refusesValuesOutsideTheWindowsLimits_data();
    void refusesValuesOutsideTheWindowsLimits();
    void portHeldElsewhereIsSaidAndRetried();
    void retryTimerRunsOnlyWhileThePortIsMissing();
    void listensOnAGivenAddressAndAnyPort();
};

// The log line is matched by its ending alone, because the board's port, which stands earlier in
// it, differs from run to run.
void TestBoardLink::receivesStatusAsValues_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("overLong");
    QTest::addColumn<quint32>("plcTime");
    QTest::addColumn<int>("adc");
    QTest::addColumn<QByteArray>("logTail");

    const QByteArray abc = zerosWith(80, 0, QByteArray::fromHex("414243"));
    QTest::newRow("zeros") << QByteArray(80, '\0') << false << 0u << 0 << QByteArray("Bytes:80  :");
    // Byte 64 is the ADC count. Bytes 68..71 are the PLC time, low byte first: CD 5F 01 00 is
    // 0x00015FCD, or 90061.
    QTest::newRow("ABC, PLC 90061, ADC 255")
        << zerosWith(80, 0, QByteArray::fromHex("414243"))
               .replace(64, 1, "\xff")
               .replace(68, 4, QByteArray::fromHex("cd5f0100"))
        << false << 90061u << 255 << QByteArray("Bytes:80  :ABC");
    // The cut falls before bytes 64 and 68, so ADC count and PLC time are expected as zero, while
    // the log gives the real length, 17.
    QTest::newRow("short: 17 bytes")
        << abc.left(17) << false << 0u << 0 << QByteArray("Bytes:17  :ABC");
    // One byte past the 80 of a status datagram. The record stays at zero although the bytes are
    // all 'x', and the log line carries an error text in place of the data.
    QTest::newRow("81 bytes") << QByteArray(81, 'x') << true << 0u << 0
                              << QByteArray("Buffer too small for data");
    QTest::newRow("line break inside") << zerosWith(80, 0, "A\r\nB") << false << 0u << 0
                                       << QByteArray("Bytes:80  :A\u240D\u240AB");
}

void TestBoardLink::receivesStatusAsValues()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, overLong);
    QFETCH(quint32, plcTime);
    QFETCH(int, adc);
    QFETCH(QByteArray, logTail);

    BoardLink link;
    QVERIFY2(link.open(), "port 5002 is taken; run the test in its own network namespace");
    // Set up before the board writes, so that the emission cannot be missed. The wait() further
    // down runs the event loop in which the link reads its socket.
    QSignalSpy received(&link, &BoardLink::statusReceived);
    QUdpSocket board;
    QVERIFY(board.bind(kLoopback, 0));
    const std::int64_t before = nowUs();
    QCOMPARE(board.writeDatagram(datagram, kLoopback, kStatusPort), datagram.size());
    QVERIFY(received.wait(2000));
    const std::int64_t after = nowUs();

    QCOMPARE(received.size(), 1);
    // The first front() picks the first emission, the second its first argument.
    const auto status = received.front().front().value<BoardStatus>();
    // The bytes are kept whole even in the over-long row, where 81 are expected back.
    QCOMPARE(status.bytes, datagram);
    QCOMPARE(status.length(), datagram.size());
    QCOMPARE(status.senderText(), std::string("127.0.0.1"));
    QCOMPARE(status.senderPort, board.localPort());
    // The time of receipt may lie up to 1000 µs before the clock reading taken ahead of the write,
    // but not after the one taken once the signal was in. On failure the distance from the first
    // reading is printed.
    QVERIFY2(status.receivedAtUs >= before - 1000 && status.receivedAtUs <= after,
        qPrintable(QString::number(status.receivedAtUs - before)));
    QCOMPARE(status.overLong, overLong);
    QCOMPARE(status.record.plcTime, plcTime);
    QCOMPARE(int(status.record.adcCount), adc);
    const QByteArray line = QByteArray::fromStdString(status.logLine());
    QVERIFY2(line.endsWith(logTail), line.constData());
    // The over-long row is left out here, so for it nothing but the ending of the line is checked.
    if (!overLong)
        QVERIFY(
            line.startsWith("FromIP:127.0.0.1  :Port:" + QByteArray::number(board.localPort())));
    // Checks that a drop count is available on an open link. Its value is not compared, since it
    // depends on the machine.
    QVERIFY(link.kernelDrops().has_value());
}

void TestBoardLink::sendsTheCommandFromValues()
{
    BoardLink link;
    QVERIFY(link.open());
    QUdpSocket board;
    QVERIFY(board.bind(kLoopback, 0));
    // Both spies start after open(), so what they count comes from send() alone.
    QSignalSpy sent(&link, &BoardLink::datagramSent);
    QSignalSpy reports(&link, &BoardLink::reported);

    BoardCommand command;
    command.host = "127.0.0.1";
    command.port = board.localPort();
    // Decimal and hex are mixed on purpose of reading: the four values go out as 01 22 80 FF. PWM
    // 200 goes out as C8 and control 100 as 64.
    command.outputs = { 1, 0x22, 0x80, 255 };
    command.pwm = 200;
    command.control = 100;
    QVERIFY(link.send(command).sent());

    // Blocking without an event loop is enough here, because the datagram has already left when
    // send() returns.
    QVERIFY(board.waitForReadyRead(2000));
    const QNetworkDatagram datagram = board.receiveDatagram();
    // The layout written out: outputs, fixed 70..81 at 48, PWM at 66,
    // fixed 76..79 at 75, control at 79, zeros elsewhere.
    const QByteArray zeros(44, '\0');
    // The pieces add up to 4 + 44 + 12 + 6 + 1 + 8 + 4 + 1 = 80 bytes. A change in one length
    // shifts whatever follows it, which the size check below catches first.
    const QByteArray expected = QByteArray::fromHex("012280ff") + zeros
        + QByteArray::fromHex("464748494a4b4c4d4e4f5051") + zeros.left(6)
        + QByteArray::fromHex("c8") + zeros.left(8) + QByteArray::fromHex("4c4d4e4f")
        + QByteArray::fromHex("64");
    QCOMPARE(expected.size(), 80);
    QCOMPARE(datagram.data(), expected);
    // The command leaves from the status port itself, so a board that answers to the sender's port
    // reaches the link.
    QCOMPARE(datagram.senderPort(), int(kStatusPort));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.front().front().toString(), QStringLiteral("Sending Data"));
}

// The reason is the full text, compared exactly with the outcome and the signal, so rewording a
// message means changing its row.
void TestBoardLink::sendFailureComesBackWithItsReason_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty address part") << "127.0.0." << 8000 << "Invalid host";
    QTest::newRow("0.0.0.0") << "0.0.0.0" << 8000 << "cannot send to 0.0.0.0";
    QTest::newRow("port 0") << "127.0.0.1" << 0 << "remote port out of range: 0";
}

void TestBoardLink::sendFailureComesBackWithItsReason()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, reason);
    BoardLink link;
    // The result is not checked, as nothing in this test depends on which port the link holds.
    link.open();
    QSignalSpy failed(&link, &BoardLink::sendFailed);
    QSignalSpy sent(&link, &BoardLink::datagramSent);
    BoardCommand command;
    command.host = host.toStdString();
    command.port = port;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
    // The same reason must arrive twice, in the returned outcome and through sendFailed, while
    // datagramSent stays silent.
    const SendOutcome outcome = link.send(command);
    QVERIFY(!outcome.sent());
    QCOMPARE(outcome.failure, reason);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.front().front().toString(), reason);
    QCOMPARE(sent.size(), 0);
}

// The first two rows sit on the limits, port 1 and 8000 for example. The others put one value a
// single step outside, such as 8001 or -1, so the name expected back is unambiguous.
void TestBoardLink::refusesValuesOutsideTheWindowsLimits_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("output4");
    QTest::addColumn<int>("pwm");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("refused");
    QTest::newRow("all at their highest") << 8000 << 255 << 255 << 100 << "";
    QTest::newRow("all at their lowest") << 1 << 0 << 0 << 0 << "";
    QTest::newRow("port 8001") << 8001 << 0 << 0 << 0 << "port";
    QTest::newRow("port 0") << 0 << 0 << 0 << 0 << "port";
    QTest::newRow("output 4 at 256") << 8000 << 256 << 0 << 0 << "output 4";
    QTest::newRow("output 4 at -1") << 8000 << -1 << 0 << 0 << "output 4";
    QTest::newRow("pwm 256") << 8000 << 0 << 256 << 0 << "pwm";
    QTest::newRow("control 101") << 8000 << 0 << 0 << 101 << "control";
}

void TestBoardLink::refusesValuesOutsideTheWindowsLimits()
{
    QFETCH(int, port);
    QFETCH(int, output4);
    QFETCH(int, pwm);
    QFETCH(int, control);
    QFETCH(QString, refused);
    BoardCommand command;
    command.port = port;
    // Outputs are counted from 1 in the reported name, so index 3 is "output 4".
    command.outputs[3] = output4;
    command.pwm = pwm;
    command.control = control;
    // No link or socket is involved: the limits are checked on the plain values.
    QCOMPARE(QString::fromStdString(std::string(outOfRangeValue(command))), refused);
}

void TestBoardLink::portHeldElsewhereIsSaidAndRetried()
{
    // Held by pointer so that reset() can close the socket, and with it free the port, in the
    // middle of the test.
    auto holder = std::make_unique<QUdpSocket>();
    // The holder lives in this same process, but the kernel refuses a second bind all the same.
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, kStatusPort));

    BoardLink link;
    QSignalSpy unavailable(&link, &BoardLink::portUnavailable);
    QSignalSpy bound(&link, &BoardLink::portBound);
    QTest::ignoreMessage(
        QtWarningMsg, "UDP port 5002 is in use by another program (Address already in use)");
    QVERIFY(!link.open());
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(unavailable.front().front().toString(),
        QStringLiteral("UDP port 5002 is in use by another program (Address already in use)"));
    QCOMPARE(link.portProblem(), unavailable.front().front().toString());
    // Another failed try returns false again but must not repeat the signal.
    QVERIFY(!link.retryBind());
    QCOMPARE(unavailable.size(), 1); // said once, not at every try

    // Sends still go out, from a port the system picks.
    QUdpSocket board;
    QVERIFY(board.bind(kLoopback, 0));
    BoardCommand command;
    command.host = "127.0.0.1";
    command.port = board.localPort();
    QVERIFY(link.send(command).sent());
    QVERIFY(board.waitForReadyRead(2000));
    const int pickedPort = board.receiveDatagram().senderPort();
    // Port 5002 belongs to the holder, so another sender port proves the command left through a
    // port of the link's own.
    QVERIFY(pickedPort != kStatusPort && pickedPort != 0);
    QCOMPARE(bound.size(), 0);

    // Once the other program lets go, the next send takes the port first.
    holder.reset();
    // No event loop has run since the holder let go, so a retry timer cannot have fired. It is
    // send() itself that binds the port, before the datagram leaves.
    QVERIFY(link.send(command).sent());
    QCOMPARE(bound.size(), 1);
    QCOMPARE(bound.front().front().toInt(), int(kStatusPort));
    QVERIFY(link.holdsPort());
    // The stored problem text has to go once the port is held, or it would still report a fault
    // that is over.
    QVERIFY(link.portProblem().isEmpty());
    QVERIFY(board.waitForReadyRead(2000));
    QCOMPARE(board.receiveDatagram().senderPort(), int(kStatusPort));

    // And status datagrams arrive.
    QSignalSpy received(&link, &BoardLink::statusReceived);
    board.writeDatagram(QByteArray(80, '\0'), kLoopback, kStatusPort);
    QVERIFY(received.wait(2000));
}

void TestBoardLink::retryTimerRunsOnlyWhileThePortIsMissing()
{
    auto holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, kStatusPort));
    BoardLink link;
    // Short against the 2000 ms wait below, which leaves room for many tries.
    link.setRetryInterval(20ms);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("in use by another program"));
    QVERIFY(!link.open());
    QVERIFY(link.retrying());
    // Set up before the port is freed, so the bind is seen whichever timer tick brings it.
    QSignalSpy bound(&link, &BoardLink::portBound);
    holder.reset();
    QVERIFY(bound.wait(2000));
    QVERIFY(link.holdsPort());
    // Success has to stop the timer as well as bind the port.
    QVERIFY(!link.retrying());

    // A link that has its port from the start never runs the timer.
    BoardLink other(BoardLinkSettings { 0, 0, {} });
    other.setRetryInterval(20ms);
    // Port 0 lets the system choose, so this link can open while the first one still holds 5002.
    QVERIFY(other.open());
    QVERIFY(!other.retrying());
}

void TestBoardLink::listensOnAGivenAddressAndAnyPort()
{
    BoardLinkSettings settings;
    // The address is a number with its first part in the high byte: 0x7F is 127 and the last byte
    // is 2.
    settings.localAddress = 0x7F000002; // 127.0.0.2
    settings.localPort = 0;
    BoardLink link(settings);
    QVERIFY(link.open());
    // With port 0 requested, the real number is known only after open(), and boundPort() gives it.
    QVERIFY(link.boundPort() != 0);
    QSignalSpy received(&link, &BoardLink::statusReceived);
    QUdpSocket board;
    QVERIFY(board.bind(kLoopback, 0));
    board.writeDatagram(
        QByteArray(80, 'A'), QHostAddress(QStringLiteral("127.0.0.2")), quint16(link.boundPort()));
    QVERIFY(received.wait(2000));
    QCOMPARE(received.front().front().value<BoardStatus>().length(), 80);

    // A second link wanting the same address and port is told which it was.
    settings.localPort = link.boundPort();
    // The first link is still open, so the same address and port collide.
    BoardLink second(settings);
    // With a local address given, the message names it too. The port held on the default address
    // is reported without one.
    const QString problem = QStringLiteral(
        "UDP port %1 on 127.0.0.2 is in use by another program (Address already in use)")
                                .arg(settings.localPort);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(problem));
    QVERIFY(!second.open());
    QCOMPARE(second.portProblem(), problem);
}

// Runs with a QCoreApplication: sockets, timers and spies get their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestBoardLink)
#include "test_board_link.moc"
