// The receive monitor on a pseudo-terminal pair: each block's dump and its
// announcements reach the sink in order, blocks are capped at 256 bytes
// without leaving bytes behind, a trickle is gathered into few blocks, a
// sink without room holds the monitor until it has some, stopping during a
// stream or while held never hangs, a peer that vanishes ends the monitor
// with one loss report, and a port closed under it leaves it blocked rather
// than spinning.
#include <QtTest>

#include "RecThrd.h"
#include "cpu_time.h"
#include "dump_format.h"
#include "open_serial.h"
#include "pty_pair.h"
#include "recording_sink.h"

#include <atomic>
#include <thread>

using namespace zuvezuz;
using namespace zuvezuz::serial;

namespace {

// The window's close: end the wait, drop DTR, purge, ask the monitor to
// stop, then join it.
bool closeLink(SerialPort& port, TReceiveThrd& monitor)
{
    port.setEventMask(0);
    port.setDtr(false);
    port.purge();
    monitor.requestStop();
    return monitor.wait(std::chrono::seconds(5));
}

} // namespace

class TestReceiveMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dumpThenAnnouncement();
    void markerSplitOverBlocks();
    void queuedBytesBeyondOneBlock();
    void aTrickleIsReadInFewBlocks();
    void stopDuringAStreamNeverHangs();
    void aSinkWithoutRoomHoldsTheMonitor();
    void peerVanishesEndsTheMonitor();
    void portClosedUnderItLeavesItBlocked();

private:
    std::unique_ptr<PtyPair> pty_;
};

void TestReceiveMonitor::init()
{
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    qputenv("ZUVEZUZ_COM1", pty_->slavePath());
}

void TestReceiveMonitor::dumpThenAnnouncement()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    QVERIFY(pty_->write("AB\r\n"));
    QVERIFY(sink.waitForMemoSize(28));
    QCOMPARE(sink.memo(), std::string("A 0x41 B 0x42 % 0x0D % 0x0A "));

    QVERIFY(pty_->write("xVERSIONy"));
    QVERIFY(sink.waitForMemoSize(28 + 9 * 7));
    const std::vector<RecordingSink::Step> steps = sink.steps();
    int markers = 0;
    for (const RecordingSink::Step& step : steps)
        markers += step.value;
    QCOMPARE(markers, 1);
    // The block that holds the N carries the announcement.
    QVERIFY(steps.back().text.find("N 0x4E ") != std::string::npos);
    QCOMPARE(steps.back().value, 1);
    QCOMPARE(sink.memo(),
        std::string(
            "A 0x41 B 0x42 % 0x0D % 0x0A x 0x78 V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E "
            "y 0x79 "));
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::markerSplitOverBlocks()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    const QList<QByteArray> pieces { "VER", "S-I", "version", "ON" };
    std::size_t dumped = 0;
    for (const QByteArray& piece : pieces) {
        QVERIFY(pty_->write(piece));
        dumped += 7 * piece.size();
        QVERIFY(sink.waitForMemoSize(dumped));
    }
    const std::vector<RecordingSink::Step> steps = sink.steps();
    QCOMPARE(steps.back().text, std::string("O 0x4F N 0x4E "));
    QCOMPARE(steps.back().value, 1);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
        QCOMPARE(steps[i].value, 0);
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::queuedBytesBeyondOneBlock()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    // Hold the monitor in its first block while 1000 more bytes queue up;
    // it must then take them in blocks of at most 256 without new arrivals.
    sink.holdBlocks(true);
    QVERIFY(pty_->write("s"));
    QTest::qWait(50);
    QVERIFY(pty_->write(QByteArray(1000, 'q')));
    sink.holdBlocks(false);
    QVERIFY(sink.waitForMemoSize(1001 * 7 + (1001 / 16) * 5));

    std::size_t bytes = 0;
    for (const RecordingSink::Step& step : sink.steps()) {
        QCOMPARE(step.kind, 'b');
        QVERIFY2(step.bytes <= 256, qPrintable(QString("a block of %1 bytes").arg(step.bytes)));
        bytes += step.bytes;
    }
    QCOMPARE(bytes, std::size_t(1001));
    QVERIFY(sink.steps().size() >= 5);
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::aTrickleIsReadInFewBlocks()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    // A byte every millisecond, as a slow board answers: read one by one it
    // would cost a wake-up and a block each.
    constexpr int kBytes = 200;
    QByteArray sent;
    for (int i = 0; i < kBytes; ++i) {
        const char byte = char('A' + i % 26);
        QVERIFY(pty_->write(QByteArray(1, byte)));
        sent += byte;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QVERIFY(sink.waitForMemoSize(kBytes * 7 + (kBytes / 16) * 5));

    const std::vector<RecordingSink::Step> steps = sink.steps();
    QVERIFY2(steps.size() <= std::size_t(kBytes / 4),
        qPrintable(QString("%1 blocks for %2 bytes").arg(steps.size()).arg(kBytes)));
    std::size_t bytes = 0;
    for (const RecordingSink::Step& step : steps)
        bytes += step.bytes;
    QCOMPARE(bytes, std::size_t(kBytes));
    // Nothing lost or reordered by gathering.
    std::string expected;
    DumpFormatter().appendCells(
        std::span(reinterpret_cast<const std::uint8_t*>(sent.constData()), std::size_t(kBytes)),
        expected);
    QCOMPARE(sink.memo(), expected);
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::stopDuringAStreamNeverHangs()
{
    std::size_t blocksSeen = 0;
    for (int round = 0; round < 40; ++round) {
        std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
        QVERIFY(port);
        IoRecord readRecord;
        RecordingSink sink;
        TReceiveThrd monitor(port, readRecord, sink);

        std::atomic<bool> streaming { true };
        std::thread board([&] {
            while (streaming)
                pty_->write("Board VERSION 1.0 \r\n", 20);
        });
        QTest::qWait(round % 8);
        QVERIFY2(closeLink(*port, monitor), qPrintable(QString("round %1 hung").arg(round)));
        const std::size_t stepsAtClose = sink.steps().size();
        QTest::qWait(5);
        QCOMPARE(sink.steps().size(), stepsAtClose);
        blocksSeen += stepsAtClose;
        streaming = false;
        board.join();
        port->close();
    }
    QVERIFY2(blocksSeen > 0, "the stream never reached the monitor's sink");
}

void TestReceiveMonitor::aSinkWithoutRoomHoldsTheMonitor()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    sink.setRoom(false);
    TReceiveThrd monitor(port, readRecord, sink);
    QTRY_COMPARE(sink.roomQuestions(), 1);

    // Held: the bytes stay in the driver's queue. Told of room that is not
    // there (the sink still says no), it asks once and stays held.
    QVERIFY(pty_->write("abc"));
    QTest::qWait(100);
    monitor.roomFreed();
    QTRY_COMPARE(sink.roomQuestions(), 2);
    QTest::qWait(100);
    QVERIFY(sink.steps().empty());
    QCOMPARE(sink.roomQuestions(), 2);

    // Room again: what waited is read. Full again: the monitor asks before
    // it waits for more, and is held again.
    // (The block is held in the sink until the room is gone again.)
    sink.holdBlocks(true);
    sink.setRoom(true);
    monitor.roomFreed();
    QTRY_COMPARE(sink.roomQuestions(), 3);
    sink.setRoom(false);
    sink.holdBlocks(false);
    QVERIFY(sink.waitForMemoSize(21));
    QCOMPARE(sink.memo(), std::string("a 0x61 b 0x62 c 0x63 "));
    QTRY_COMPARE(sink.roomQuestions(), 4);
    QVERIFY(pty_->write("def"));
    QTest::qWait(100);
    QCOMPARE(sink.memo().size(), std::size_t(21));

    // A stop ends a held monitor at once.
    monitor.requestStop();
    QVERIFY(monitor.wait(std::chrono::seconds(1)));
    QCOMPARE(sink.memo().size(), std::size_t(21));
    port->close();
}

void TestReceiveMonitor::peerVanishesEndsTheMonitor()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    QVERIFY(pty_->write("hello"));
    QVERIFY(sink.waitForMemoSize(35));
    pty_.reset();
    QVERIFY(monitor.wait(std::chrono::seconds(5)));
    const std::vector<RecordingSink::Step> steps = sink.steps();
    QCOMPARE(steps.size(), std::size_t(2));
    QCOMPARE(steps.back().kind, 'l');
    QCOMPARE(steps.back().value, EIO);
    QVERIFY(port->isGone());
}

void TestReceiveMonitor::portClosedUnderItLeavesItBlocked()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingSink sink;
    TReceiveThrd monitor(port, readRecord, sink);

    QVERIFY(pty_->write("hello"));
    QVERIFY(sink.waitForMemoSize(35));
    port->close();
    QTest::qWait(50);
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(
        cpu < 0.3, qPrintable(QString("monitor busy while the port is closed: %1 s").arg(cpu)));
    QVERIFY(monitor.isRunning());
    QCOMPARE(sink.steps().size(), std::size_t(1));
    QVERIFY(closeLink(*port, monitor));
}

QTEST_GUILESS_MAIN(TestReceiveMonitor)
#include "test_receive_monitor.moc"
