// The serial port object on a pseudo-terminal pair: names, exclusive open,
// raw transfer both ways, the event wait and what ends it, purge, the write
// time-out and its report, and a peer that vanishes.
#include <QtTest>

#include "cpu_time.h"
#include "open_serial.h"
#include "port_names.h"
#include "pty_pair.h"
#include "serial_port.h"
#include "comm_error_text.h"
#include "write_serial.h"

#include <array>
#include <future>

using namespace zuvezuz;
using namespace zuvezuz::serial;

namespace {

// The span borrows the array's storage, so the QByteArray has to stay alive and unchanged while
// the callee uses it.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Collects the serial trace lines while it lives.
class TraceCapture {
public:
    // Qt's message handler is a plain function pointer with no room for an object, so the captured
    // lines live in a static list shared by all instances. Clearing it here drops what an earlier
    // test left behind. Keep one capture alive at a time, because a second one would empty the
    // first one's list.
    TraceCapture()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("zuvezuz.serial.debug=true"));
        previous_ = qInstallMessageHandler(&TraceCapture::handle);
    }
    // The old handler goes back first, then the empty rule string removes the debug rule set in
    // the constructor, so later tests run without serial tracing.
    ~TraceCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        // Wrapping the category in a QByteArray compares text instead of pointers and copes with a
        // null category. Messages of other categories are dropped rather than passed to the
        // previous handler, so they go unseen while a capture lives.
        if (QByteArray(context.category) == "zuvezuz.serial")
            lines() << text;
    }
    QtMessageHandler previous_;
};

} // namespace

// Each test opens COM1 on the slave side of a fresh pseudo-terminal and plays the board from the
// master side through pty_. Calls that may block run in std::async and are checked with a bounded
// wait_for. The future is declared after the port, so it is destroyed first, and its destructor
// joins the thread before the port goes away.
class TestSerialPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void portNames_data();
    void portNames();
    void openFailures();
    void openIsExclusive();
    void lineSettingsAreApplied();
    void bytesPassRawBothWays_data();
    void bytesPassRawBothWays();
    void waitEndedFromAnotherThread_data();
    void waitEndedFromAnotherThread();
    void cancelBeforeWaitIsNotLost();
    void purgeEmptiesTheInputQueue();
    void writeReports();
    void readQueuedTakesWhatIsThereWithoutWaiting();
    void peerVanishes();
    void completionEventWakesAWaiter();
    void closedUnderWaitBlocksWithoutSpinning();

private:
    std::unique_ptr<PtyPair> pty_;
};

// Qt Test runs this before each test function and each data row, so no queued bytes or hang-up
// carry over. It also points COM1 at the new slave again after portNames has unset the variable
// and peerVanishes has dropped its pair.
void TestSerialPort::init()
{
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    qputenv("ZUVEZUZ_COM1", pty_->slavePath());
}

// A null value leaves the variable unset, while an empty but non-null one sets it to an empty
// string. The two must stay distinct, or the "empty variable means default" row would test the
// same thing as the default rows.
void TestSerialPort::portNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("path");

    QTest::newRow("COM1 default") << QByteArray("COM1") << QByteArray("ZUVEZUZ_COM1")
                                  << QByteArray() << "/dev/ttyS0";
    QTest::newRow("COM4 default") << QByteArray("COM4") << QByteArray("ZUVEZUZ_COM4")
                                  << QByteArray() << "/dev/ttyS3";
    QTest::newRow("COM2 overridden") << QByteArray("COM2") << QByteArray("ZUVEZUZ_COM2")
                                     << QByteArray("/dev/ttyUSB0") << "/dev/ttyUSB0";
    QTest::newRow("other port's variable ignored")
        << QByteArray("COM3") << QByteArray("ZUVEZUZ_COM2") << QByteArray("/dev/ttyUSB0")
        << "/dev/ttyS2";
    QTest::newRow("empty variable means default")
        << QByteArray("COM4") << QByteArray("ZUVEZUZ_COM4") << QByteArray("") << "/dev/ttyS3";
    QTest::newRow("ERROR names nothing")
        << QByteArray("ERROR") << QByteArray("ZUVEZUZ_COM1") << QByteArray() << "";
    QTest::newRow("COM5 names nothing")
        << QByteArray("COM5") << QByteArray("ZUVEZUZ_COM1") << QByteArray() << "";
    QTest::newRow("lower case names nothing")
        << QByteArray("com1") << QByteArray("ZUVEZUZ_COM1") << QByteArray() << "";
    QTest::newRow("a path names nothing")
        << QByteArray("/dev/ttyS0") << QByteArray("ZUVEZUZ_COM1") << QByteArray() << "";
}

void TestSerialPort::portNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, path);

    // init() has just set COM1 to the pseudo-terminal, and an earlier row may have set another
    // port, so all four are cleared before the row's own variable goes in.
    for (const char* each : { "ZUVEZUZ_COM1", "ZUVEZUZ_COM2", "ZUVEZUZ_COM3", "ZUVEZUZ_COM4" })
        qunsetenv(each);
    // isNull() and not isEmpty(): the row with QByteArray("") must still reach qputenv.
    if (!value.isNull())
        qputenv(variable.constData(), value);
    const std::optional<std::string> got = devicePathForPort(name.toStdString());
    // A name that maps to no device gives an empty optional, which becomes a null QString. QString
    // treats null and empty as equal, so it matches the "" in the table.
    QCOMPARE(got ? QString::fromStdString(*got) : QString(), path);
}

void TestSerialPort::openFailures()
{
    QVERIFY(!SerialPort::open("ERROR"));
    QVERIFY(!SerialPort::openDevice("/dev/zuvezuz-no-such-port"));
    // A file that is no terminal is refused, so a frame can never land in one.
    QTemporaryFile file;
    // QTemporaryFile has no file name until open() has created the file, so this must come before
    // fileName().
    QVERIFY(file.open());
    QVERIFY(!SerialPort::openDevice(file.fileName().toStdString()));
    // A failed open leaves nothing behind: the real port opens afterwards.
    QVERIFY(openConfiguredPort("COM1"));
}

void TestSerialPort::openIsExclusive()
{
    std::unique_ptr<SerialPort> first = openConfiguredPort("COM1");
    QVERIFY(first);
    QVERIFY(!SerialPort::open("COM1"));
    QVERIFY(!openConfiguredPort("COM1"));
    // close() alone has to release the exclusive hold: the object in first is still alive when
    // COM1 is opened again below.
    first->close();
    QVERIFY(!first->isOpen());
    QVERIFY(SerialPort::open("COM1"));
}

void TestSerialPort::lineSettingsAreApplied()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    const std::optional<LineSettings> line = port->lineSettings();
    QVERIFY(line);
    QCOMPARE(line->baudRate, 9600u);
    QCOMPARE(line->dataBits, 8);
    QVERIFY(line->parity == Parity::None);
    QVERIFY(line->stopBits == StopBits::One);
    QVERIFY(line->binary);
    QVERIFY(!line->xonXoffInput && !line->xonXoffOutput);
    QVERIFY(port->timeouts() == Timeouts {});
    QCOMPARE(port->eventMask(), kEvRxChar);
    // An unknown speed is refused rather than half applied.
    LineSettings odd;
    // 12345 is not among the standard termios speeds, so the request as a whole must return false.
    odd.baudRate = 12345;
    QVERIFY(!port->setLineSettings(odd));
}

void TestSerialPort::bytesPassRawBothWays_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("one byte") << QByteArray("A");
    QTest::newRow("settings frame") << QByteArray::fromHex("01330AD004140AD004141F402020202020");
    QTest::newRow("CR LF kept") << QByteArray("line\r\nnext\r");
    // The explicit length keeps the bytes after the first NUL; without it the literal would end
    // after "a". The same form is used below for payloads given with a count.
    QTest::newRow("NUL inside") << QByteArray("a\0b\0", 4);
    QTest::newRow("XON XOFF pass") << QByteArray("\x11\x13\x11", 3);
    // In a terminal's usual cooked mode these bytes raise signals, end input or erase characters.
    // They arrive unchanged only if the line is in raw mode.
    QTest::newRow("interrupt and end-of-file characters") << QByteArray("\x03\x04\x1A\x1C\x7F", 5);
    QTest::newRow("high bytes") << QByteArray("\x80\xFF\xFE", 3);
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(char(i));
    QTest::newRow("every byte value") << every;
}

void TestSerialPort::bytesPassRawBothWays()
{
    QFETCH(QByteArray, payload);
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);

    QVERIFY(pty_->write(payload));
    QCOMPARE(port->waitEvent(nullptr), kEvRxChar);
    // The receive event may fire when just the first bytes are in, so the test waits for the full
    // count. The read below asks for exactly that many and can then complete at once.
    QTRY_COMPARE(port->queryStatus().inQueue, std::uint32_t(payload.size()));
    QByteArray got(payload.size(), '\0');
    const IoResult read = port->read(
        { reinterpret_cast<std::uint8_t*>(got.data()), std::size_t(got.size()) }, nullptr);
    QVERIFY(read.outcome == IoOutcome::CompletedAtOnce);
    QCOMPARE(read.count, std::uint32_t(payload.size()));
    QCOMPARE(got, payload);
    QCOMPARE(port->queryStatus().inQueue, 0u);

    IoRecord record;
    record.event = CompletionEvent::create();
    QVERIFY(record.event);
    const IoResult written = port->write(bytesOf(payload), &record);
    QVERIFY(written.outcome == IoOutcome::CompletedAtOnce);
    QCOMPARE(written.count, std::uint32_t(payload.size()));
    // The event is set even though the write completed at once, so a caller that waits on the
    // record in either case does not hang.
    QVERIFY(record.event->isSet());
    QCOMPARE(pty_->read(payload.size()), payload);
}

void TestSerialPort::waitEndedFromAnotherThread_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mask cleared") << "mask";
    QTest::newRow("purge") << "purge";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("close") << "close";
}

void TestSerialPort::waitEndedFromAnotherThread()
{
    QFETCH(QString, how);
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);

    // The promise shows that the thread is running, not that it is already inside waitEvent. The
    // 100 ms check that follows gives it time to get there and proves that it stays blocked.
    std::promise<void> started;
    auto waiting = std::async(std::launch::async, [&] {
        started.set_value();
        return port->waitEvent(nullptr);
    });
    started.get_future().wait();
    // Nothing arrives: the wait must still be blocked.
    QCOMPARE(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // All four ways must make the blocked wait return 0, which callers can tell from kEvRxChar.
    if (how == "mask")
        port->setEventMask(0);
    else if (how == "purge")
        port->purge();
    else if (how == "cancel")
        port->cancelWait();
    else
        port->close();
    QCOMPARE(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QCOMPARE(waiting.get(), 0u);
}

void TestSerialPort::cancelBeforeWaitIsNotLost()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    // No wait is running yet, so the port has to remember the cancel and hand it to the next wait.
    // Otherwise a thread about to enter waitEvent would miss it and block for good.
    port->cancelWait();
    auto waiting = std::async(std::launch::async, [&] { return port->waitEvent(nullptr); });
    QCOMPARE(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QCOMPARE(waiting.get(), 0u);
    // Spent: the next wait reports the next byte as usual.
    QVERIFY(pty_->write("x"));
    QCOMPARE(port->waitEvent(nullptr), kEvRxChar);
}

void TestSerialPort::purgeEmptiesTheInputQueue()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    QVERIFY(pty_->write(QByteArray(100, 'q')));
    // All 100 bytes must have arrived before the purge; a late one would land in the queue
    // afterwards and spoil the check for zero.
    QTRY_COMPARE(port->queryStatus().inQueue, 100u);
    port->purge();
    QCOMPARE(port->queryStatus().inQueue, 0u);
}

// Three writes share one port and one capture: a frame that fits, a flood that times out, and a
// block that has to wait for a reader. The order matters, because the third relies on the line the
// second left full.
void TestSerialPort::writeReports()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    QStringList messages;
    auto show
        = [&](std::uint32_t value) { messages << QString::fromStdString(commErrorText(value)); };
    TraceCapture trace;

    const QByteArray frame = QByteArray::fromHex("01330AD004140AD004141F402020202020");
    QVERIFY(!writeSerialBlock(
        *port, nullptr, reinterpret_cast<const std::uint8_t*>(frame.constData()), 17, show)
                 .failed());
    QCOMPARE(pty_->read(17), frame);
    QVERIFY(messages.isEmpty());
    QVERIFY2(trace.lines().isEmpty(), "a write that completes at once is not traced");

    // Nobody reads the master: the line fills up and the write time-out
    // (kept short here) ends the write short: traced, never shown.
    Timeouts quick;
    // With the multiplier at zero, the size of the flood does not stretch the time limit.
    quick.writeTotalMultiplier = 0;
    quick.writeTotalConstant = 50;
    port->setTimeouts(quick);
    const QByteArray flood(256 * 1024, 'f');
    QVERIFY(!writeSerialBlock(*port, nullptr,
        reinterpret_cast<const std::uint8_t*>(flood.constData()), std::int32_t(flood.size()), show)
                 .failed());
    QVERIFY(messages.isEmpty());
    QCOMPARE(trace.lines().size(), 1);
    QVERIFY2(trace.lines().first().startsWith("\nProbable Write Timeout: Total of "),
        qPrintable(trace.lines().first()));
    // 256 * 1024 is 262144, so a line ending in that total would mean the whole flood went out and
    // no short write was tested.
    QVERIFY(!trace.lines().first().endsWith(" 262144 bytes sent"));

    // The line is still full: a write that has to wait, while the peer
    // starts reading, completes and reports its total.
    trace.lines().clear();
    // Brings back the default time-outs; with the short limit still in force the next write could
    // end before the reader starts.
    port->setTimeouts(Timeouts {});
    // The delay lets the write begin against a full line, so it really has to wait instead of
    // completing at once.
    auto reader = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return pty_->read(1 << 30, 1000).size();
    });
    const QByteArray block(64 * 1024, 'b');
    QVERIFY(!writeSerialBlock(*port, nullptr,
        reinterpret_cast<const std::uint8_t*>(block.constData()), std::int32_t(block.size()), show)
                 .failed());
    // The reader also receives what was left of the flood, so its count may exceed the 65536 bytes
    // of this block.
    QVERIFY(reader.get() >= block.size());
    QVERIFY(messages.isEmpty());
    QCOMPARE(trace.lines(), QStringList { "\n65536 bytes written" });
}

void TestSerialPort::readQueuedTakesWhatIsThereWithoutWaiting()
{
    // The port's time-outs make a plain read wait for its whole count; the
    // queued read never waits, whatever they are.
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    std::array<std::uint8_t, 256> buffer {};
    IoRecord record;
    record.event = CompletionEvent::create();
    QVERIFY(record.event);
    // The read runs on its own thread so that a blocking one is noticed. In that case the test
    // aborts through qFatal, because merely returning would hang in the future's destructor, which
    // waits for the stuck thread.
    auto readQueued = [&] {
        auto reading
            = std::async(std::launch::async, [&] { return port->readQueued(buffer, &record); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            qFatal("readQueued waited");
        return reading.get();
    };

    // An empty queue is a success with count 0, not a failure, and it still sets the record's
    // event.
    IoResult none = readQueued();
    QVERIFY(none.outcome == IoOutcome::CompletedAtOnce);
    QCOMPARE(none.count, 0u);
    QVERIFY(record.event->isSet());

    // More than a buffer: the first read takes a buffer's worth, the rest
    // waits for the next one.
    QByteArray payload;
    for (int i = 0; i < 300; ++i)
        payload.append(char(i * 7));
    QVERIFY(pty_->write(payload));
    QTRY_COMPARE(port->queryStatus().inQueue, std::uint32_t(payload.size()));
    QByteArray got;
    // The 300 bytes need at least two reads, for example 256 and then 44. The check for a count
    // above zero also keeps this loop from running forever if a read brings nothing.
    while (got.size() < payload.size()) {
        const IoResult read = readQueued();
        QVERIFY(read.outcome == IoOutcome::CompletedAtOnce);
        QVERIFY(read.count > 0 && read.count <= buffer.size());
        got.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(read.count));
    }
    QCOMPARE(got, payload);
    QCOMPARE(readQueued().count, 0u);
}

void TestSerialPort::peerVanishes()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    QStringList messages;
    auto show
        = [&](std::uint32_t value) { messages << QString::fromStdString(commErrorText(value)); };

    pty_.reset(); // master and keeper gone: the line hangs up
    // The hang-up ends this first wait with 0 and leaves the port closed. The checks below rely on
    // that: status, both kinds of read and the write must now fail.
    QCOMPARE(port->waitEvent(nullptr), 0u);
    QVERIFY(!port->isOpen());
    QVERIFY(!port->queryStatus().ok);
    std::uint8_t buffer[8];
    QVERIFY(port->read(buffer, nullptr).failed());
    QVERIFY(port->readQueued(buffer, nullptr).failed());
    const std::uint8_t byte = 0x55;
    const IoResult written = writeSerialBlock(*port, nullptr, &byte, 1, show);
    QVERIFY(written.failed());
    QCOMPARE(written.error, EIO);
    QVERIFY(port->isGone());
    QVERIFY2(messages.isEmpty(), "a vanished device gets no line-error box");

    // Further waits block without polling the dead line until cancelled.
    auto waiting = std::async(std::launch::async, [&] { return port->waitEvent(nullptr); });
    // A hung-up descriptor is reported as ready on every poll, so a loop that kept polling it
    // would use close to a full second of processor time here. A blocked wait uses almost none.
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(cpu < 0.3, qPrintable(QString("busy while the peer is gone: %1 s").arg(cpu)));
    QCOMPARE(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    port->cancelWait();
    QCOMPARE(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

void TestSerialPort::closedUnderWaitBlocksWithoutSpinning()
{
    std::unique_ptr<SerialPort> port = openConfiguredPort("COM1");
    QVERIFY(port);
    // Closing during a wait ends that wait, but a wait begun on a closed port blocks until it is
    // cancelled. A caller looping on waitEvent therefore does not spin.
    port->close();
    auto waiting = std::async(std::launch::async, [&] { return port->waitEvent(nullptr); });
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(cpu < 0.3, qPrintable(QString("busy on a closed port: %1 s").arg(cpu)));
    port->cancelWait();
    QCOMPARE(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QVERIFY(port->read(std::span<std::uint8_t>(), nullptr).failed());
    QVERIFY(!port->queryStatus().ok);
}

void TestSerialPort::completionEventWakesAWaiter()
{
    const std::unique_ptr<CompletionEvent> event = CompletionEvent::create();
    QVERIFY(event);
    QVERIFY(!event->waitFor(20));
    // The pause cycles through 0, 1 and 2 ms, so set() may come before the waiter has started or
    // while it is already blocked. Both orders must wake it.
    for (int round = 0; round < 20; ++round) {
        event->reset();
        auto waiter = std::async(std::launch::async, [&] { return event->waitFor(5000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        event->set();
        QCOMPARE(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        QVERIFY(waiter.get());
    }
    // A wake left from before a reset does not count as set.
    event->reset();
    QVERIFY(!event->waitFor(20));
    QVERIFY(!event->isSet());
}

// No GUI is needed, but a core application object is, since the QTRY macros process events while
// they retry.
QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
