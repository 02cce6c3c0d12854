// The real program as a child process, told to stop by SIGTERM or SIGINT at
// random moments: just started, idle, under a flood of datagrams. Each time it
// closes its window through the normal close and ends with exit code 0.
#include <QtTest>

#include <QProcess>

#include "udp_flood.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <random>

namespace {

// Whether a socket is bound to UDP port 5002 in this network namespace: the
// window binds it while it is being built.
bool windowPortBound()
{
    QFile table(QStringLiteral("/proc/net/udp"));
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(":138A 00000000:0000");
}

} // namespace

class TestExitCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stoppedAtRandomMoments();
    void commandLineAnswersWithoutADisplay_data();
    void commandLineAnswersWithoutADisplay();
    void qtOptionsAndALogFolderStillRunTheWindow();
    void settingsKeptUnlessDefaults();
    void trendsAtStartEndWithZero();
};

void TestExitCode::stoppedAtRandomMoments()
{
    enum Moment { AtOnce, Idle, DuringAFlood, MomentCount };
    const std::uint32_t seed = std::uint32_t(QRandomGenerator::global()->generate());
    qInfo("seed %u", seed);
    std::mt19937 random(seed);

    constexpr int kRounds = 15;
    for (int round = 0; round < kRounds; ++round) {
        const auto moment = Moment(round % MomentCount);
        const int signal = random() % 2 ? SIGTERM : SIGINT;
        const int delayMs = int(random() % 400);
        qInfo("round %d: moment %d, signal %d after %d ms", round, int(moment), signal, delayMs);
        QVERIFY(!windowPortBound());

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.start(QStringLiteral(ZUVEZUZ_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowPortBound() || program.state() != QProcess::Running, 60000);
        QCOMPARE(program.state(), QProcess::Running);

        std::unique_ptr<UdpFlood> flood;
        if (moment == DuringAFlood) {
            flood = std::make_unique<UdpFlood>(16, std::uint32_t(random()));
            flood->start(1 << 30);
        }
        if (moment != AtOnce)
            QTest::qWait(delayMs);
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        const bool ended = program.waitForFinished(60000);
        if (flood)
            flood->stop();
        if (!ended) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
}

void TestExitCode::commandLineAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutStart");
    QTest::addColumn<QString>("stderrStart");
    QTest::newRow("help") << QStringList { "--help" } << 0 << "Usage: zuvezuz"
                          << "";
    QTest::newRow("version") << QStringList { "--version" } << 0 << "zuvezuz "
                             << "";
    QTest::newRow("unknown option") << QStringList { "--no-such-option" } << 64 << ""
                                    << "zuvezuz: unknown option '--no-such-option'";
    QTest::newRow("log dir without a folder") << QStringList { "--log-dir" } << 64 << ""
                                              << "zuvezuz: option '--log-dir' needs";
}

// No display at all: a program that built its application object here would
// abort; the answers come before it, and no window (no UDP port) ever exists.
void TestExitCode::commandLineAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutStart);
    QFETCH(QString, stderrStart);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZUVEZUZ_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    QVERIFY(!windowPortBound());
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    if (stdoutStart.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.startsWith(stdoutStart), qPrintable(out));
    if (stderrStart.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        QVERIFY2(err.startsWith(stderrStart), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1); // one line
    }
}

void TestExitCode::qtOptionsAndALogFolderStillRunTheWindow()
{
    QTemporaryDir logs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(QStringLiteral(ZUVEZUZ_PROGRAM),
        { "-platform", "offscreen", "-style=fusion", "-reverse", "--log-dir", logs.path() });
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(windowPortBound() || program.state() != QProcess::Running, 60000);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // The file log's pair, named by the start time.
    const QStringList made = QDir(logs.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(made.size(), 2);
    static const QRegularExpression name(
        QStringLiteral(R"(^zuvezuz-\d{8}T\d{6}Z-(serial|udp)\.log$)"));
    QVERIFY2(name.match(made[0]).captured(1) == "serial" && name.match(made[1]).captured(1) == "udp"
            && made[0].left(24) == made[1].left(24),
        qPrintable(made.join(' ')));
}

// The real program with a settings file in its own configuration folder:
// a normal start reads it and writes it back at the end (the field kept, the
// rest added); a start with --defaults leaves it exactly as it was.
void TestExitCode::settingsKeptUnlessDefaults()
{
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath("zuvezuz"));
    const QString file = config.filePath("zuvezuz/zuvezuz.conf");
    const QByteArray stored = "[fields]\nEdit2=127\n";
    auto runOnce = [&](const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.start(QStringLiteral(ZUVEZUZ_PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowPortBound() || program.state() != QProcess::Running, 60000);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
    };
    auto contents = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(stored);
    }

    runOnce({ "--defaults" });
    QCOMPARE(contents(), stored);

    runOnce({});
    const QByteArray saved = contents();
    QVERIFY2(saved.contains("Edit2=127\n"), saved.constData());
    QVERIFY2(saved.contains("Edit3=208\n"), saved.constData());
    QVERIFY2(saved.contains("geometry=@ByteArray("), saved.constData());
}

// --trends opens the trends window beside the main window; the program still
// ends through the main window's close with 0, its settings in a folder of
// this run.
void TestExitCode::trendsAtStartEndWithZero()
{
    QTemporaryDir configuration;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration.path());
    environment.insert(
        QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zuvezuz.trends.info=true"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZUVEZUZ_PROGRAM), { "--trends" });
    QVERIFY(program.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += program.readAllStandardError()).contains("trends window shown")
            || program.state() != QProcess::Running,
        60000);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The trends window went with the main window and kept its place.
    QFile kept(configuration.filePath(QStringLiteral("zuvezuz/zuvezuz.conf")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray saved = kept.readAll();
    QVERIFY2(saved.contains("[trends]\ngeometry="), saved.constData());
}

QTEST_MAIN(TestExitCode)
#include "test_exit_code.moc"
