// The real program as a child process, told to stop by SIGTERM or SIGINT at
// random moments: just started, idle, under a flood of datagrams. Each time it
// closes its window through the normal close and ends with exit code 0.
#include <QtTest>

#include <QProcess>

#include "udp_flood.h"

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

QTEST_MAIN(TestExitCode)
#include "test_exit_code.moc"
