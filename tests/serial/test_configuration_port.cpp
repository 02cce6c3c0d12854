// The configuration port object without a window: opens that say why they
// failed, the monitor's results handed to the owner's thread in order and in
// batches, the line held back once about 100 ms of the owner's work waits, a
// close while batched text is pending, a device that vanishes and comes
// back, and a write to a vanished device.
#include <QtTest>

#include "configuration_port.h"
#include "cpu_time.h"
#include "dump_queue_ceiling.h"
#include "pty_pair.h"
#include "receive_block.h"

#include <QSignalSpy>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace zuvezuz;

namespace {

// What the owner saw, in order: "dump:<text>" per received signal, "marker".
class Recorder {
public:
    explicit Recorder(ConfigurationPort& port)
    {
        QObject::connect(&port, &ConfigurationPort::received, &context_,
            [this](const QByteArray& raw, const QString& dump) {
                bytes += raw;
                events << QStringLiteral("dump:") + dump;
            });
        QObject::connect(&port, &ConfigurationPort::markerCompleted, &context_,
            [this] { events << QStringLiteral("marker"); });
    }
    [[nodiscard]] QString dumps() const
    {
        QString all;
        for (const QString& event : events)
            if (event.startsWith(QLatin1String("dump:")))
                all += event.mid(5);
        return all;
    }
    QStringList events;
    QByteArray bytes;

private:
    QObject context_;
};

BlockDisplay displayOf(const QByteArray& stream)
{
    ReceiveBlockProcessor processor;
    BlockDisplay display;
    processor.process(
        { reinterpret_cast<const std::uint8_t*>(stream.constData()), std::size_t(stream.size()) },
        display);
    return display;
}

QString dumpOf(const QByteArray& stream)
{
    const std::string text = displayOf(stream).dumpText;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The monitor reads within microseconds; the owner's thread stays away from
// its event loop meanwhile, so whatever was read is still pending.
void letTheMonitorRead() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

} // namespace

class TestConfigurationPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void openFailuresSayWhy_data();
    void openFailuresSayWhy();
    void dumpAnnouncementAndBytesInOrder();
    void halfMarkerWordThenItsOtherHalfInTheNextBatch();
    void slowOwnerGetsBatchesWhileTheLineMoves();
    void slowOwnerKeepsRunningItsOtherEvents();
    void tricklingLineIsHandedOverAtTheFramePace();
    void ceilingFollowsWhatTheOwnerShows_data();
    void ceilingFollowsWhatTheOwnerShows();
    void ownerThatTakesNothingHoldsTheLineBack();
    void closeWhileBatchedTextIsPending_data();
    void closeWhileBatchedTextIsPending();
    void deviceVanishesAndComesBack();
    void writeToAVanishedDevice();

private:
    std::unique_ptr<PtyPair> pty_;
    QTemporaryDir dir_;
};

void TestConfigurationPort::init()
{
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    qputenv("ZUVEZUZ_COM1", pty_->slavePath());
}

void TestConfigurationPort::openFailuresSayWhy_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<int>("error");

    QTest::newRow("missing path") << "/dev/zuvezuz-no-such-port" << false << ENOENT;
    QTest::newRow("COM2 mapped to a missing path") << "COM2" << false << ENOENT;
    QTest::newRow("no terminal") << "FILE" << false << ENOTTY;
    QTest::newRow("held by another opener") << "COM1-HELD" << false << EBUSY;
    QTest::newRow("ERROR names no port") << "ERROR" << true << ENODEV;
}

void TestConfigurationPort::openFailuresSayWhy()
{
    QFETCH(QString, device);
    QFETCH(bool, byName);
    QFETCH(int, error);

    qputenv("ZUVEZUZ_COM2", "/dev/zuvezuz-no-such-port");
    QTemporaryFile file;
    ConfigurationPort holder;
    if (device == "FILE") {
        QVERIFY(file.open());
        device = file.fileName();
    } else if (device == "COM1-HELD") {
        QVERIFY(holder.open(QStringLiteral("COM1")).ok);
        device = QStringLiteral("COM1");
    }

    ConfigurationPort port;
    const PortOpenResult result = byName ? port.openPort(device) : port.open(device);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    QVERIFY(!result.reason().isEmpty());
    QVERIFY(!port.isOpen());
    if (!byName)
        QCOMPARE(result.devicePath, ConfigurationPort::devicePathFor(device));
    qunsetenv("ZUVEZUZ_COM2");
}

void TestConfigurationPort::dumpAnnouncementAndBytesInOrder()
{
    ConfigurationPort port;
    QVERIFY(port.open(QString::fromLatin1(pty_->slavePath())).ok);
    QCOMPARE(port.prepareRecords().readEvent, true);
    port.startMonitor();
    QVERIFY(port.monitor());
    Recorder seen(port);

    const QByteArray stream("AB\r\n\0xVERSIONy", 14);
    QVERIFY(pty_->write(stream.left(4)));
    QTRY_COMPARE(seen.dumps(), QString("A 0x41 B 0x42 % 0x0D % 0x0A "));
    QVERIFY(pty_->write(stream.mid(4)));
    QTRY_VERIFY(seen.events.contains("marker"));
    QCOMPARE(seen.bytes, stream);
    QCOMPARE(seen.dumps(), dumpOf(stream));
    QCOMPARE(seen.events.last(), QString("marker"));
    QVERIFY(seen.events[seen.events.size() - 2].endsWith("y 0x79 "));

    // A frame goes out whole.
    const SettingsFrame frame
        = encodeSettingsFrame({ { 1, 51, 10, 208, 4, 20 }, { 10, 208, 4, 20 }, 8000 });
    QVERIFY(port.writeFrame(frame).ok());
    QCOMPARE(pty_->read(17), QByteArray::fromHex("01330AD004140AD004141F402020202020"));
}

void TestConfigurationPort::halfMarkerWordThenItsOtherHalfInTheNextBatch()
{
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    Recorder seen(port);

    QVERIFY(pty_->write("boardVER"));
    QTRY_COMPARE(seen.bytes, QByteArray("boardVER"));
    QTest::qWait(20);
    QCOMPARE(seen.events.size(), 1);
    QVERIFY(pty_->write("SION\r\n"));
    QTRY_VERIFY(seen.events.contains("marker"));
    QTest::qWait(20);
    QCOMPARE(seen.events,
        QStringList({ "dump:" + dumpOf("boardVER"), "dump:" + dumpOf("boardVERSION\r\n").mid(8 * 7),
            "marker" }));
}

void TestConfigurationPort::slowOwnerGetsBatchesWhileTheLineMoves()
{
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    Recorder seen(port);

    // The owner's thread does not look at its events while 64 kB arrive, far
    // more than the line holds: only a monitor that goes on reading without
    // the owner lets every write through.
    QByteArray stream;
    for (int i = 0; i < 64 * 1024; ++i)
        stream += char(i * 7 + i / 256);
    stream.replace('V', 'v'); // the word is completed once, at the end
    stream += "VERSION";
    QVERIFY2(pty_->write(stream, 3000), "the line stalled while the owner was busy");
    letTheMonitorRead();
    QTRY_COMPARE(seen.bytes.size(), stream.size());
    QCOMPARE(seen.bytes, stream);
    QCOMPARE(seen.dumps(), dumpOf(stream));
    QCOMPARE(seen.events.count("marker"), 1);
    QCOMPARE(seen.events.last(), QString("marker"));
    // At least 256 blocks, in a handful of hand-overs.
    QVERIFY2(seen.events.size() < 40, qPrintable(QString::number(seen.events.size())));
}

void TestConfigurationPort::slowOwnerKeepsRunningItsOtherEvents()
{
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    int shown = 0;
    connect(&port, &ConfigurationPort::received, this, [&] {
        ++shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // a slow window
    });
    std::atomic<bool> streaming { true };
    std::thread board([&] {
        while (streaming)
            pty_->write("Board VERSION 1.0\r\n", 20);
    });
    // The owner's other events still get their turn while the line never
    // pauses: each hand-over is one batch, not "until the line is quiet".
    bool timerRan = false;
    QTimer::singleShot(30, this, [&] { timerRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(timerRan, 3000);
    streaming = false;
    board.join();
    QVERIFY(shown > 0);
}

void TestConfigurationPort::tricklingLineIsHandedOverAtTheFramePace()
{
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    Recorder seen(port);

    // A board's pace: a few bytes every 2 ms while the owner idles in its
    // event loop. Each write is read as a block of its own, yet the owner is
    // handed them a tick's worth at a time; the last block arrives without
    // any further line activity to push it out.
    QByteArray stream;
    std::atomic<int> writes { 0 };
    std::atomic<bool> writing { true };
    for (int i = 0; i < 150; ++i)
        stream += QByteArray::number(i % 10) + "VER";
    stream += "SION";
    std::thread board([&] {
        for (qsizetype at = 0; at < stream.size(); at += 4) {
            pty_->write(stream.mid(at, 4));
            ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writing = false;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!writing, 10'000);
    board.join();
    QTRY_COMPARE(seen.bytes, stream);
    QCOMPARE(seen.dumps(), dumpOf(stream));
    QCOMPARE(seen.events.count("marker"), 1);
    QCOMPARE(seen.events.last(), QString("marker"));
    const qsizetype handOvers = seen.events.size() - 1;
    QVERIFY2(handOvers * 3 < writes,
        qPrintable(QStringLiteral("%1 hand-overs for %2 writes").arg(handOvers).arg(writes)));
}

void TestConfigurationPort::ceilingFollowsWhatTheOwnerShows_data()
{
    // The owner shows `chars` every `everyMs` for `forMs`, is then held up
    // for `heldMs` and shows `afterHeld` more; `expected` characters may
    // then wait (within 5 per cent).
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<qint64>("chars");
    QTest::addColumn<int>("forMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<qint64>("afterHeld");
    QTest::addColumn<qint64>("expected");
    constexpr qint64 least = DumpQueueCeiling::kLeastCharacters;
    constexpr qint64 most = DumpQueueCeiling::kMostCharacters;

    QTest::newRow("nothing shown yet") << 10 << qint64(0) << 0 << 0 << qint64(0) << least;
    // 9,600 baud is 960 bytes, about 7,000 characters of dump a second.
    QTest::newRow("board pace") << 10 << qint64(73) << 2000 << 0 << qint64(0) << least;
    QTest::newRow("board pace through a press's pause")
        << 10 << qint64(73) << 2000 << 1000 << qint64(7300) << least;
    QTest::newRow("30 M characters a second")
        << 5 << qint64(150'000) << 500 << 0 << qint64(0) << qint64(3'000'000);
    QTest::newRow("12 M characters a second in big batches")
        << 20 << qint64(240'000) << 1000 << 0 << qint64(0) << qint64(1'200'000);
    QTest::newRow("faster than memory allows")
        << 1 << qint64(2'000'000) << 300 << 0 << qint64(0) << most;
    // Held up for a second: it counts as slow for that span, and only what
    // it shows from then on raises the ceiling again.
    QTest::newRow("fast owner held up, then a little")
        << 5 << qint64(150'000) << 500 << 1000 << qint64(10'000) << least;
    QTest::newRow("fast owner held up, then a backlog at once")
        << 5 << qint64(150'000) << 500 << 1000 << qint64(2'500'000) << qint64(2'500'000);
}

void TestConfigurationPort::ceilingFollowsWhatTheOwnerShows()
{
    QFETCH(int, everyMs);
    QFETCH(qint64, chars);
    QFETCH(int, forMs);
    QFETCH(int, heldMs);
    QFETCH(qint64, afterHeld);
    QFETCH(qint64, expected);

    DumpQueueCeiling ceiling;
    auto now = DumpQueueCeiling::Clock::time_point() + std::chrono::hours(1);
    for (int at = 0; at < forMs; at += everyMs) {
        ceiling.noteShown(chars, now);
        now += std::chrono::milliseconds(everyMs);
    }
    if (heldMs > 0) {
        now += std::chrono::milliseconds(heldMs);
        ceiling.noteShown(afterHeld, now);
    }
    const qint64 got = ceiling.characters();
    QVERIFY2(got >= expected * 95 / 100 && got <= expected * 105 / 100,
        qPrintable(QStringLiteral("%1 characters, %2 expected").arg(got).arg(expected)));
}

void TestConfigurationPort::ownerThatTakesNothingHoldsTheLineBack()
{
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    Recorder seen(port);
    const qsizetype ceiling = port.dumpCeiling();
    QCOMPARE(ceiling, qsizetype(DumpQueueCeiling::kLeastCharacters));

    // Three times what may wait, written as fast as the line takes it, while
    // the owner's thread stays away from its event loop.
    // (At least 7 characters of dump a byte.)
    QByteArray stream;
    for (qsizetype i = 0; i < 3 * ceiling / 7; ++i)
        stream += char(i * 7 + i / 256);
    stream.replace('V', 'v'); // the word is completed once, at the end
    stream += "VERSION";
    constexpr qsizetype kChunk = 4096;
    std::atomic<qsizetype> written { 0 };
    std::thread board([&] {
        for (qsizetype at = 0; at < stream.size(); at += kChunk) {
            if (!pty_->write(stream.mid(at, kChunk), 30'000))
                return;
            written = std::min(stream.size(), at + kChunk);
        }
    });
    // A failed check leaves no writer waiting on the line.
    const auto endBoard = qScopeGuard([&] {
        if (board.joinable()) {
            pty_->closeMaster();
            board.join();
        }
    });
    // The writer stops getting anywhere once the queue is full and the
    // driver's queue behind it too.
    qsizetype before = -1;
    for (int i = 0; i < 100 && written.load() != before; ++i) {
        before = written;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    QVERIFY2(written < stream.size(),
        qPrintable(QStringLiteral("all %1 bytes went through an owner that took none")
                       .arg(stream.size())));
    QVERIFY(seen.events.isEmpty());
    // Held at the ceiling: reached, and passed by one block at most.
    const qsizetype queued = port.queuedDumpCharacters();
    const qsizetype block = dumpOf(QByteArray(int(TReceiveThrd::kLargestBlock), 'x')).size();
    QVERIFY2(queued >= ceiling && queued < ceiling + block,
        qPrintable(QStringLiteral("%1 characters wait, ceiling %2").arg(queued).arg(ceiling)));

    // The owner comes back: the line goes on, and every byte arrives in order.
    QTRY_COMPARE_WITH_TIMEOUT(seen.bytes.size(), stream.size(), 30'000);
    board.join();
    QCOMPARE(written.load(), stream.size());
    QCOMPARE(seen.bytes, stream);
    QCOMPARE(seen.dumps(), dumpOf(stream));
    QCOMPARE(seen.events.count("marker"), 1);
    QCOMPARE(seen.events.last(), QString("marker"));
    QCOMPARE(port.queuedDumpCharacters(), 0);
}

void TestConfigurationPort::closeWhileBatchedTextIsPending_data()
{
    QTest::addColumn<bool>("windowCloses");
    QTest::addColumn<bool>("heldForTheTick");
    QTest::newRow("window closes: nothing more is shown") << true << false;
    QTest::newRow("port closes: what was read is shown first") << false << false;
    QTest::newRow("window closes after a hand-over: the held text is not shown") << true << true;
    QTest::newRow("port closes after a hand-over: the held text is shown first") << false << true;
}

void TestConfigurationPort::closeWhileBatchedTextIsPending()
{
    QFETCH(bool, windowCloses);
    QFETCH(bool, heldForTheTick);
    ConfigurationPort port;
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    port.startMonitor();
    Recorder seen(port);
    // Right after a hand-over the next text waits for the tick, not for a
    // post of its own.
    const QByteArray before = heldForTheTick ? QByteArray("x") : QByteArray();
    if (heldForTheTick) {
        QVERIFY(pty_->write(before));
        QTRY_COMPARE(seen.bytes, before);
        seen.events.clear();
    }

    QVERIFY(pty_->write("pending VERSION"));
    letTheMonitorRead();
    QVERIFY(seen.events.isEmpty());
    if (windowCloses) {
        port.shutDown();
        QVERIFY(!port.monitor()->isRunning());
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY2(seen.events.isEmpty(), qPrintable(seen.events.join('|')));
    } else {
        port.close();
        QVERIFY(!port.isOpen());
        QVERIFY(!port.monitor());
        const QString dump = dumpOf(before + "pending VERSION").mid(dumpOf(before).size());
        QCOMPARE(seen.events, QStringList({ "dump:" + dump, "marker" }));
        QTest::qWait(20);
        QCOMPARE(seen.events.size(), 2);
    }
}

void TestConfigurationPort::deviceVanishesAndComesBack()
{
    QVERIFY(dir_.isValid());
    const QString link = dir_.filePath(QStringLiteral("adapter"));
    QVERIFY(QFile::link(QFile::decodeName(pty_->slavePath()), link));

    ConfigurationPort port;
    QSignalSpy lost(&port, &ConfigurationPort::deviceLost);
    QVERIFY(port.open(link).ok);
    port.startMonitor();
    Recorder seen(port);
    QVERIFY(pty_->write("hi"));
    QTRY_COMPARE(seen.bytes, QByteArray("hi"));

    pty_.reset();
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost.first().at(0).toString(), link);
    QCOMPARE(lost.first().at(1).toInt(), EIO);
    QVERIFY(!port.isOpen());
    QVERIFY(!port.monitor());
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(cpu < 0.3, qPrintable(QString("busy after the device vanished: %1 s").arg(cpu)));

    // Still gone: the open says so. Back at the same path: all as before.
    QCOMPARE(port.open(link).error, ENOENT);
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QFile::decodeName(pty_->slavePath()), link));
    QVERIFY(port.open(link).ok);
    port.startMonitor();
    QVERIFY(pty_->write("again"));
    QTRY_COMPARE(seen.bytes, QByteArray("hiagain"));
    QCOMPARE(lost.size(), 1);
}

void TestConfigurationPort::writeToAVanishedDevice()
{
    ConfigurationPort port;
    QStringList order;
    connect(&port, &ConfigurationPort::writeFailed, this,
        [&](const QString&, int error) { order << QStringLiteral("write failed %1").arg(error); });
    connect(&port, &ConfigurationPort::deviceLost, this,
        [&](const QString&, int) { order << QStringLiteral("lost"); });
    connect(&port, &ConfigurationPort::commError, this,
        [&](quint32 value) { order << QStringLiteral("<CE-%1>").arg(value); });
    QVERIFY(port.openPort(QStringLiteral("COM1")).ok);
    pty_.reset();

    const PortWriteResult result = port.writeFrame(SettingsFrame {});
    QVERIFY(!result.ok());
    QVERIFY(result.deviceGone);
    QCOMPARE(result.io.error, EIO);
    QCOMPARE(order, QStringList({ QStringLiteral("write failed %1").arg(EIO), "lost" }));
    QVERIFY(!port.isOpen());
}

QTEST_GUILESS_MAIN(TestConfigurationPort)
#include "test_configuration_port.moc"
