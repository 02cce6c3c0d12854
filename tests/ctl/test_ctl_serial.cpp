// zuvezuzctl's serial side on pseudo-terminals: the settings frame on the
// wire, the board's answer, the time-out, missing and busy devices, bad
// values, --dry-run; monitor's dump for one stream cut at different points;
// --follow across a vanished and returning device; exit codes as a table.
#include <QtTest>

#include <QTemporaryDir>
#include <QUdpSocket>

#include "ctl_process.h"
#include "pty_pair.h"
#include "serial_port.h"

#include <termios.h>

namespace {

// Runs the built zuvezuzctl as a child process with a pseudo-terminal as its serial line: the tool
// opens the slave path while the test reads and writes the master side. The set-eeprom cases that
// answer by hand read the 17-byte frame first, and the monitor cases wait for configured() before
// they write. Output read in pieces is added up, because reading from a QProcess removes what was
// read. A last table pairs command lines with exit codes and messages, some of them run while the
// test itself holds the device or the UDP port.
const QStringList kSettings
    = { "--mac", "01:33:0A:D0:04:14", "--ip", "10.208.4.20", "--udp-port", "8000" };
// The frame for kSettings: MAC, IP, port high byte first, five spaces.
const QByteArray kSettingsFrame = QByteArray::fromHex("01330AD00414 0AD00414 1F40 2020202020");

// The tool has opened and set up the device once its line is raw: the set-up
// purges the queues, so bytes written earlier would be lost.
bool configured(const PtyPair& pty)
{
    // Both ends of a Linux pseudo-terminal share one set of line settings, so the master shows
    // what the tool did to the slave. A new line starts with ICANON on, and raw mode clears it.
    termios settings {};
    return ::tcgetattr(pty.masterFd(), &settings) == 0 && !(settings.c_lflag & ICANON);
}

// The stream for the dump tests and its dump, written out cell by cell.
const QByteArray kStream = QByteArray("0123456789ABCDEF\r\n\0%", 20);
// A cell takes 7 characters: the byte, a space, its hex value and a space. After sixteen cells
// come a line break and the number of the next line, 5 characters more. Bytes without a printable
// form show as %, and so does a real percent sign, which leaves the hex value to tell them apart.
const QByteArray kStreamDump = "0 0x30 1 0x31 2 0x32 3 0x33 4 0x34 5 0x35 6 0x36 7 0x37 "
                               "8 0x38 9 0x39 A 0x41 B 0x42 C 0x43 D 0x44 E 0x45 F 0x46 "
                               "\r\n01 % 0x0D % 0x0A % 0x00 % 0x25 ";

} // namespace

class TestCtlSerial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setEepromWritesTheFrame_data();
    void setEepromWritesTheFrame();
    void setEepromAgainstTheSimulator();
    void setEepromTimesOut();
    void setEepromOutputEndsItsLine_data();
    void setEepromOutputEndsItsLine();
    void dryRunPrintsTheFrame();
    void monitorDumpsAsTheWindow_data();
    void monitorDumpsAsTheWindow();
    void monitorRawAndSigterm();
    void monitorFollowsAVanishedDevice();
    void monitorWithoutFollowEndsWhenTheDeviceGoes();
    void exitCodes_data();
    void exitCodes();
};

void TestCtlSerial::setEepromWritesTheFrame_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("window's defaults") << kSettings << kSettingsFrame;
    // Mixed-case hex digits and the short option names must give the same kind of frame as the
    // long ones.
    QTest::newRow("upper limits, short forms")
        << QStringList { "-m", "ff:FF:fF:Ff:FF:ff", "-i", "255.255.255.255", "-u", "8000" }
        << QByteArray::fromHex("FFFFFFFFFFFF FFFFFFFF 1F40 2020202020");
    // One digit still fills a whole byte: 0:a:B:1:2:3 becomes 00 0A 0B 01 02 03. Port 0 is
    // accepted.
    QTest::newRow("one-digit parts, port 0") << QStringList { "-m", "0:a:B:1:2:3", "-i", "0.0.0.0",
        "-u", "0" } << QByteArray::fromHex("000A0B010203 00000000 0000 2020202020");
}

void TestCtlSerial::setEepromWritesTheFrame()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, frame);

    PtyPair pty;
    QVERIFY(pty.ok());
    QProcess tool;
    tool.start(QStringLiteral(ZUVEZUZCTL),
        QStringList { "set-eeprom", QString::fromLatin1(pty.slavePath()) } + settings);
    // Six bytes of MAC, four of IP, two of port and five spaces make 17. Once the frame is here
    // the tool's set-up is over, so an answer written now is not purged.
    QCOMPARE(pty.read(17).toHex(' '), frame.toHex(' '));
    // The board's answer, the marker word split over two writes.
    QVERIFY(pty.write("IP set\r\nVER"));
    // The pause lets the first part be read by itself, so the marker has to be recognised across
    // two reads.
    QTest::qWait(50);
    QVERIFY(pty.write("SION 1.0\r\n"));
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.readAllStandardError(), QByteArray());
    QCOMPARE(tool.exitCode(), 0);
    // What follows the marker in the same write is expected in the output too.
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("IP set\r\nVERSION 1.0\r\n"));
}

void TestCtlSerial::setEepromAgainstTheSimulator()
{
    QProcess simulator;
    simulator.start(QStringLiteral(BOARD_SIM), { "--serial", "pty", "--port", "8123" });
    QVERIFY(simulator.waitForStarted());
    // The simulator names its device in its first line, so nothing can start before that line is
    // complete.
    QTRY_VERIFY(simulator.canReadLine());
    const QByteArray line = simulator.readLine().trimmed();
    QVERIFY2(line.startsWith("serial: "), line.constData());
    // Skips the eight characters of "serial: ".
    const QString device = QString::fromLatin1(line.mid(8));

    const CtlRun run
        = runCtl(QStringList { "set-eeprom", device } + kSettings + QStringList { "-f", "dump" });
    // Stopped before the checks, because a failing one returns from the function at once.
    simulator.kill();
    simulator.waitForFinished();
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The cells are searched as one unbroken run. That works while the word lies within one line
    // of sixteen cells, since a line break would put a line number between two letters.
    QVERIFY2(
        run.out.contains("V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E "), run.out.constData());
}

void TestCtlSerial::setEepromTimesOut()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    QElapsedTimer clock;
    clock.start();
    const CtlRun run = runCtl(
        QStringList { "set-eeprom", QString::fromLatin1(pty.slavePath()), "--timeout", "0.3" }
        + kSettings);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(pty.slavePath() + ": no answer from the board"), run.err.constData());
    // Only a lower bound: starting the process adds time of its own, so an upper one would depend
    // on the machine.
    QVERIFY(clock.elapsed() >= 300);
    // The tool has ended by now, but the pseudo-terminal still holds the bytes it wrote.
    QCOMPARE(pty.read(17, 100), kSettingsFrame); // it was sent all the same
}

void TestCtlSerial::setEepromOutputEndsItsLine_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("dump, answered") << "dump" << QByteArray("VERSION") << 0
                                    << QByteArray("V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F "
                                                  "N 0x4E \r\n");
    // AB does not contain the marker, so the tool exits with 1, yet the cells already shown still
    // get their line end.
    QTest::newRow("dump, cut off by the time-out")
        << "dump" << QByteArray("AB") << 1 << QByteArray("A 0x41 B 0x42 \r\n");
    QTest::newRow("dump, 16 cells: a numbered line")
        << "dump" << QByteArray(16, 'a') << 1 << QByteArray("a 0x61 ").repeated(16) + "\r\n01 \r\n";
    // With no cells there is no line to end, and the output stays empty.
    QTest::newRow("dump, nothing answered") << "dump" << QByteArray() << 1 << QByteArray();
    // Raw is the answer byte for byte: nothing is added to it.
    QTest::newRow("raw, cut off by the time-out")
        << "raw" << QByteArray("AB") << 1 << QByteArray("AB");
}

void TestCtlSerial::setEepromOutputEndsItsLine()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QByteArray, out);

    PtyPair pty;
    QVERIFY(pty.ok());
    QProcess tool;
    tool.start(QStringLiteral(ZUVEZUZCTL),
        QStringList {
            "set-eeprom", QString::fromLatin1(pty.slavePath()), "-t", "0.5", "-f", format }
            + kSettings);
    // The answer waits for the frame here too, as set-up would drop bytes sent earlier.
    QCOMPARE(pty.read(17), kSettingsFrame);
    if (!answer.isEmpty())
        QVERIFY(pty.write(answer));
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), code);
    QCOMPARE(tool.readAllStandardOutput(), out);
}

void TestCtlSerial::dryRunPrintsTheFrame()
{
    // The device does not exist: without --dry-run the same path ends with 66 in exitCodes(), so a
    // 0 here shows that it was not needed.
    const CtlRun run
        = runCtl(QStringList { "set-eeprom", "/dev/no-such-tty", "--dry-run" } + kSettings);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("01 33 0A D0 04 14 0A D0 04 14 1F 40 20 20 20 20 20\n"));
}

void TestCtlSerial::monitorDumpsAsTheWindow_data()
{
    // The sizes in a row add up to the 20 bytes of kStream, so all rows end in the same dump.
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("one block") << QList<int> { 20 };
    QTest::newRow("1 + 19") << QList<int> { 1, 19 };
    // The first piece ends exactly where the line number is due.
    QTest::newRow("at the line break") << QList<int> { 16, 4 };
    QTest::newRow("fives") << QList<int> { 5, 5, 5, 5 };
    // The second piece runs from byte 3 to byte 17, so the line break falls inside it.
    QTest::newRow("3 + 14 + 3") << QList<int> { 3, 14, 3 };
}

void TestCtlSerial::monitorDumpsAsTheWindow()
{
    QFETCH(QList<int>, cuts);
    PtyPair pty;
    QVERIFY(pty.ok());
    QProcess monitor;
    monitor.start(QStringLiteral(ZUVEZUZCTL), { "monitor", QString::fromLatin1(pty.slavePath()) });
    // Waiting for the process to start would not be enough, as the line is set up some time after
    // that.
    QTRY_VERIFY(configured(pty));
    QByteArray out;
    qsizetype at = 0;
    for (const int cut : cuts) {
        QVERIFY(pty.write(kStream.mid(at, cut)));
        at += cut;
        // Each piece arrives as a block of its own before the next is sent.
        const qsizetype cells = at * 7 + (at >= 16 ? 5 : 0);
        // The macro may evaluate its expression several times; each read adds only new bytes, so
        // the sum stays right. After 16 bytes it waits for 16 * 7 + 5 = 117 characters, after all
        // 20 for 145. The closing line break is not among them, since it comes at the stop.
        QTRY_VERIFY((out += monitor.readAllStandardOutput()).size() >= cells);
    }
    stopWith(monitor, SIGINT);
    QCOMPARE(monitor.exitCode(), 0);
    // Picks up what was written between the last wait and the exit.
    out += monitor.readAllStandardOutput();
    QCOMPARE(out, kStreamDump + "\r\n"); // the last line ended at the stop
}

void TestCtlSerial::monitorRawAndSigterm()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    QProcess monitor;
    monitor.start(QStringLiteral(ZUVEZUZCTL),
        { "monitor", QString::fromLatin1(pty.slavePath()), "-f", "raw" });
    QTRY_VERIFY(configured(pty));
    QVERIFY(pty.write(kStream));
    QByteArray out;
    // Raw output has no cells or line numbers, so the 20 bytes come back as sent, the NUL
    // included.
    QTRY_COMPARE(out += monitor.readAllStandardOutput(), kStream);
    stopWith(monitor, SIGTERM);
    // A process that SIGTERM kills outright counts as CrashExit, so a normal exit shows that the
    // tool handled the signal.
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.exitCode(), 0);
}

void TestCtlSerial::monitorFollowsAVanishedDevice()
{
    QTemporaryDir dir;
    // The tool is given a link, because a new pseudo-terminal may get another path, while the name
    // being followed has to stay the same.
    const QString link = dir.filePath(QStringLiteral("board"));
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto first = std::make_unique<PtyPair>();
    QVERIFY(first->ok());
    QVERIFY(QFile::link(QString::fromLatin1(first->slavePath()), link));

    QProcess monitor;
    monitor.start(QStringLiteral(ZUVEZUZCTL), { "monitor", link, "--follow" });
    QTRY_VERIFY(configured(*first));
    QVERIFY(first->write("AB"));
    QByteArray out;
    // These cells have to be out before the device goes; otherwise the two bytes could be lost
    // with it.
    QTRY_COMPARE(out += monitor.readAllStandardOutput(), QByteArray("A 0x41 B 0x42 "));

    first.reset(); // unplugged
    QByteArray err;
    // The loss must have been noticed before the link is changed, or the test would not show a
    // return after it.
    QTRY_VERIFY((err += monitor.readAllStandardError()).contains("vanished"));
    PtyPair second;
    QVERIFY(second.ok());
    // QFile::link does not replace an existing name, so the old link goes first. For a moment the
    // path does not exist, and the tool has to keep trying through that.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QString::fromLatin1(second.slavePath()), link));
    QTRY_VERIFY_WITH_TIMEOUT(configured(second), 5000);
    QVERIFY(second.write("CD"));
    // The numbering goes on where it was, as in the window.
    QTRY_COMPARE(
        out += monitor.readAllStandardOutput(), QByteArray("A 0x41 B 0x42 C 0x43 D 0x44 "));
    stopWith(monitor, SIGINT);
    QCOMPARE(monitor.exitCode(), 0);
}

void TestCtlSerial::monitorWithoutFollowEndsWhenTheDeviceGoes()
{
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->ok());
    QProcess monitor;
    monitor.start(QStringLiteral(ZUVEZUZCTL), { "monitor", QString::fromLatin1(pty->slavePath()) });
    QTRY_VERIFY(configured(*pty));
    // Copied now, because the object that knows the path is destroyed on the next line.
    const QByteArray path = pty->slavePath();
    pty.reset();
    QVERIFY(monitor.waitForFinished(5000));
    // A vanished device has a code of its own, apart from the 66 for one that was not there at the
    // start and the 69 for one in use.
    QCOMPARE(monitor.exitCode(), 74);
    QCOMPARE(
        monitor.readAllStandardError(), "zuvezuzctl: monitor: " + path + ": device vanished\n");
}

void TestCtlSerial::exitCodes_data()
{
    // Either empty, "pty" for the row's pseudo-terminal or "udp" for port 5002. The word PTY among
    // the arguments stands for the slave path, which is not known until the row runs.
    QTest::addColumn<QString>("held"); // what another program holds meanwhile
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message");

    const QStringList eeprom = { "set-eeprom", "PTY" };
    QTest::newRow("help") << "" << QStringList { "--help" } << 0 << QByteArray();
    QTest::newRow("command help") << "" << QStringList { "watch", "-h" } << 0 << QByteArray();
    QTest::newRow("version") << "" << QStringList { "-V" } << 0 << QByteArray();
    QTest::newRow("no command") << "" << QStringList {} << 64 << QByteArray("no command given");
    QTest::newRow("unknown command")
        << "" << QStringList { "reboot" } << 64 << QByteArray("unknown command 'reboot'");
    QTest::newRow("send without host")
        << "" << QStringList { "send" } << 64 << QByteArray("send needs HOST[:PORT]");
    // 8001 is one too many: 8000, used in kSettings, is accepted.
    QTest::newRow("board port over the window's limit")
        << "" << QStringList { "send", "127.0.0.1:8001" } << 64 << QByteArray("port '8001'");
    QTest::newRow("host not found") << "" << QStringList { "send", "999.1.1.1" } << 68
                                    << QByteArray("host '999.1.1.1' not found");
    QTest::newRow("send --wait, 5002 held")
        << "udp" << QStringList { "send", "127.0.0.1", "--wait", "1" } << 69
        << QByteArray("UDP port 5002 is in use by another program");
    QTest::newRow("watch, 5002 held") << "udp" << QStringList { "watch" } << 69
                                      << QByteArray("UDP port 5002 is in use by another program");
    // The same run as the row before, checked for the other half of its message.
    QTest::newRow("watch, 5002 held: perhaps by the window")
        << "udp" << QStringList { "watch" } << 69
        << QByteArray("(a zuvezuz window or bridge running on this machine holds it while it runs)");
    QTest::newRow("watch --count 0")
        << "" << QStringList { "watch", "-n", "0" } << 64 << QByteArray("--count");
    QTest::newRow("watch --listen not local")
        << "" << QStringList { "watch", "--listen", "192.0.2.1:5002" } << 64
        << QByteArray("--listen");
    QTest::newRow("set-eeprom, no such device")
        << "" << QStringList { "set-eeprom", "/dev/no-such-tty" } + kSettings << 66
        << QByteArray("/dev/no-such-tty: no such device");
    // exitCodes() sets ZUVEZUZ_COM4 to this path, and the message has to show both the name and
    // what it leads to.
    QTest::newRow("set-eeprom, COM4 mapped to nothing")
        << "" << QStringList { "set-eeprom", "COM4" } + kSettings << 66
        << QByteArray("COM4 (/nonexistent/com4): no such device");
    // This path exists, so the refusal has to come from its not being a terminal.
    QTest::newRow("set-eeprom, not a serial device")
        << "" << QStringList { "set-eeprom", "/dev/null" } + kSettings << 66
        << QByteArray("/dev/null: not a serial device");
    QTest::newRow("set-eeprom, device held")
        << "pty" << eeprom + kSettings << 69 << QByteArray(": in use by another program");
    QTest::newRow("monitor, device held") << "pty" << QStringList { "monitor", "PTY" } << 69
                                          << QByteArray(": in use by another program");
    QTest::newRow("monitor, no such device") << "" << QStringList { "monitor", "/dev/no-such-tty" }
                                             << 66 << QByteArray("no such device");
    // The device is held as well, yet 64 is expected and not 69: a faulty command line is reported
    // ahead of a busy device.
    QTest::newRow("set-eeprom without --ip")
        << "pty" << eeprom + QStringList { "--mac", "1:2:3:4:5:6", "--udp-port", "1" } << 64
        << QByteArray("--ip");
    QTest::newRow("MAC of five bytes")
        << "" << eeprom + QStringList { "-m", "1:2:3:4:5", "-i", "1.2.3.4", "-u", "1" } << 64
        << QByteArray("--mac");
    QTest::newRow("MAC part of three digits")
        << "" << eeprom + QStringList { "-m", "100:2:3:4:5:6", "-i", "1.2.3.4", "-u", "1" } << 64
        << QByteArray("--mac");
    QTest::newRow("IP part 256") << ""
                                 << eeprom
            + QStringList { "-m", "1:2:3:4:5:6", "-i", "1.2.3.256", "-u", "1" }
                                 << 64 << QByteArray("--ip");
    QTest::newRow("UDP port 8001")
        << "" << eeprom + QStringList { "-m", "1:2:3:4:5:6", "-i", "1.2.3.4", "-u", "8001" } << 64
        << QByteArray("--udp-port");
    // The value starts with a dash and still has to be read as the value of -t, not as another
    // option.
    QTest::newRow("time-out -1") << "" << eeprom + kSettings + QStringList { "-t", "-1" } << 64
                                 << QByteArray("--timeout");
}

// The bad values never reach the line: a frame written anyway would be read
// by the pseudo-terminal's master.
void TestCtlSerial::exitCodes()
{
    QFETCH(QString, held);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QByteArray, message);

    PtyPair pty;
    QVERIFY(pty.ok());
    // Replaces the letters wherever they occur in an argument, with case respected, so a new row
    // must not use PTY for anything else.
    arguments.replaceInStrings(QStringLiteral("PTY"), QString::fromLatin1(pty.slavePath()));
    // Declared at function level, like the socket below, so that what they hold stays held until
    // the tool has ended.
    std::unique_ptr<zuvezuz::serial::SerialPort> holder;
    QUdpSocket window;
    if (held == "pty")
        QVERIFY(holder = zuvezuz::serial::SerialPort::openDevice(pty.slavePath().toStdString()));
    if (held == "udp")
        QVERIFY(window.bind(QHostAddress::AnyIPv4, 5002));

    // The child inherits the variable. It is removed again before the first check, since a failing
    // check returns early and would leave it set for later rows.
    qputenv("ZUVEZUZ_COM4", "/nonexistent/com4");
    const CtlRun run = runCtl(arguments);
    qunsetenv("ZUVEZUZ_COM4");
    QCOMPARE(run.exitCode, code);
    if (code == 0) {
        QVERIFY(!run.out.isEmpty());
        QCOMPARE(run.err, QByteArray());
    } else {
        QVERIFY2(
            run.err.startsWith("zuvezuzctl: ") && run.err.contains(message), run.err.constData());
        // The whole complaint has to fit on one line, the hint about --help included.
        QCOMPARE(run.err.count('\n'), 1);
        // Only usage errors point to the help, either that of the command or the general one. With
        // no arguments value(0) gives an empty text instead of reading past the end, and the
        // second form matches.
        if (code == 64)
            QVERIFY2(run.err.endsWith(
                         " Try 'zuvezuzctl " + arguments.value(0).toLatin1() + " --help'.\n")
                    || run.err.endsWith(". Try 'zuvezuzctl --help'.\n"),
                run.err.constData());
        // A failed run must leave standard output empty, so a script reading it gets no half
        // result.
        QCOMPARE(run.out, QByteArray());
    }
    if (held != "pty")
        QCOMPARE(pty.read(1, 50), QByteArray());
}

QTEST_GUILESS_MAIN(TestCtlSerial)
#include "test_ctl_serial.moc"
