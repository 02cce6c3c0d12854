// The receive monitor on a pseudo-terminal pair: the dump and announcement
// reach the display in order, blocks are capped at 256 bytes without leaving
// bytes behind, stopping during a stream never hangs, and a port that goes
// away leaves the monitor blocked rather than spinning.
#include <QtTest>

#include "RecThrd.h"
#include "cpu_time.h"
#include "display_bridge.h"
#include "open_serial.h"
#include "pty_pair.h"
#include "recording_display.h"

#include <atomic>
#include <thread>

using namespace zuvezuz;
using namespace zuvezuz::serial;

namespace {

std::size_t cellCount(const std::string& dump)
{
    std::size_t cells = 0;
    for (std::size_t at = dump.find(" 0x"); at != std::string::npos; at = dump.find(" 0x", at + 1))
        ++cells;
    return cells;
}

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
    void stopDuringAStreamNeverHangs();
    void portGoneLeavesTheMonitorBlocked_data();
    void portGoneLeavesTheMonitorBlocked();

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
    RecordingDisplay display;
    TReceiveThrd monitor(false, port, readRecord, display);

    QVERIFY(pty_->write("AB\r\n"));
    QVERIFY(display.waitForMemoSize(28));
    QCOMPARE(display.memo(), std::string("A 0x41 B 0x42 % 0x0D % 0x0A "));

    QVERIFY(pty_->write("xVERSIONy"));
    QVERIFY(display.waitForMemoSize(28 + 9 * 7));
    QVERIFY(display.waitForStepCount(3));
    const std::vector<RecordingDisplay::Step> steps = display.steps();
    QCOMPARE(
        std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.kind == 'c'; }), 1);
    QCOMPARE(steps.back().kind, 'c');
    QCOMPARE(steps.back().text, std::string("EEPROM LOADED!"));
    // The announcement follows the append that holds the N.
    QVERIFY(steps[steps.size() - 2].kind == 'a');
    QVERIFY(steps[steps.size() - 2].text.find("N 0x4E ") != std::string::npos);
    QCOMPARE(display.memo(),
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
    RecordingDisplay display;
    TReceiveThrd monitor(false, port, readRecord, display);

    const QList<QByteArray> pieces { "VER", "S-I", "version", "ON" };
    std::size_t dumped = 0;
    for (const QByteArray& piece : pieces) {
        QVERIFY(pty_->write(piece));
        dumped += 7 * piece.size();
        QVERIFY(display.waitForMemoSize(dumped));
    }
    QVERIFY(display.waitForStepCount(pieces.size() + 1));
    const std::vector<RecordingDisplay::Step> steps = display.steps();
    QCOMPARE(steps.back().kind, 'c');
    QCOMPARE(steps[steps.size() - 2].text, std::string("O 0x4F N 0x4E "));
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::queuedBytesBeyondOneBlock()
{
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingDisplay display;
    TReceiveThrd monitor(false, port, readRecord, display);

    // Hold the monitor in its first append while 1000 more bytes queue up;
    // it must then take them in blocks of at most 256 without new arrivals.
    display.holdAppends(true);
    QVERIFY(pty_->write("s"));
    QTest::qWait(50);
    QVERIFY(pty_->write(QByteArray(1000, 'q')));
    display.holdAppends(false);
    QVERIFY(display.waitForMemoSize(1001 * 7 + (1001 / 16) * 5));

    std::size_t cells = 0;
    int appends = 0;
    for (const RecordingDisplay::Step& step : display.steps()) {
        QCOMPARE(step.kind, 'a');
        const std::size_t blockCells = cellCount(step.text);
        QVERIFY2(blockCells <= 256, qPrintable(QString("a block of %1 bytes").arg(blockCells)));
        cells += blockCells;
        ++appends;
    }
    QCOMPARE(cells, std::size_t(1001));
    QVERIFY(appends >= 5);
    QVERIFY(closeLink(*port, monitor));
}

void TestReceiveMonitor::stopDuringAStreamNeverHangs()
{
    // The real crossing: the window side is served by this thread's event
    // loop, and the close marks the bridge closed before it joins.
    std::size_t stepsShown = 0;
    for (int round = 0; round < 40; ++round) {
        std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
        QVERIFY(port);
        IoRecord readRecord;
        RecordingDisplay window;
        DisplayBridge bridge(window);
        TReceiveThrd monitor(false, port, readRecord, bridge);

        std::atomic<bool> streaming { true };
        std::thread board([&] {
            while (streaming)
                pty_->write("Board VERSION 1.0 \r\n", 20);
        });
        QElapsedTimer served;
        served.start();
        while (served.elapsed() < round % 8)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

        bridge.close();
        QVERIFY2(closeLink(*port, monitor), qPrintable(QString("round %1 hung").arg(round)));
        const std::size_t stepsAtClose = window.steps().size();
        QCoreApplication::processEvents();
        QCOMPARE(window.steps().size(), stepsAtClose);
        stepsShown += stepsAtClose;
        streaming = false;
        board.join();
        port->close();
    }
    QVERIFY2(stepsShown > 0, "the stream never reached the window");
}

void TestReceiveMonitor::portGoneLeavesTheMonitorBlocked_data()
{
    QTest::addColumn<bool>("peerVanishes");
    QTest::newRow("peer vanishes") << true;
    QTest::newRow("port closed under it") << false;
}

void TestReceiveMonitor::portGoneLeavesTheMonitorBlocked()
{
    QFETCH(bool, peerVanishes);
    std::shared_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    IoRecord readRecord;
    RecordingDisplay display;
    TReceiveThrd monitor(false, port, readRecord, display);

    QVERIFY(pty_->write("hello"));
    QVERIFY(display.waitForMemoSize(35));
    if (peerVanishes)
        pty_.reset();
    else
        port->close();
    QTest::qWait(50);
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(cpu < 0.3, qPrintable(QString("monitor busy while the port is gone: %1 s").arg(cpu)));
    QVERIFY(monitor.isRunning());
    QCOMPARE(display.steps().size(), std::size_t(1));
    QVERIFY(closeLink(*port, monitor));
}

QTEST_GUILESS_MAIN(TestReceiveMonitor)
#include "test_receive_monitor.moc"
