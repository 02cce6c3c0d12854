// zuvezuzctl's UDP side, the real program against peers on loopback: the
// bytes of send, the --wait round trip with the board simulator, the three
// watch formats on the status datagrams the window is tested with, and the
// flush at SIGINT.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "command_fixture.h"
#include "ctl_process.h"
#include "status_edge_cases.h"

namespace {

// One CSV row split into its fields (quoted fields with doubled quotes).
QStringList csvFields(const QString& row)
{
    // Walks the row once, and quoted says whether a comma is text or a separator. The row
    // 1,"x,""y""" gives two fields, 1 and x,"y": the comma after x is kept because the quotes are
    // open there.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row[i];
        // A doubled quote has to be tested before a single one, or both halves would toggle the
        // state and the quote itself would be lost. The bound on i + 1 keeps a closing quote at
        // the very end of the row from reading past it.
        if (quoted && c == u'"' && i + 1 < row.size() && row[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. A row that ends in a comma
    // therefore gets an empty last field, and an empty row gives one empty field.
    return fields << field;
}

} // namespace

// The tests bind fixed loopback ports, so a port held by another process fails them, and two runs
// at once disturb each other. Sockets and processes are locals of each test, which frees the ports
// for the next one.
class TestCtlUdp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendWritesTheWindowsBytes_data();
    void sendWritesTheWindowsBytes();
    void sendFromAnyPortWhileTheWindowHolds5002();
    void sendRefusesBadValuesBeforeSending_data();
    void sendRefusesBadValuesBeforeSending();
    void sendWaitRoundTripWithTheSimulator();
    void sendWaitTimesOut();
    void watchFormats_data();
    void watchFormats();
    void watchStopsAtCountAndFilters();
    void watchEndsQuietlyWhenItsReaderGoes();
};

void TestCtlUdp::sendWritesTheWindowsBytes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    // The fixture takes outputs, PWM and control as hexadecimal text; without options all of them
    // are zero.
    QTest::newRow("defaults") << QStringList {} << commandFixture("00000000", "00", "00");
    // Decimal on the command line, hexadecimal in the fixture: 128 is 80 and 100 is 64.
    QTest::newRow("every value") << QStringList { "--outputs", "1,2,3,4", "--pwm", "128",
        "--control", "100" } << commandFixture("01020304", "80", "64");
    QTest::newRow("short forms, upper limits") << QStringList { "-o", "255,255,255,255", "-p",
        "255", "-c", "100" } << commandFixture("FFFFFFFF", "FF", "64");
    // The prefixes 0x, $ and x all mean hexadecimal and a bare 0 is fine beside them, so the four
    // outputs become 10 20 30 00. The = form passes option and value as one argument.
    QTest::newRow("hex as the window reads it, --opt=value")
        << QStringList { "--outputs=0x10,$20,x30,0", "--pwm=0X7f", "--control=$0A" }
        << commandFixture("10203000", "7F", "0A");
}

void TestCtlUdp::sendWritesTheWindowsBytes()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);

    QUdpSocket board;
    // Bound before the program runs, as a datagram to an unbound port is lost. The address given
    // to send has no port, so this also checks that 8000 is the default.
    QVERIFY(board.bind(QHostAddress::LocalHost, 8000));
    const CtlRun run = runCtl(QStringList { "send", "127.0.0.1" } + options);
    // Compared before the exit code, so that a failing run shows its message and not just a
    // number.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QTRY_VERIFY(board.hasPendingDatagrams());
    const QNetworkDatagram datagram = board.receiveDatagram();
    // Compared as spaced hexadecimal, so that a failure shows which byte differs.
    QCOMPARE(datagram.data().toHex(' '), expected.toHex(' '));
    QCOMPARE(datagram.senderPort(), 5002); // as the window sends
}

void TestCtlUdp::sendFromAnyPortWhileTheWindowHolds5002()
{
    QUdpSocket window;
    // Held until the end of the test, so send cannot have 5002 and must fall back to another
    // source port instead of failing.
    QVERIFY(window.bind(QHostAddress::AnyIPv4, 5002));
    QUdpSocket board;
    QVERIFY(board.bind(QHostAddress::LocalHost, 7000));
    const CtlRun run = runCtl({ "send", "127.0.0.1:7000", "-c", "5" });
    QCOMPARE(run.exitCode, 0);
    QTRY_VERIFY(board.hasPendingDatagrams());
    const QNetworkDatagram datagram = board.receiveDatagram();
    QCOMPARE(datagram.data(), commandFixture("00000000", "00", "05"));
    QVERIFY(datagram.senderPort() != 5002);
}

void TestCtlUdp::sendRefusesBadValuesBeforeSending_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("named");

    QTest::newRow("pwm 256") << QStringList { "--pwm", "256" } << QByteArray("--pwm");
    // The value -1 must be taken as the value of -p and not as another option, and the message
    // names the long form although the short one was typed.
    QTest::newRow("pwm -1") << QStringList { "-p", "-1" } << QByteArray("--pwm");
    QTest::newRow("control 101") << QStringList { "--control", "101" } << QByteArray("--control");
    QTest::newRow("three outputs")
        << QStringList { "--outputs", "1,2,3" } << QByteArray("--outputs");
    QTest::newRow("output 300") << QStringList { "-o", "1,2,300,4" } << QByteArray("--outputs");
    // Here a space after the comma is refused, unlike in the MAC address of set-eeprom.
    QTest::newRow("output with a space")
        << QStringList { "-o", "1, 2,3,4" } << QByteArray("--outputs");
    QTest::newRow("not a number") << QStringList { "--pwm", "ten" } << QByteArray("--pwm");
    QTest::newRow("wait 0") << QStringList { "--wait", "0" } << QByteArray("--wait");
    QTest::newRow("unknown format") << QStringList { "-f", "xml" } << QByteArray("--format");
    QTest::newRow("unknown option") << QStringList { "--colour" } << QByteArray("--colour");
}

void TestCtlUdp::sendRefusesBadValuesBeforeSending()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, named);

    // Listens where the command would arrive, because the exit code alone would not show that
    // nothing was sent.
    QUdpSocket board;
    QVERIFY(board.bind(QHostAddress::LocalHost, 8000));
    const CtlRun run = runCtl(QStringList { "send", "127.0.0.1" } + arguments);
    // 64 is EX_USAGE of sysexits.h, the code for a wrongly used command.
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(named), run.err.constData());
    // One line: the message and the pointer to the subcommand's help.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.endsWith("Try 'zuvezuzctl send --help'.\n"), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    // Nothing can signal that a datagram did not come, so a stray one gets 50 ms to arrive before
    // the check.
    QTest::qWait(50);
    QVERIFY(!board.hasPendingDatagrams());
}

void TestCtlUdp::sendWaitRoundTripWithTheSimulator()
{
    QProcess simulator;
    // 90061 seconds are 1 day, 1 hour, 1 minute and 1 second. The answer is checked with >= below,
    // which leaves room for a clock that has moved on.
    simulator.start(QStringLiteral(BOARD_SIM), { "--plc-time", "90061" });
    QVERIFY(simulator.waitForStarted());
    // A started process has not necessarily bound its socket yet, and a command sent too early
    // would be lost.
    QTRY_VERIFY(udpPortBound(8000));

    const CtlRun run = runCtl(
        { "send", "127.0.0.1", "-o", "65,66,67,0", "-c", "9", "--wait", "5", "-f", "json" });
    // Stopped before the checks, because a failed QCOMPARE leaves the function at once. Waiting
    // for the end makes sure that port 8000 is free again.
    simulator.kill();
    simulator.waitForFinished();
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), 1);
    const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(answer["from"].toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(answer["port"].toInt(), 8000);
    QCOMPARE(answer["outputs"].toArray(), QJsonArray({ 65, 66, 67, 0 }));
    QCOMPARE(answer["control"].toInt(), 9);
    // The outputs 65, 66, 67 are the character codes of A, B and C, and the text stops at the 0.
    QCOMPARE(answer["text"].toString(), QStringLiteral("ABC"));
    QVERIFY(answer["plc_time"].toInt() >= 90061);
}

void TestCtlUdp::sendWaitTimesOut()
{
    QUdpSocket board; // takes the command and never answers
    QVERIFY(board.bind(QHostAddress::LocalHost, 8000));
    const CtlRun run = runCtl({ "send", "127.0.0.1", "--wait", "0.2" });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("no answer from 127.0.0.1"), run.err.constData());
    // No waiting is needed here: the program sent first and then spent 0.2 seconds listening
    // before it gave up.
    QVERIFY(board.hasPendingDatagrams());
}

void TestCtlUdp::watchFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("log") << "log";
    QTest::newRow("json") << "json";
    QTest::newRow("csv") << "csv";
}

// Every datagram of the window's table, then SIGINT: each must be one line,
// every line must be out although standard output is a pipe.
void TestCtlUdp::watchFormats()
{
    QFETCH(QString, format);
    const QList<status_cases::StatusCase> cases = status_cases::statusCases();

    QProcess watch;
    watch.start(QStringLiteral(ZUVEZUZCTL), { "watch", "--format", format });
    QVERIFY(watch.waitForStarted());
    // Datagrams sent before watch has bound its port would be missing from the count and from the
    // lines below.
    QTRY_VERIFY(udpPortBound(5002));
    QUdpSocket board;
    // The source port is fixed because the JSON and CSV checks expect 8000 as the sender's port.
    QVERIFY(board.bind(QHostAddress::LocalHost, 8000));
    for (const auto& row : cases)
        QCOMPARE(
            board.writeDatagram(row.datagram, QHostAddress::LocalHost, 5002), row.datagram.size());
    // Gives watch time to take every datagram out of its socket before the signal ends it.
    QTest::qWait(300);
    stopWith(watch, SIGINT);
    // A process killed by the signal's default action would be reported as CrashExit, so this
    // proves that watch handles SIGINT and leaves in the ordinary way.
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.exitCode(), 0);
    const QByteArray err = watch.readAllStandardError();
    QVERIFY2(err.contains(
                 "received " + QByteArray::number(cases.size()) + " datagrams, kernel dropped 0"),
        err.constData());

    QStringList lines = QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n');
    // Splitting text that ends in a line end leaves one empty string at the back. Taking it off
    // checks that the last line is complete and leaves one entry for each line.
    QCOMPARE(lines.takeLast(), QString()); // ends with a line end
    if (format == "csv") {
        // The header is taken off the list, so that lines[i] belongs to cases[i] in all three
        // formats.
        const QStringList header = csvFields(lines.takeFirst());
        QCOMPARE(header.size(), 24);
        QCOMPARE(header.first(), QStringLiteral("time"));
    }
    QCOMPARE(lines.size(), cases.size());
    const QRegularExpression isoTime(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$"));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto& row = cases[i];
        const QString& line = lines[i];
        const QStringList captions = QString::fromLatin1(row.captions).split(u' ');
        // An empty caption string marks a datagram that is too long to decode; only its envelope
        // is expected then.
        const bool overLong = !*row.captions;
        if (format == "log") {
            QCOMPARE(line, row.logLine);
        } else if (format == "json") {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(row.name + (": " + line)));
            QVERIFY(isoTime.match(o["time"].toString()).hasMatch());
            QCOMPARE(o["from"].toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(o["port"].toInt(), 8000);
            QCOMPARE(o["length"].toInt(), row.datagram.size());
            QCOMPARE(o["over_long"].toBool(), overLong);
            if (overLong) {
                QVERIFY(!o.contains("outputs"));
                continue;
            }
            // Collected in the order of the captions (outputs, inputs, adc, volts, days to
            // control), so that one comparison covers them all.
            QStringList got;
            for (const char* key : { "outputs", "inputs" })
                for (const auto& value : o[key].toArray())
                    got << QString::number(value.toInt());
            // Volts is a number, written with the window's digits.
            QVERIFY2(o["volts"].isDouble(), qPrintable(line));
            // Volts is cut out of the raw line, since a parsed number would lose trailing zeros:
            // 2.50 would come back as 2.5. The 8 is the length of "volts": with its quotes and
            // colon, and the value runs up to the next comma.
            const qsizetype volts = line.indexOf(QLatin1String("\"volts\":")) + 8;
            got << QString::number(o["adc"].toInt())
                << line.mid(volts, line.indexOf(u',', volts) - volts);
            // toInteger reads 64 bits; toInt would give 0 for a value beyond the range of int.
            for (const char* key :
                { "days", "hours", "minutes", "seconds", "error1", "error2", "control" })
                got << QString::number(o[key].toInteger());
            QCOMPARE(got, captions);
            QCOMPARE(o["text"].toString(), row.text);
        } else {
            const QStringList fields = csvFields(line);
            QCOMPARE(fields.size(), 24);
            QVERIFY(isoTime.match(fields[0]).hasMatch());
            QCOMPARE(fields.mid(1, 4),
                QStringList({ "127.0.0.1", "8000", QString::number(row.datagram.size()),
                    overLong ? "1" : "0" }));
            if (overLong) {
                // An over-long row keeps its width: 5 envelope fields and 19 empty ones make the
                // 24 columns.
                QCOMPARE(fields.mid(5), QStringList(19, QString()));
                continue;
            }
            // Columns 5 to 14 are taken here and 16 to 22 below. Column 15, plc_time, is left out
            // because the captions have no entry for it, and column 23 is the text.
            QStringList got = fields.mid(5, 10); // outputs, inputs, adc, volts
            got += fields.mid(16, 7); // days .. control (after plc_time)
            QCOMPARE(got, captions);
            QCOMPARE(fields[23], row.text);
        }
    }
}

void TestCtlUdp::watchStopsAtCountAndFilters()
{
    QProcess watch;
    watch.start(QStringLiteral(ZUVEZUZCTL),
        { "watch", "--listen", "127.0.0.1:6000", "--from", "127.0.0.2", "-n", "2" });
    QVERIFY(watch.waitForStarted());
    QTRY_VERIFY(udpPortBound(6000));
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress::LocalHost, 8000));
    QUdpSocket board;
    // A second loopback address lets both senders use port 8000, so only the address can tell them
    // apart for --from.
    QVERIFY(board.bind(QHostAddress(QStringLiteral("127.0.0.2")), 8000));
    const QByteArray abc = status_cases::zerosWith(0, "ABC");
    // Sent first, so that a filter that let it through would show up as a wrong first line.
    other.writeDatagram(abc, QHostAddress::LocalHost, 6000);
    // One more than -n asks for: exactly two lines may come out, and watch must end without a
    // signal.
    for (int i = 0; i < 3; ++i)
        board.writeDatagram(abc, QHostAddress::LocalHost, 6000);
    QVERIFY(watch.waitForFinished(5000));
    QCOMPARE(watch.exitCode(), 0);
    QCOMPARE(watch.readAllStandardOutput(),
        QByteArray("FromIP:127.0.0.2  :Port:8000  :Bytes:80  :ABC\n").repeated(2));
    QVERIFY(watch.readAllStandardError().contains("received 2 datagrams"));
}

// `zuvezuzctl watch | head`: the reader stops reading and closes the pipe;
// watch ends at its next write, with no message and exit 0.
void TestCtlUdp::watchEndsQuietlyWhenItsReaderGoes()
{
    // The shell's pipe, as a script has it: head takes one line and goes.
    QProcess pipeline;
    // sh -c takes the first argument after the script as $0, which passes the program's path
    // without quoting it. The exit code goes to standard error because standard output feeds head,
    // and the pipeline's own status would be that of head.
    pipeline.start(QStringLiteral("sh"),
        { "-c", "{ \"$0\" watch --listen 127.0.0.1:6001; echo \"exit $?\" >&2; } | head -n 1",
            QStringLiteral(ZUVEZUZCTL) });
    QVERIFY(pipeline.waitForStarted());
    QTRY_VERIFY(udpPortBound(6001));
    QUdpSocket board;
    QVERIFY(board.bind(QHostAddress::LocalHost, 0));
    const QByteArray abc = status_cases::zerosWith(0, "ABC");
    // Watch notices the closed pipe only when it writes again, so datagrams keep coming, one about
    // every 20 ms, until the pipeline ends or 100 are sent.
    for (int i = 0; i < 100 && pipeline.state() != QProcess::NotRunning; ++i) {
        board.writeDatagram(abc, QHostAddress::LocalHost, 6001);
        pipeline.waitForFinished(20);
    }
    // The state is tested first because waitForFinished returns false for a process that has
    // already ended.
    QVERIFY(pipeline.state() == QProcess::NotRunning || pipeline.waitForFinished(5000));
    // No message, exit 0; the reader got its line.
    QCOMPARE(pipeline.readAllStandardError(), QByteArray("exit 0\n"));
    const QByteArray line = pipeline.readAllStandardOutput();
    QVERIFY2(line.startsWith("FromIP:127.0.0.1  :Port:") && line.endsWith(":ABC\n"),
        line.constData());
}

QTEST_GUILESS_MAIN(TestCtlUdp)
#include "test_ctl_udp.moc"
