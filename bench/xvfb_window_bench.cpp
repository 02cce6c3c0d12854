// The window on a real X server (a private Xvfb that this program starts),
// at the rates the board really uses. Each figure is printed beside its
// floor measured in the same run:
// - status datagrams at 10/s, 1,000/s and 10,000/s whose values change,
//   floor: the same datagrams all alike (no caption changes); 1,000/s in
//   three rounds of both, the ratio their median. Processor
//   share of this process and of the X server, window paints per second
//   (paint-and-flush cycles), wake-ups per second (context switches of all
//   threads, from /proc).
// - serial bytes at 9,600 B/s and 100 kB/s through a pseudo-terminal into
//   Memo1 by SET EEPROM's monitor; floor: a bare reader thread that reads
//   its own pseudo-terminal and formats the same dump into memory. Processor
//   share, wake-ups per second and per received block, futex calls per block
//   (the last two from a second pass under strace); 9,600 B/s in three
//   rounds, the ratio their median.
// - the trends window (xvfb_bench_trends.h): its cost at 1,000 datagrams/s,
//   its paints and the redraw of a chart of 10 M samples.
// - serial bytes written as fast as a pseudo-terminal takes them, into the
//   window run as a child process with the accessibility bridge off and on
//   (xvfb_bench_stream.cpp has the figures and their baselines).
// The senders are child processes, so their work is not counted.
#include "Unit1.h"
#include "dialogs.h"
#include "dump_format.h"
#include "xvfb_bench_line.h"
#include "xvfb_bench_probes.h"
#include "xvfb_bench_senders.h"
#include "xvfb_bench_trends.h"
#include "xvfb_bench_stream.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace zuvezuz::bench;

extern char** environ;

namespace {

// Modal boxes answered at once; only "COM1 Init OK" is expected.
class SilentDialogs final : public zuvezuz::Dialogs {
public:
    void showMessage(const QString& text) final { std::printf("box: %s\n", qPrintable(text)); }
    bool inputQuery(const QString&, const QString&, QString&) final { return false; }
    void showError(const QString& text) final { std::printf("error box: %s\n", qPrintable(text)); }
};

struct Sample {
    double seconds = 0, cpu = 0, xCpu = 0;
    std::uint64_t switches = 0, paints = 0;
};

struct Probes {
    pid_t xServer = 0;
    PaintCycles paints;
    QElapsedTimer clock;

    [[nodiscard]] Sample take() const
    {
        return { double(clock.nsecsElapsed()) / 1e9, selfCpuSeconds(), processCpuSeconds(xServer),
            contextSwitches(), paints.cycles };
    }
};

// Per-second figures between two samples.
struct Rates {
    double cpu = 0, xCpu = 0, switches = 0, paints = 0, seconds = 0;
};
Rates between(const Sample& a, const Sample& b)
{
    const double s = b.seconds - a.seconds;
    return { (b.cpu - a.cpu) / s, (b.xCpu - a.xCpu) / s, double(b.switches - a.switches) / s,
        double(b.paints - a.paints) / s, s };
}

// Runs the event loop until the process finishes (or the time is up).
void runUntilFinished(QProcess& process, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
}

// --- status datagrams ------------------------------------------------------

// onlyRate > 0 runs that one rate and onlyValues ("changing" or
// "identical") those values, for a profiler to look at.
void statusSection(TForm1& form, Probes& probes, double onlyRate, const char* onlyValues)
{
    std::printf("\nStatus datagrams (80 bytes) into the window; floor: identical datagrams\n");
    std::printf("%9s %-10s %8s %8s %9s %11s %8s\n", "rate/s", "values", "CPU", "X CPU", "paints/s",
        "wake-ups/s", "handled");
    // At the rate the goal names, rounds of both kinds in turn: the shares are
    // a few per cent and a virtual machine's neighbours move them by as much.
    std::vector<double> ratiosAt1000;
    double worstPaints = 0;
    for (const double rate : { 10.0, 1'000.0, 10'000.0 }) {
        if (onlyRate > 0 && rate != onlyRate)
            continue;
        const double seconds = rate < 5'000 ? 5 : 2;
        const int rounds = rate == 1'000 ? 3 : 1;
        for (int round = 0; round < rounds; ++round) {
            double cpu[2] = {};
            for (const bool changing : { true, false }) {
                if (onlyValues && std::strcmp(onlyValues, changing ? "changing" : "identical") != 0)
                    continue;
                const int linesBefore = form.Memo3->lineCount();
                QProcess sender;
                sender.setProgram(QCoreApplication::applicationFilePath());
                sender.setArguments({ "udp-send", "5002", QString::number(rate),
                    QString::number(seconds), changing ? "1" : "0" });
                const Sample a = probes.take();
                sender.start();
                runUntilFinished(sender, int(seconds * 1000) + 10'000);
                runEventLoopFor(100); // the last frame
                const Rates r = between(a, probes.take());
                const int handled = form.Memo3->lineCount() - linesBefore;
                std::printf("%9.0f %-10s %7.1f%% %7.1f%% %9.1f %11.0f %5d/%.0f\n", rate,
                    changing ? "changing" : "identical", 100 * r.cpu, 100 * r.xCpu, r.paints,
                    r.switches, handled, rate * seconds);
                cpu[changing ? 0 : 1] = r.cpu;
                worstPaints = std::max(worstPaints, r.paints);
            }
            if (rate == 1'000 && cpu[0] > 0 && cpu[1] > 0)
                ratiosAt1000.push_back(cpu[0] / cpu[1]);
        }
    }
    if (!ratiosAt1000.empty())
        printRoundRatios("CPU at 1,000/s, changing / floor", ratiosAt1000, 1.5);
    std::printf("paints: at most %.1f/s at any rate (goal <= 60/s)\n", worstPaints);
}

// --- serial bytes ----------------------------------------------------------

// A pty-send child.
class PtySender {
public:
    PtySender()
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({ "pty-send" });
        m_process.start();
        m_process.waitForReadyRead(5000);
        path = QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~PtySender()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // Writes at `rate` bytes a second for `seconds`, running the event loop.
    void stream(double rate, double seconds)
    {
        m_process.write(
            QByteArray::number(rate, 'f', 0) + ' ' + QByteArray::number(seconds) + '\n');
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::readyRead, &loop, [&] {
            if (m_process.canReadLine() && m_process.readLine().startsWith("done"))
                loop.quit();
        });
        QTimer::singleShot(int(seconds * 1000) + 10'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QString path;

private:
    QProcess m_process;
};

struct SerialFigures {
    Rates rates;
    double blocksPerSecond = 0;
    double futexPerBlock = 0;
};

void printSerial(const char* what, const SerialFigures& f)
{
    std::printf("  %-8s CPU %5.1f%%  X CPU %5.1f%%  wake-ups %6.0f/s  blocks %6.0f/s  "
                "wake-ups/block %5.2f  futex/block %5.2f\n",
        what, 100 * f.rates.cpu, 100 * f.rates.xCpu, f.rates.switches, f.blocksPerSecond,
        f.rates.switches / std::max(1e-9, f.blocksPerSecond), f.futexPerBlock);
}

void serialSection(TForm1& form, Probes& probes)
{
    PtySender floorLine;
    PtySender windowLine;
    if (floorLine.path.isEmpty() || windowLine.path.isEmpty()) {
        std::printf("no pseudo-terminal\n");
        return;
    }
    qputenv("ZUVEZUZ_COM1", windowLine.path.toLocal8Bit());
    form.bSET_EEPROM->click();
    runEventLoopFor(200);
    const int windowFd = descriptorOf(windowLine.path);
    BareReader bare(floorLine.path);

    std::printf("\nSerial bytes through a pseudo-terminal (written every 2 ms) into Memo1; floor: "
                "a bare reader thread formatting the same dump into memory\n");
    constexpr double seconds = 3;
    std::vector<double> ratiosAt9600;
    double worstWakeupsPerBlock = 0;
    for (const double rate : { 9'600.0, 100'000.0 }) {
        std::printf("%.0f B/s\n", rate);
        SerialFigures floor, window;
        // Plain passes: processor and wake-ups; the floor counts its blocks.
        const std::uint64_t blocksBefore = bare.blocks;
        Sample a = probes.take();
        floorLine.stream(rate, seconds);
        floor.rates = between(a, probes.take());
        floor.blocksPerSecond = double(bare.blocks - blocksBefore) / floor.rates.seconds;

        const qsizetype memoBefore = form.Memo1->textLength();
        const auto readsBefore = readCallsByThread();
        a = probes.take();
        windowLine.stream(rate, seconds);
        runEventLoopFor(100);
        window.rates = between(a, probes.take());
        const auto readsAfter = readCallsByThread();
        const qsizetype dumped = form.Memo1->textLength() - memoBefore;

        // Traced passes: futex calls and the window's blocks.
        {
            SyscallCount traced;
            if (traced.running()) {
                floorLine.stream(rate, seconds);
                traced.finish(bare.fd);
                floor.futexPerBlock
                    = double(traced.futexCalls) / std::max<double>(1, double(traced.blocks));
            }
        }
        {
            SyscallCount traced;
            if (traced.running()) {
                windowLine.stream(rate, seconds);
                runEventLoopFor(100);
                traced.finish(windowFd);
                // Blocks of the plain pass: the reading thread's read calls
                // there, times the share of them that returned bytes under strace.
                const auto [thread, share] = traced.reader();
                window.blocksPerSecond
                    = double(readsAfter.value(thread) - readsBefore.value(thread)) * share
                    / window.rates.seconds;
                window.futexPerBlock
                    = double(traced.futexCalls) / std::max<double>(1, double(traced.blocks));
            }
        }
        printSerial("floor", floor);
        printSerial("window", window);
        std::printf("  Memo1 took %lld characters (%.0f expected)\n",
            static_cast<long long>(dumped), rate * seconds * 7 + rate * seconds / 16 * 5);
        worstWakeupsPerBlock = std::max(
            worstWakeupsPerBlock, window.rates.switches / std::max(1e-9, window.blocksPerSecond));
        if (rate != 9'600)
            continue;
        // The goal's ratio from three rounds, the first above: the floor is
        // a per cent or two, and the machine's neighbours move it as much.
        ratiosAt9600.push_back(window.rates.cpu / std::max(1e-9, floor.rates.cpu));
        for (int round = 2; round <= 3; ++round) {
            a = probes.take();
            floorLine.stream(rate, seconds);
            const double floorCpu = between(a, probes.take()).cpu;
            a = probes.take();
            windowLine.stream(rate, seconds);
            runEventLoopFor(100);
            const double windowCpu = between(a, probes.take()).cpu;
            std::printf("  round %d: floor CPU %.1f%%, window CPU %.1f%%\n", round, 100 * floorCpu,
                100 * windowCpu);
            ratiosAt9600.push_back(windowCpu / std::max(1e-9, floorCpu));
        }
    }
    printRoundRatios("CPU at 9,600 B/s, window / floor", ratiosAt9600, 2);
    std::printf("wake-ups per received block: at most %.2f (goal <= 3)\n", worstWakeupsPerBlock);
}

} // namespace

int runSections(int argc, char** argv, const QByteArray& section);

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "udp-send") == 0)
        return udpSender(argv);
    if (argc >= 2 && std::strcmp(argv[1], "pty-send") == 0)
        return ptySender();
    if (argc >= 2 && std::strcmp(argv[1], "stream-window") == 0)
        return streamWindow(argc, argv);
    const QByteArray section = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (section.isEmpty()) {
        // The fast stream comes last, in a process of its own: its D-Bus
        // session must not reach the windows of the other sections.
        const int status = runSections(argc, argv, "");
        const char* streamArgs[] = { argv[0], "stream", nullptr };
        pid_t child = 0;
        int streamStatus = 1;
        if (::posix_spawn(
                &child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(streamArgs), environ)
                == 0
            && ::waitpid(child, &streamStatus, 0) == child)
            streamStatus = WIFEXITED(streamStatus) ? WEXITSTATUS(streamStatus) : 1;
        return std::max(status, streamStatus);
    }
    return runSections(argc, argv, section);
}

// One section ("udp", "serial", "trends", "stream") or udp, serial and trends, on a
// private Xvfb.
int runSections(int argc, char** argv, const QByteArray& section)
{

    const pid_t xServer = startXvfb();
    if (!xServer) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The trends window keeps its place in the settings: not the user's.
    QTemporaryDir settingsFolder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
    int status = 0;
    if (section == "stream") {
        QCoreApplication app(argc, argv);
        std::printf("Xvfb %s (no window manager), %ld cores\n", qgetenv("DISPLAY").constData(),
            ::sysconf(_SC_NPROCESSORS_ONLN));
        status
            = streamSection(argc >= 3 ? std::atof(argv[2]) : 3, argc >= 4 ? std::atoi(argv[3]) : 3);
    } else {
        QApplication app(argc, argv);
        SilentDialogs dialogs;
        TForm1 form(dialogs);
        Probes probes;
        probes.xServer = xServer;
        probes.clock.start();
        app.installEventFilter(&probes.paints);
        form.show();
        runEventLoopFor(500);
        std::printf("Window on Xvfb %s (no window manager), %ld cores\n",
            qgetenv("DISPLAY").constData(), ::sysconf(_SC_NPROCESSORS_ONLN));
        if (section.isEmpty() || section == "udp") {
            if (form.NMUDP1->boundPort() == 5002) {
                statusSection(form, probes, argc >= 3 ? std::atof(argv[2]) : 0,
                    argc >= 4 ? argv[3] : nullptr);
            } else {
                std::printf("port 5002 is taken; status datagrams skipped\n");
                status = 1;
            }
        }
        if (section.isEmpty() || section == "serial")
            serialSection(form, probes);
        if (section.isEmpty() || section == "trends")
            trendsSection(form, xServer, argc >= 3 ? argv[2] : nullptr);
    }
    ::kill(xServer, SIGTERM);
    ::waitpid(xServer, nullptr, 0);
    return status;
}
