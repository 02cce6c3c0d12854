// The real zuvezuz-bridge between loopback boards and a real mosquitto
// broker: status records and availability, commands to the wire, the last
// will, a clean stop, a broker that restarts, a refused login, TLS, a taken
// status port, many boards from several addresses.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "command_fixture.h"
#include "status_edge_cases.h"
#include "status_formats.h"
#include "test_broker.h"
#include "test_mqtt_client.h"

#include <csignal>

namespace {

// A board on a loopback address of its own, sending from port 8000 and
// taking its commands on `commandPort`.
struct LoopbackBoard {
    // With the default port the commands socket stays unbound, because `out` already holds port
    // 8000 and can receive there as well. Any other port binds the second socket, which is then
    // the one to pass to command().
    explicit LoopbackBoard(const char* address, quint16 commandPort = 8000)
        : address_(QString::fromLatin1(address))
    {
        QVERIFY(out.bind(address_, 8000));
        if (commandPort != 8000)
            QVERIFY(commands.bind(address_, commandPort));
    }
    void send(const QByteArray& datagram)
    {
        // The datagram goes to the bridge's status port 5002, but its source is the board's own
        // loopback address. That source address decides the topic under which the bridge publishes
        // the status.
        QCOMPARE(out.writeDatagram(datagram, QHostAddress::LocalHost, 5002), datagram.size());
    }
    // The command datagram the board received, waiting up to 5 s.
    QNetworkDatagram command(QUdpSocket& socket)
    {
        QDeadlineTimer deadline(5000);
        // qWait keeps the event loop running while it waits. When the 5 s run out,
        // receiveDatagram() returns an invalid datagram without data, so the caller's comparison
        // fails instead of the test hanging.
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(5);
        return socket.receiveDatagram();
    }
    QHostAddress address_;
    QUdpSocket out;
    QUdpSocket commands;
};

// The bridge as a child process, its standard error kept for the messages.
class BridgeProcess {
public:
    // A failed check returns from the test early and leaves the bridge running. It holds UDP port
    // 5002, which the next test's bridge needs, so it is killed here, and waiting for its end
    // makes sure the port is free again.
    ~BridgeProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZUVEZUZ_BRIDGE), arguments);
        QVERIFY(process.waitForStarted());
    }
    // Starts it in a mount namespace of its own whose /etc/resolv.conf is
    // `resolvConf` (util-linux's unshare execs in place: the process is the
    // bridge).
    void startWithResolver(const QString& resolvConf, const QStringList& arguments)
    {
        // After `sh -c` the first argument becomes $0, the file to mount, and the rest become $@,
        // the bridge's path and its arguments. The exec replaces the shell, so the process id
        // stays the same and stop() signals the bridge itself.
        process.start(QStringLiteral("unshare"),
            QStringList { "-m", "sh", "-c", R"(mount --bind "$0" /etc/resolv.conf && exec "$@")",
                resolvConf, QStringLiteral(ZUVEZUZ_BRIDGE) }
                + arguments);
        // This shows just that unshare was started. The mount or the bridge can still fail
        // afterwards, which the caller has to find out from standard error.
        QVERIFY(process.waitForStarted());
    }
    // Waits until the bridge has said `text` `times` times on standard error.
    [[nodiscard]] bool said(const QByteArray& text, int times = 1)
    {
        // Occurrences are counted over everything read since the start, not since the last call.
        // After a reconnection the caller therefore asks for 2, as the first connection's message
        // is still in `err`. Gives up after 10 s, or sooner when the process has ended without the
        // text.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            err += process.readAllStandardError();
            if (err.count(text) >= times)
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(10);
        }
        return false;
    }
    // Counts connection messages in total, so 2 means connected once and then connected again.
    [[nodiscard]] bool connected(int times = 1)
    {
        return said("zuvezuz-bridge: connected to", times);
    }
    // Starts the bridge and waits until it has reached the broker.
    [[nodiscard]] bool startConnected(const QStringList& arguments)
    {
        start(arguments);
        return connected();
    }
    // Sends the signal, waits up to 10 s and collects the last messages, so tests can check the
    // closing totals in `err` afterwards. A process ended by the signal itself gives -1, and one
    // that handled the signal and exited gives its exit code.
    int stop(int signal)
    {
        ::kill(pid_t(process.processId()), signal);
        process.waitForFinished(10000);
        err += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Runs to its end (for refusals at start).
    int finish()
    {
        // -2 marks a bridge that is still running after 10 s. It differs from the exit codes the
        // tests expect, so a bridge that should have refused to start but went on fails the
        // comparison.
        if (!process.waitForFinished(10000))
            return -2;
        err += process.readAllStandardError();
        return process.exitCode();
    }
    QProcess process;
    // All standard error read so far. said(), stop() and finish() append to it, and so do tests
    // that read the process directly, because each read takes the bytes out of the process's
    // buffer.
    QByteArray err;
};

// The record without its time, which is the bridge's receive time.
QByteArray untimed(const QByteArray& record) { return record.mid(record.indexOf(",\"from\":")); }

// Builds the expected record with the program's own formatter, using time 0 and sender port 8000,
// the port a LoopbackBoard sends from. Both sides of a comparison must go through untimed(), since
// the time differs.
QByteArray recordOf(const QByteArray& bytes, const char* from)
{
    std::string out;
    zuvezuz::appendStatusJson(out,
        { 0, from, 8000,
            { reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                std::size_t(bytes.size()) } });
    // The formatter ends a record with one more character, which the published payload does not
    // have.
    out.pop_back();
    return QByteArray::fromStdString(out);
}

// Gives an empty string when the record is not a JSON object or has no text, so a comparison with
// the expected text fails without a crash.
QString textOf(const QByteArray& record)
{
    return QJsonDocument::fromJson(record).object()["text"].toString();
}

} // namespace

// Nearly every test starts a broker and a bridge of its own, so no retained message or connection
// passes from one test to the next. They still share the fixed UDP port 5002 and therefore cannot
// run in parallel. Where both are local objects the bridge is declared after its broker, and so is
// destroyed before it.
class TestBridgeBroker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void refusedAtStart_data();
    void refusedAtStart();
    void zuvezuzctlStartsTheBridge();
    void statusGoesToRetainedJsonTopics();
    void availabilityOnlineThenOffline();
    void commandsReachTheWire();
    void refusedCommandsSendNothing();
    void lastWillAfterSigkill();
    void cleanStop_data();
    void cleanStop();
    void brokerRestartMidStream();
    void brokerThatNeverAnswers();
    void brokerNameThatNeverResolves();
    void loginRefusedAndAccepted();
    void tlsWithCaFile();
    void statusPortHeld();
    void manyBoardsFromSeveralAddresses();
};

// Qt Test calls this before each test function and each data row, so a machine without mosquitto
// reports skipped tests rather than failures.
void TestBridgeBroker::init()
{
    if (!TestBroker::available())
        QSKIP("mosquitto is missing; run scripts/setup.sh test");
}

// Each row holds the arguments, the expected exit code and a part of the message. Mistakes in the
// arguments end with 64, and the boards file that cannot be opened ends with 66.
void TestBridgeBroker::refusedAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    // A well-formed address for the rows that test another option. Without it they would be
    // refused for the missing broker, and their own rule would not be reached.
    const QString broker = QStringLiteral("--broker=mqtt://127.0.0.1:1");
    QTest::newRow("no broker") << QStringList {} << 64 << QByteArray("needs --broker");
    QTest::newRow("http") << QStringList { "--broker", "http://h" } << 64
                          << QByteArray("is not mqtt://");
    QTest::newRow("login in the address")
        << QStringList { "--broker", "mqtt://u:secret@h" } << 64 << QByteArray("--password-file");
    QTest::newRow("port 0") << QStringList { "--broker", "mqtt://h:0" } << 64
                            << QByteArray("out of range");
    QTest::newRow("CA file without TLS") << QStringList { broker, "--ca-file", "/etc/hosts" } << 64
                                         << QByteArray("needs an mqtts://");
    QTest::newRow("board named bridge") << QStringList { broker, "--board", "bridge=127.0.1.1" }
                                        << 64 << QByteArray("the bridge's own topic");
    QTest::newRow("board name with /") << QStringList { broker, "--board", "a/b=127.0.1.1" } << 64
                                       << QByteArray("may not hold '/'");
    QTest::newRow("short address")
        << QStringList { broker, "--board", "a=127.1" } << 64 << QByteArray("not an IPv4 address");
    QTest::newRow("port beyond the link's") << QStringList { broker, "--board", "a=127.0.1.1:8001" }
                                            << 64 << QByteArray("out of range 1..8000");
    QTest::newRow("name twice") << QStringList { broker, "--board", "a=127.0.1.1", "--board",
        "a=127.0.1.2" } << 64 << QByteArray("given twice");
    QTest::newRow("qos 2") << QStringList { broker, "--qos", "2" } << 64
                           << QByteArray("out of range 0..1");
    QTest::newRow("wildcard prefix")
        << QStringList { broker, "--prefix", "plant/#" } << 64 << QByteArray("'+' or '#'");
    QTest::newRow("no boards file") << QStringList { broker, "--boards", "/nonexistent/boards" }
                                    << 66 << QByteArray("No such file");
    QTest::newRow("unknown option") << QStringList { broker, "--password", "x" } << 64
                                    << QByteArray("unknown option --password");
    // Two mistakes at once: the broker is missing too, but the unknown option must be the one
    // reported. This fixes the order of the bridge's checks.
    QTest::newRow("unknown option before the missing broker")
        << QStringList { "--bogus" } << 64 << QByteArray("unknown option --bogus");
}

void TestBridgeBroker::refusedAtStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    BridgeProcess bridge;
    bridge.start(arguments);
    QCOMPARE(bridge.finish(), exitCode);
    QVERIFY2(bridge.err.contains(message), bridge.err.constData());
    // The prefix must appear exactly once, so the bridge stops at the first mistake and does not
    // add a second message.
    QCOMPARE(bridge.err.count("zuvezuz-bridge: "), 1);
}

void TestBridgeBroker::zuvezuzctlStartsTheBridge()
{
    // One QProcess serves both runs. It can be started again only after the first run has
    // finished, which the wait and its check ensure.
    QProcess ctl;
    ctl.start(QStringLiteral(ZUVEZUZCTL), { "bridge", "--help" });
    QVERIFY(ctl.waitForFinished(10000));
    QCOMPARE(ctl.exitCode(), 0);
    // The usage line must name the command the user typed, zuvezuzctl bridge, and not the program
    // behind it.
    QVERIFY(ctl.readAllStandardOutput().contains("Usage: zuvezuzctl bridge --broker URL"));
    ctl.start(QStringLiteral(ZUVEZUZCTL), { "bridge", "--qos", "1" });
    QVERIFY(ctl.waitForFinished(10000));
    // The exit code and the message are those of the bridge's own row "no broker" above, so the
    // wrapper has to pass both through.
    QCOMPARE(ctl.exitCode(), 64);
    QVERIFY(ctl.readAllStandardError().contains("needs --broker"));
}

void TestBridgeBroker::statusGoesToRetainedJsonTopics()
{
    TestBroker broker;
    QVERIFY(broker.start());
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--board", "a=127.0.1.1" }),
        bridge.err.constData());
    TestMqttClient watcher;
    // Subscribed before any board sends, so this client sees each status as it is published, while
    // the later client sees what the broker has kept.
    QVERIFY(watcher.connect(broker.port(), "zuvezuz/+/status"));
    LoopbackBoard a("127.0.1.1");
    LoopbackBoard other("127.0.1.2");
    const QList<status_cases::StatusCase> cases = status_cases::statusCases();
    for (const auto& row : cases)
        a.send(row.datagram);
    other.send(status_cases::zerosWith(0, "B"));
    // One message for each case from board a, plus one from the second board, which has no name
    // and appears under its address.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.messages().size(), cases.size() + 1, 5000);
    // Compares by position, so the statuses must arrive in the order they were sent, with none
    // merged or left out.
    for (qsizetype i = 0; i < cases.size(); ++i)
        QCOMPARE(untimed(watcher.on("zuvezuz/a/status")[i].payload),
            untimed(recordOf(cases[i].datagram, "127.0.1.1")));

    // A dashboard that starts later gets the newest of each at once.
    TestMqttClient late;
    QVERIFY(late.connect(broker.port()));
    QTRY_VERIFY_WITH_TIMEOUT(!late.last("zuvezuz/127.0.1.2/status").isEmpty(), 5000);
    // The broker keeps one retained message per topic. Although many statuses went to this topic,
    // a late subscriber gets exactly one, and it must be that of the last case.
    QTRY_VERIFY_WITH_TIMEOUT(late.on("zuvezuz/a/status").size() == 1, 5000);
    const ReceivedMessage status = late.on("zuvezuz/a/status").first();
    QVERIFY(status.retained);
    QCOMPARE(untimed(status.payload), untimed(recordOf(cases.last().datagram, "127.0.1.1")));
    // The time was cut from the comparisons, so its form is checked here: UTC with a closing Z and
    // six decimals of a second.
    QVERIFY(QRegularExpression(R"(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z",)")
                .match(QString::fromUtf8(status.payload))
                .hasMatch());
    QCOMPARE(textOf(late.last("zuvezuz/127.0.1.2/status")), QStringLiteral("B"));
    for (const char* topic : { "zuvezuz/bridge/state", "zuvezuz/a/availability" }) {
        QCOMPARE(late.on(topic).size(), 1);
        QCOMPARE(late.on(topic).first().payload, QByteArray("online"));
        QVERIFY(late.on(topic).first().retained);
    }
}

void TestBridgeBroker::availabilityOnlineThenOffline()
{
    TestBroker broker;
    QVERIFY(broker.start());
    TestMqttClient dashboard;
    QVERIFY(dashboard.connect(broker.port(), "zuvezuz/+/availability"));
    BridgeProcess bridge;
    // 0.3 s of silence is enough to count a board as offline, which keeps the test short.
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--offline-after", "0.3" }),
        bridge.err.constData());
    LoopbackBoard board("127.0.1.3");
    board.send(QByteArray(80, '\0'));
    const QString topic = QStringLiteral("zuvezuz/127.0.1.3/availability");
    // A single datagram has to produce both messages: online on its arrival, then offline once the
    // board has been silent for 0.3 s. Waiting for two keeps the order checkable below.
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.on(topic).size(), 2, 5000);
    QCOMPARE(dashboard.on(topic)[0].payload, QByteArray("online"));
    QCOMPARE(dashboard.on(topic)[1].payload, QByteArray("offline"));
    // A board that has gone offline must come back with its next datagram.
    board.send(QByteArray(80, '\0'));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(topic), QByteArray("online"), 5000);
}

// The rows of the send tests' table, through the broker; then fields left
// out keep the values last sent.
void TestBridgeBroker::commandsReachTheWire()
{
    TestBroker broker;
    QVERIFY(broker.start());
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--board", "pump=127.0.1.4:7000" }),
        bridge.err.constData());
    // Port 7000 matches the --board argument, so the bridge must send commands there and not to
    // port 8000, from which the board sends.
    LoopbackBoard pump("127.0.1.4", 7000);
    TestMqttClient panel;
    QVERIFY(panel.connect(broker.port(), "zuvezuz/+/error"));

    // The order of the rows matters, as the bridge remembers the values last sent. The fourth row
    // leaves out the outputs and keeps the zeros of the third. The fifth sends 16, 32, 48, 0 as 10
    // 20 30 00 and keeps pwm 07 and control 03. The sixth changes control alone, to 0A.
    const QList<QPair<QByteArray, QByteArray>> rows {
        { R"({"outputs":[1,2,3,4],"pwm":128,"control":100})",
            commandFixture("01020304", "80", "64") },
        { R"({"outputs":[255,255,255,255],"pwm":255,"control":100})",
            commandFixture("FFFFFFFF", "FF", "64") },
        { R"({"outputs":[0,0,0,0],"pwm":0,"control":0})", commandFixture("00000000", "00", "00") },
        { R"({"pwm":7,"control":3})", commandFixture("00000000", "07", "03") },
        { R"({"outputs":[16,32,48,0]})", commandFixture("10203000", "07", "03") },
        { R"({"control":10})", commandFixture("10203000", "07", "0A") },
    };
    // Each command is awaited before the next is published, so a datagram belongs to its own row
    // and a lost one is noticed at once.
    for (const auto& [payload, expected] : rows) {
        panel.publish(QStringLiteral("zuvezuz/pump/set"), payload);
        const QNetworkDatagram datagram = pump.command(pump.commands);
        QCOMPARE(datagram.data().toHex(' '), expected.toHex(' '));
        QCOMPARE(datagram.senderPort(), 5002); // from the status port, as the window sends
    }
    // The client listens to the error topics during the whole run, and accepted commands must not
    // put anything there.
    QCOMPARE(panel.messages().size(), 0);
}

void TestBridgeBroker::refusedCommandsSendNothing()
{
    TestBroker broker;
    QVERIFY(broker.start());
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--board", "pump=127.0.1.4:7000" }),
        bridge.err.constData());
    LoopbackBoard pump("127.0.1.4", 7000);
    TestMqttClient panel;
    QVERIFY(panel.connect(broker.port(), "zuvezuz/+/error"));
    // The rows cover a value one beyond its range, a list that is one number short, JSON that
    // breaks off, and a byte that cannot occur in UTF-8.
    const QList<QPair<QByteArray, QByteArray>> rows {
        { R"({"pwm":256})", "pwm: 256 is out of range 0..255" },
        { R"({"outputs":[1,2,3]})", "outputs must be a list of four numbers" },
        { R"({"pwm":1,)", "not valid JSON" },
        { "\xff", "not valid JSON" },
    };
    for (const auto& [payload, reason] : rows)
        panel.publish(QStringLiteral("zuvezuz/pump/set"), payload);
    // One error is expected for each refused command, in the order of publishing, so the loop
    // below can pair them by index.
    QTRY_COMPARE_WITH_TIMEOUT(panel.on("zuvezuz/pump/error").size(), rows.size(), 5000);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReceivedMessage error = panel.on("zuvezuz/pump/error")[i];
        QVERIFY2(error.payload.contains(rows[i].second), error.payload.constData());
        QVERIFY(!error.retained);
    }
    // A datagram sent by mistake could arrive after the error message. The pause gives it time to
    // show up before its absence is checked.
    QTest::qWait(100);
    QVERIFY(!pump.commands.hasPendingDatagrams());
}

void TestBridgeBroker::lastWillAfterSigkill()
{
    TestBroker broker;
    QVERIFY(broker.start());
    TestMqttClient dashboard;
    QVERIFY(dashboard.connect(broker.port(), "zuvezuz/bridge/state"));
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url() }), bridge.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last("zuvezuz/bridge/state"), QByteArray("online"), 5000);
    // SIGKILL cannot be caught, so the bridge has no chance to publish anything itself. The
    // offline message that follows must be the last will the broker holds for it. The -1 confirms
    // that the signal ended the process.
    QCOMPARE(bridge.stop(SIGKILL), -1);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last("zuvezuz/bridge/state"), QByteArray("offline"), 5000);
    // The will has to be retained as well. Otherwise a client that connects after the crash would
    // still find the old online state.
    TestMqttClient late;
    QVERIFY(late.connect(broker.port(), "zuvezuz/bridge/state"));
    QTRY_COMPARE_WITH_TIMEOUT(late.on("zuvezuz/bridge/state").size(), 1, 5000);
    QVERIFY(late.on("zuvezuz/bridge/state")[0].retained);
    QCOMPARE(late.on("zuvezuz/bridge/state")[0].payload, QByteArray("offline"));
}

void TestBridgeBroker::cleanStop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestBridgeBroker::cleanStop()
{
    // Both signals must lead to the same orderly end, with exit code 0 rather than the -1 that
    // stop() gives for a process ended by a signal.
    QFETCH(int, signal);
    TestBroker broker;
    QVERIFY(broker.start());
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url() }), bridge.err.constData());
    LoopbackBoard board("127.0.1.5");
    board.send(QByteArray(80, '\0'));
    TestMqttClient dashboard;
    QVERIFY(dashboard.connect(broker.port(), "zuvezuz/#"));
    // Waits until the status has reached the broker. A signal sent earlier could overtake the
    // datagram, and the totals checked at the end would not be certain.
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.on("zuvezuz/127.0.1.5/status").size(), 1, 5000);
    QCOMPARE(bridge.stop(signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last("zuvezuz/bridge/state"), QByteArray("offline"), 5000);
    QVERIFY2(
        bridge.err.contains("received 1 status datagrams, published 1"), bridge.err.constData());
}

// The broker goes away mid-stream and comes back on the same port without
// its retained messages: the bridge connects again by itself, says so, and
// publishes its state and each board's newest status, not what came between.
void TestBridgeBroker::brokerRestartMidStream()
{
    TestBroker broker;
    QVERIFY(broker.start());
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--board", "a=127.0.1.6" }),
        bridge.err.constData());
    LoopbackBoard a("127.0.1.6");
    a.send(status_cases::zerosWith(0, "before"));
    {
        // Confirms that the first status was published before the broker stops, so it cannot count
        // as one of the replaced ones. The block ends this client's life while the broker is still
        // running.
        TestMqttClient first;
        QVERIFY(first.connect(broker.port(), "zuvezuz/a/status"));
        QTRY_COMPARE_WITH_TIMEOUT(first.on("zuvezuz/a/status").size(), 1, 5000);
    }
    broker.stop();
    // Three statuses arrive while there is no broker. The bridge holds just the newest for each
    // board, so "away 2" replaces "away 1" and "away 3" replaces "away 2", which makes the two
    // replacements in the closing totals.
    for (const char* text : { "away 1", "away 2", "away 3" }) {
        a.send(status_cases::zerosWith(0, text));
        QTest::qWait(100);
    }
    // The bridge must have noticed the loss before the broker returns. Otherwise the second
    // connection awaited below might not be needed.
    QVERIFY2(bridge.said("trying again in"), bridge.err.constData());
    QVERIFY(broker.start());
    TestMqttClient dashboard;
    QVERIFY(dashboard.connect(broker.port()));
    // The first connection message is already in `err`, so the second one proves the reconnection.
    QVERIFY2(bridge.connected(2), bridge.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last("zuvezuz/bridge/state"), QByteArray("online"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.on("zuvezuz/a/status").size(), 1, 5000);
    // Leaves time for an older status to arrive as well. The count is then taken again and must
    // still be one.
    QTest::qWait(200);
    const QList<ReceivedMessage> statuses = dashboard.on("zuvezuz/a/status");
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(textOf(statuses[0].payload), QStringLiteral("away 3"));
    QCOMPARE(dashboard.last("zuvezuz/a/availability"), QByteArray("online"));
    QCOMPARE(bridge.stop(SIGTERM), 0);
    QVERIFY2(bridge.err.contains("2 replaced by newer ones"), bridge.err.constData());
}

// A host that takes the connection and never answers it must not hold the
// bridge: it gives up after 10 s and tries again, still taking datagrams.
void TestBridgeBroker::brokerThatNeverAnswers()
{
    // The operating system completes the TCP connection for a listening socket, but nothing here
    // reads or writes, so the bridge's MQTT request stays without an answer. Port 0 lets the
    // system choose a free port.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    BridgeProcess bridge;
    bridge.start({ "--broker", QStringLiteral("mqtt://127.0.0.1:%1").arg(silent.serverPort()) });
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 5000);
    LoopbackBoard board("127.0.1.8");
    board.send(QByteArray(80, '\0'));
    // said() would give up after 10 s, about when the bridge's own limit runs out. This loop
    // therefore reads standard error itself and allows 15 s.
    QDeadlineTimer deadline(15000);
    while (
        !bridge.err.contains("no answer within 10.0 s; trying again") && !deadline.hasExpired()) {
        QTest::qWait(50);
        bridge.err += bridge.process.readAllStandardError();
    }
    // The first pause is 0.5 s at most, and no less than half of it.
    QVERIFY2(QRegularExpression(R"(no answer within 10\.0 s; trying again in 0\.[2-5] s)")
                 .match(QString::fromUtf8(bridge.err))
                 .hasMatch(),
        bridge.err.constData());
    QCOMPARE(bridge.stop(SIGTERM), 0);
    // The datagram was sent while the bridge waited for the broker. It counts as received, which
    // shows that the wait does not stop reception, and as unpublished because no broker ever
    // answered.
    QVERIFY2(
        bridge.err.contains("received 1 status datagrams, published 0"), bridge.err.constData());
}

// A name server that never answers must not hold the bridge either: while
// the broker's name is looked up, status datagrams are taken and SIGTERM
// ends the bridge at once. The bridge's resolver is pointed at a socket on
// loopback that takes the queries and never answers.
void TestBridgeBroker::brokerNameThatNeverResolves()
{
    QUdpSocket silentNameServer;
    // Ports below 1024 usually need special rights, so a failed bind skips the test instead of
    // failing it.
    if (!silentNameServer.bind(QHostAddress(QStringLiteral("127.0.9.53")), 53))
        QSKIP(
            "UDP port 53 on loopback cannot be had (run as root, in a private network namespace)");
    QTemporaryDir folder;
    const QString resolvConf = folder.filePath(QStringLiteral("resolv.conf"));
    QFile file(resolvConf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A single attempt with a 30 s limit keeps the lookup pending far longer than the rest of the
    // test takes, so the bridge is still resolving when the signal comes.
    file.write("nameserver 127.0.9.53\noptions timeout:30 attempts:1\n");
    file.close();

    BridgeProcess bridge;
    bridge.startWithResolver(resolvConf, { "--broker", "mqtt://broker.zuvezuz.test:1883" });
    // Waits for the first query, which proves that the bridge is inside the lookup. The loop also
    // ends when the process does, as no query can come after that.
    QDeadlineTimer asked(10000);
    while (!silentNameServer.hasPendingDatagrams() && !asked.hasExpired()
        && bridge.process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    if (!silentNameServer.hasPendingDatagrams()) {
        bridge.err += bridge.process.readAllStandardError();
        // Messages from unshare or mount mean that this system does not allow the namespace, so
        // the test is skipped. Any other reason for the missing query is a failure of the bridge.
        if (bridge.err.contains("unshare") || bridge.err.contains("mount"))
            QSKIP(qPrintable("no mount namespace for the bridge: " + bridge.err));
        QFAIL(bridge.err.isEmpty() ? "the bridge never asked the name server"
                                   : bridge.err.constData());
    }

    LoopbackBoard board("127.0.1.9");
    board.send(QByteArray(80, '\0'));
    // Gives the bridge time to take the datagram before the signal, since the totals must count
    // it.
    QTest::qWait(300);
    QElapsedTimer stopping;
    stopping.start();
    QCOMPARE(bridge.stop(SIGTERM), 0);
    // 2 s is generous for a normal stop but far below the resolver's 30 s, so a bridge that waited
    // for its lookup to end would fail here.
    QVERIFY2(stopping.elapsed() < 2000, QByteArray::number(stopping.elapsed()).constData());
    QVERIFY2(
        bridge.err.contains("received 1 status datagrams, published 0"), bridge.err.constData());
    QVERIFY(!bridge.err.contains("connected to"));
}

void TestBridgeBroker::loginRefusedAndAccepted()
{
    TestBroker probe; // only for its folder
    const QString passwords = probe.path(QStringLiteral("passwords"));
    // mosquitto_passwd with -b adds a user to an existing file, so an empty one is created first.
    // The temporary QFile closes it at the end of the statement.
    QFile(passwords).open(QIODevice::WriteOnly);
    QCOMPARE(QProcess::execute(QStringLiteral(MOSQUITTO_PASSWD),
                 { "-b", passwords, "plant", "right horse battery" }),
        0);
    // The password file's path must be known when the broker is constructed, which is why it lies
    // in the other object's folder.
    TestBroker broker("allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n");
    QVERIFY2(broker.start(), broker.log().constData());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUVEZUZ_MQTT_USERNAME", "plant");
    environment.insert("ZUVEZUZ_MQTT_PASSWORD", "wrong");
    BridgeProcess wrong;
    wrong.start({ "--broker", broker.url() }, environment);
    // A refused login ends the bridge with 77. An unreachable broker, in contrast, makes it try
    // again.
    QCOMPARE(wrong.finish(), 77);
    QVERIFY2(wrong.err.contains("refused the connection"), wrong.err.constData());
    // The password used here is the word "wrong", so this checks that the bridge does not print
    // it.
    QVERIFY(!wrong.err.contains("wrong"));

    // Without any login the broker refuses too, because anonymous access is off, and the bridge
    // must end in the same way.
    BridgeProcess anonymous;
    anonymous.start({ "--broker", broker.url() });
    QCOMPARE(anonymous.finish(), 77);

    const QString login = probe.path(QStringLiteral("login"));
    QFile file(login);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plant\nright horse battery\n");
    file.close();
    // Owner-only rights are needed for the last check of this test, which expects no warning about
    // other users reading the file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    BridgeProcess right;
    // The environment still holds the wrong password, so a successful connection also proves that
    // the password file takes precedence over it.
    right.start({ "--broker", broker.url(), "--password-file", login }, environment);
    QVERIFY2(right.connected(), right.err.constData());
    QCOMPARE(right.stop(SIGTERM), 0);
    QVERIFY2(!right.err.contains("can be read by other users"), right.err.constData());
}

void TestBridgeBroker::tlsWithCaFile()
{
    TestBroker broker;
    // Runs openssl inside the broker's folder, so the plain file names below all refer to that
    // folder. A timeout and a non-zero exit code both give false.
    const auto openssl = [&broker](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(broker.folder());
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    // A throw-away authority and a certificate for 127.0.0.1 signed by it.
    QVERIFY(openssl({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
        "/CN=test authority", "-keyout", "ca.key", "-out", "ca.pem" }));
    QVERIFY(openssl({ "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
        "server.key", "-out", "server.csr" }));
    QFile extensions(broker.path(QStringLiteral("san.cnf")));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    // The bridge connects to an IP address, and a certificate is matched against one through its
    // subjectAltName entry, so the common name alone would not do.
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    QVERIFY(openssl({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "1", "-extfile", "san.cnf", "-out", "server.pem" }));
    // A second authority, valid in itself, that has not signed the server's certificate. It serves
    // as the wrong CA file below.
    QVERIFY(openssl({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
        "/CN=other authority", "-keyout", "other.key", "-out", "other.pem" }));

    // A mosquitto started by root changes to another user by default, and that user must still be
    // able to read the key.
    QFile::setPermissions(broker.path(QStringLiteral("server.key")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    QTcpServer spare; // a second, plain listener for the test's own client
    QVERIFY(spare.listen(QHostAddress::LocalHost, 0));
    const quint16 plainPort = spare.serverPort();
    // The system has picked a free port for the spare listener. It must be released before the
    // broker starts, as the broker binds the same port.
    spare.close();
    const QByteArray folder = broker.folder().toUtf8() + "/";
    // In mosquitto's configuration the certificate options belong to the listener named before
    // them. They come between the two listener lines, so the first port speaks TLS and the second
    // stays plain.
    QVERIFY2(broker.start("listener " + QByteArray::number(broker.port()) + " 127.0.0.1\ncafile "
                 + folder + "ca.pem\ncertfile " + folder + "server.pem\nkeyfile " + folder
                 + "server.key\nlistener " + QByteArray::number(plainPort) + " 127.0.0.1\n"),
        broker.log().constData());
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port());

    BridgeProcess untrusted;
    untrusted.start({ "--broker", url, "--ca-file", broker.path("other.pem") });
    // A certificate that fails the check is treated like an unreachable broker: the bridge keeps
    // trying, does not report a connection, and still stops cleanly with 0.
    QVERIFY2(untrusted.said("trying again in"), untrusted.err.constData());
    QVERIFY(!untrusted.err.contains("connected to"));
    QCOMPARE(untrusted.stop(SIGTERM), 0);

    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", url, "--ca-file", broker.path("ca.pem") }),
        bridge.err.constData());
    TestMqttClient dashboard;
    // Both listeners belong to one broker, so a status the bridge sends through TLS reaches this
    // client on the plain port.
    QVERIFY(dashboard.connect(plainPort, "zuvezuz/#"));
    LoopbackBoard board("127.0.1.7");
    board.send(status_cases::zerosWith(0, "over TLS"));
    QTRY_COMPARE_WITH_TIMEOUT(
        textOf(dashboard.last("zuvezuz/127.0.1.7/status")), QStringLiteral("over TLS"), 5000);
}

void TestBridgeBroker::statusPortHeld()
{
    // Takes the status port first, as another program would. The bridge must then end with 69 and
    // name the port, rather than stay connected without being able to receive.
    QUdpSocket window;
    QVERIFY(window.bind(QHostAddress::AnyIPv4, 5002));
    BridgeProcess bridge;
    bridge.start({ "--broker", "mqtt://127.0.0.1:1" });
    QCOMPARE(bridge.finish(), 69);
    QVERIFY2(
        bridge.err.contains("UDP port 5002 is in use by another program"), bridge.err.constData());
}

// The simulator plays 20 boards on 127.0.2.1..20; five of them are named in a
// file. Every datagram arrives, under the right name, and a command reaches a
// simulated board, whose status echoes it.
void TestBridgeBroker::manyBoardsFromSeveralAddresses()
{
    TestBroker broker;
    QVERIFY(broker.start());
    const QString boards = broker.path(QStringLiteral("boards"));
    QFile file(boards);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# the press line\n");
    for (int i = 1; i <= 5; ++i)
        file.write(QStringLiteral("press-%1 = 127.0.2.%1\n").arg(i).toUtf8());
    file.close();
    TestMqttClient dashboard;
    QVERIFY(dashboard.connect(broker.port(), "zuvezuz/+/status"));
    BridgeProcess bridge;
    QVERIFY2(bridge.startConnected({ "--broker", broker.url(), "--boards", boards }),
        bridge.err.constData());

    QProcess simulator;
    simulator.start(QStringLiteral(BOARD_SIM),
        { "--boards", "20", "--address", "127.0.2.1", "--rate", "20", "--count", "10" });
    QVERIFY(simulator.waitForFinished(20000));
    // 20 boards with 10 datagrams each make 200, and the dashboard must get the same number, so
    // none may be dropped or merged.
    QVERIFY(simulator.readAllStandardOutput().startsWith("sent=200 "));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.messages().size(), 200, 10000);
    QSet<QString> topics;
    for (const ReceivedMessage& message : dashboard.messages())
        topics << message.topic;
    // Together with the loop, this rules out extra topics: five names and fifteen addresses make
    // up the whole set.
    QCOMPARE(topics.size(), 20);
    for (int i = 1; i <= 20; ++i)
        QVERIFY(topics.contains(i <= 5 ? QStringLiteral("zuvezuz/press-%1/status").arg(i)
                                       : QStringLiteral("zuvezuz/127.0.2.%1/status").arg(i)));

    // Without --count the simulator keeps running and can answer a command. It is killed further
    // down, once the echo has been checked.
    simulator.start(QStringLiteral(BOARD_SIM), { "--boards", "20", "--address", "127.0.2.1" });
    QVERIFY(simulator.waitForStarted());
    QTest::qWait(300);
    // Forgets the statuses of the first run, so the one awaited next must have arrived after this
    // point.
    dashboard.clear();
    dashboard.publish(
        QStringLiteral("zuvezuz/press-3/set"), R"({"outputs":[1,2,3,4],"control":9})");
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard.last("zuvezuz/press-3/status").isEmpty(), 5000);
    const QJsonObject echo
        = QJsonDocument::fromJson(dashboard.last("zuvezuz/press-3/status")).object();
    QCOMPARE(echo["outputs"].toArray(), QJsonArray({ 1, 2, 3, 4 }));
    QCOMPARE(echo["control"].toInt(), 9);
    simulator.kill();
    simulator.waitForFinished();
    QCOMPARE(bridge.stop(SIGTERM), 0);
    // 201 is the 200 datagrams of the first run plus the one echo. The second run must therefore
    // have sent nothing else, and 0 replaced means that each status was published.
    QVERIFY2(bridge.err.contains("received 201 status datagrams, published 201 (0 replaced"),
        bridge.err.constData());
}

// Supplies a main() with a QCoreApplication: the sockets and processes need its event loop, but no
// display is required.
QTEST_GUILESS_MAIN(TestBridgeBroker)
#include "test_bridge_broker.moc"
