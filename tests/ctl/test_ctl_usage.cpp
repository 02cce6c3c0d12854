// zuvezuzctl's usage errors: each one line that ends by pointing at the right
// help, and "did you mean" for a mistyped subcommand or option, as a table of
// what was typed and the exact line it gets; the MAC notations set-eeprom
// takes; the exit codes each --help lists; the simulator's --version.
// Nothing is opened or sent.
#include <QtTest>

#include "ctl_process.h"

// Each table row is a fresh run of the real program, judged by its exit code and what it prints,
// so the rows do not depend on each other.
class TestCtlUsage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void macNotations_data();
    void macNotations();
    void helpListsTheExitCodesOfItsCommand_data();
    void helpListsTheExitCodesOfItsCommand();
    void boardSimulatorTellsItsVersion();
};

void TestCtlUsage::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");

    // Turns the literal into a QByteArray, because the type streamed into a row must match its
    // column. The lines leave out the program's name in front and the line end, which
    // usageErrors() adds.
    const auto row = [](const char* name, const QStringList& arguments, const char* line) {
        QTest::newRow(name) << arguments << QByteArray(line);
    };
    // Mistyped subcommands: a swap, a dropped, an added and a changed letter,
    // and a beginning; nothing for a word like none of them.
    row("swapped letters", { "sned" },
        "unknown command 'sned'; did you mean 'send'? Try 'zuvezuzctl --help'.");
    row("dropped letter", { "monitr", "COM1" },
        "unknown command 'monitr'; did you mean 'monitor'? Try 'zuvezuzctl --help'.");
    row("added letter", { "watchh" },
        "unknown command 'watchh'; did you mean 'watch'? Try 'zuvezuzctl --help'.");
    row("two edits in a long word", { "set-epprom" },
        "unknown command 'set-epprom'; did you mean 'set-eeprom'? Try 'zuvezuzctl --help'.");
    // Commands are case-sensitive, but the search for a similar one is not.
    row("capitals", { "SEND" },
        "unknown command 'SEND'; did you mean 'send'? Try 'zuvezuzctl --help'.");
    // Seven letters are missing here, far more than a typing slip, so a beginning counts as a
    // match of its own.
    row("a beginning", { "set" },
        "unknown command 'set'; did you mean 'set-eeprom'? Try 'zuvezuzctl --help'.");
    row("like no command", { "reboot" }, "unknown command 'reboot'. Try 'zuvezuzctl --help'.");
    // Two letters get no guess, although both send and set-eeprom begin with them.
    row("too short to guess", { "se" }, "unknown command 'se'. Try 'zuvezuzctl --help'.");
    row("no command", {}, "no command given. Try 'zuvezuzctl --help'.");
    row("program option", { "--hlep" },
        "unknown option --hlep; did you mean --help? Try 'zuvezuzctl --help'.");

    // Mistyped options of a subcommand point at that subcommand's help.
    row("--output for --outputs", { "send", "127.0.0.1", "--output", "1,2,3,4" },
        "send: unknown option --output; did you mean --outputs? Try 'zuvezuzctl send --help'.");
    // Only the name before the = is compared and quoted; the value stays out of the message.
    row("with its value after =", { "send", "127.0.0.1", "--contrl=3" },
        "send: unknown option --contrl; did you mean --control? Try 'zuvezuzctl send --help'.");
    // A long name after a single dash is reported whole, not as a group of short options beginning
    // with -f.
    row("one dash", { "monitor", "COM1", "-follow" },
        "monitor: unknown option -follow; did you mean --follow? Try 'zuvezuzctl monitor "
        "--help'.");
    row("a beginning of an option", { "watch", "--sec", "5" },
        "watch: unknown option --sec; did you mean --seconds? Try 'zuvezuzctl watch --help'.");
    // Guesses come only from the subcommand's own options: the same slip gets no suggestion here
    // but does under set-eeprom below.
    row("another subcommand's option", { "watch", "--udp-prot", "1" },
        "watch: unknown option --udp-prot. Try 'zuvezuzctl watch --help'.");
    row("set-eeprom", { "set-eeprom", "COM1", "--udp-prot", "1" },
        "set-eeprom: unknown option --udp-prot; did you mean --udp-port? Try 'zuvezuzctl "
        "set-eeprom --help'.");
    row("like no option", { "send", "127.0.0.1", "--colour" },
        "send: unknown option --colour. Try 'zuvezuzctl send --help'.");
    row("unknown short option", { "send", "127.0.0.1", "-x" },
        "send: unknown option -x. Try 'zuvezuzctl send --help'.");
    row("dashes only", { "send", "127.0.0.1", "---" },
        "send: unknown option ---. Try 'zuvezuzctl send --help'.");

    // Other usage errors get the same pointer.
    row("bad value", { "send", "127.0.0.1", "--pwm", "256" },
        "send: option --pwm: 256 is out of range 0..255. Try 'zuvezuzctl send --help'.");
    // A value out of range is quoted as typed, under the option it came in.
    row("output as typed", { "send", "127.0.0.1", "-o", "1,2,0x100,4" },
        "send: option --outputs: 0x100 is out of range 0..255. Try 'zuvezuzctl send --help'.");
    row("control", { "send", "127.0.0.1", "--control", "101" },
        "send: option --control: 101 is out of range 0..100. Try 'zuvezuzctl send --help'.");
    row("missing value", { "watch", "--count" },
        "watch: option --count needs a value. Try 'zuvezuzctl watch --help'.");
    row("surplus word", { "monitor", "COM1", "COM2" },
        "monitor: unexpected argument 'COM2'. Try 'zuvezuzctl monitor --help'.");
    row("missing device", { "monitor" },
        "monitor: monitor needs DEVICE. Try 'zuvezuzctl monitor --help'.");
}

void TestCtlUsage::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);

    const CtlRun run = runCtl(arguments);
    QCOMPARE(run.exitCode, 64);
    // The whole of standard error is compared, so an additional line or a missing line end fails
    // too.
    QCOMPARE(run.err, "zuvezuzctl: " + line + "\n");
    QCOMPARE(run.out, QByteArray());
}

void TestCtlUsage::macNotations_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QByteArray>("bytes"); // the frame's first six, or empty: refused
    // The same address in decimal is 1 51 10 208 4 20, as 0x33 is 51, 0xD0 is 208 and 0x14 is 20.
    // The accepted spellings below must all lead to these bytes.
    const QByteArray board("01 33 0A D0 04 14");
    QTest::newRow("hexadecimal with colons") << "01:33:0A:D0:04:14" << board;
    QTest::newRow("hexadecimal, one digit, lower case") << "1:33:a:d0:4:14" << board;
    QTest::newRow("decimal as the window shows it") << "1 51 10 208 4 20" << board;
    QTest::newRow("decimal, more spaces") << "  1  51 10 208 4 20 " << board;
    // A space after a comma is allowed, so separators may be mixed in the decimal form.
    QTest::newRow("decimal with commas") << "1,51,10,208,4, 20" << board;
    QTest::newRow("decimal 255 and 0") << "255 0 0 0 0 0" << QByteArray("FF 00 00 00 00 00");
    QTest::newRow("five hexadecimal bytes") << "01:33:0A:D0:04" << QByteArray();
    QTest::newRow("seven decimal bytes") << "1 51 10 208 4 20 1" << QByteArray();
    QTest::newRow("decimal 256") << "1 51 10 208 4 256" << QByteArray();
    // It is the colons that select hexadecimal. Without them 0A and D0 are not decimal numbers,
    // and the address is refused instead of being guessed at.
    QTest::newRow("hexadecimal without colons read as decimal") << "01 33 0A D0 04 14"
                                                                  << QByteArray();
    // Several spaces in a row count as one separator, but two commas enclose an empty value.
    QTest::newRow("two commas") << "1,,51,10,208,4,20" << QByteArray();
    QTest::newRow("colons and spaces") << "01: 33:0A:D0:04:14" << QByteArray();
    QTest::newRow("trailing colon") << "01:33:0A:D0:04:14:" << QByteArray();
    QTest::newRow("signed") << "+1 51 10 208 4 20" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void TestCtlUsage::macNotations()
{
    QFETCH(QString, mac);
    QFETCH(QByteArray, bytes);
    // With --dry-run the frame is printed and no device has to be named. The IP address and port
    // are valid in every row, so a refusal can only come from the MAC address.
    const CtlRun run = runCtl(
        { "set-eeprom", "--dry-run", "--mac", mac, "--ip", "10.208.4.20", "--udp-port", "8000" });
    if (bytes.isEmpty()) {
        QCOMPARE(run.exitCode, 64);
        // The message must name the option and show the decimal form in quotes, since its spaces
        // would otherwise split it into several arguments.
        QVERIFY2(run.err.contains("--mac") && run.err.contains("\"1 51 10 208 4 20\""),
            run.err.constData());
        return;
    }
    QCOMPARE(run.exitCode, 0);
    // Only the beginning is compared, six bytes as 17 characters; what follows in the frame is not
    // checked here.
    QCOMPARE(run.out.left(bytes.size()), bytes);
}

void TestCtlUsage::helpListsTheExitCodesOfItsCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("codes");
    // The program's list is the union of the four below, so a code added to a subcommand belongs
    // here as well.
    QTest::newRow("the program") << QStringList { "--help" }
                                 << QList<int> { 0, 1, 64, 66, 68, 69, 74, 77 };
    QTest::newRow("send") << QStringList { "send", "--help" } << QList<int> { 0, 1, 64, 68, 69, 74 };
    QTest::newRow("watch") << QStringList { "watch", "--help" } << QList<int> { 0, 64, 68, 69, 74 };
    // The rows also cover the other ways to ask for help: the help command here and -h for
    // monitor.
    QTest::newRow("set-eeprom") << QStringList { "help", "set-eeprom" }
                                << QList<int> { 0, 1, 64, 66, 69, 74, 77 };
    QTest::newRow("monitor") << QStringList { "monitor", "-h" }
                             << QList<int> { 0, 64, 66, 69, 74, 77 };
}

void TestCtlUsage::helpListsTheExitCodesOfItsCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, codes);
    const CtlRun run = runCtl(arguments);
    QCOMPARE(run.exitCode, 0);
    const qsizetype table = run.out.indexOf("Exit codes:\n");
    QVERIFY(table >= 0);
    QList<int> listed;
    // mid(1) skips the heading, and the first word of every line that is not blank is read as a
    // code. The table must therefore end the help text: a sentence after it would be read as 0 and
    // fail the comparison.
    for (const QByteArray& line : run.out.mid(table).split('\n').mid(1))
        if (!line.trimmed().isEmpty())
            listed << line.trimmed().split(' ').first().toInt();
    // Compares the order as well, so the codes must be listed in ascending order without repeats.
    QCOMPARE(listed, codes);
}

// The simulator beside the tool answers --version as the tool does.
void TestCtlUsage::boardSimulatorTellsItsVersion()
{
    QProcess simulator;
    simulator.start(QStringLiteral(BOARD_SIM), { "--version" });
    QVERIFY(simulator.waitForFinished(10000));
    QCOMPARE(simulator.exitCode(), 0);
    QCOMPARE(simulator.readAllStandardError(), QByteArray());
    // Takes the tool's own --version output without its name and expects the rest after the
    // simulator's name, so no version number has to be kept up to date here.
    QVERIFY(simulator.readAllStandardOutput().startsWith(
        "zuvezuz-board-sim " + runCtl({ "--version" }).out.mid(int(qstrlen("zuvezuzctl ")))));
}

QTEST_GUILESS_MAIN(TestCtlUsage)
#include "test_ctl_usage.moc"
