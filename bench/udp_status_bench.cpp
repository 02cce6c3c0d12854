// Status datagrams from a second process (the board simulator) on loopback
// into the real window's receive path: decode, every label, one log line
// each. Prints the path's capacity beside a bare receive loop on the same
// socket, then for a series of offered rates the datagrams handled per
// second, the kernel's drops, a 10 ms timer's lateness and the processor
// share, then the rate as Memo3 grows to a million lines. With --log-dir DIR
// it compares the path with and without the file log instead, in turns.
#include "Unit1.h"
#include "bare_receive.h"
#include "socket_drops.h"
#include "status_bench_probes.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>

#include <sys/resource.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>

using namespace zuvezuz;
using namespace zuvezuz::bench;

namespace {

// Modal boxes never open here; should one, it is counted, not shown.
class CountingDialogs final : public Dialogs {
public:
    void showMessage(const QString&) final { ++shown; }
    bool inputQuery(const QString&, const QString&, QString&) final { return ++shown, false; }
    void showError(const QString&) final { ++shown; }
    int shown = 0;
};

// Counts the datagrams the window's handler took, and when.
struct PathCounter {
    std::uint64_t handled = 0;
    qint64 firstNs = -1;
    qint64 lastNs = -1;
    QElapsedTimer clock;

    void reset()
    {
        handled = 0;
        firstNs = lastNs = -1;
        clock.start();
    }
    void count()
    {
        lastNs = clock.nsecsElapsed();
        if (handled++ == 0)
            firstNs = lastNs;
    }
};

// The window and the socket its link reads.
struct Subject {
    TForm1& form;
    PathCounter& counter;
    quint16 port;

    [[nodiscard]] std::uint64_t drops() const { return form.NMUDP1->kernelDrops().value_or(0); }
    [[nodiscard]] QSocketNotifier* notifier() const
    {
        return form.NMUDP1->findChild<QSocketNotifier*>();
    }
};

// Runs the event loop until `expected` datagrams were handled, or nothing
// has arrived for a while. Returns the seconds it took.
double drainThroughWindow(Subject& s, std::uint64_t expected)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastProgressNs = 0;
    std::uint64_t seen = s.counter.handled;
    while (s.counter.handled < expected) {
        QCoreApplication::processEvents();
        if (s.counter.handled != seen) {
            seen = s.counter.handled;
            lastProgressNs = clock.nsecsElapsed();
        } else if (clock.nsecsElapsed() - lastProgressNs > 500'000'000) {
            break;
        }
    }
    // The labels and the log show the last datagrams one turn later.
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Fills the socket while the window's thread is blocked, then times how fast
// it is emptied: the receiver's capacity, free of the sender's pace.
struct Drained {
    std::uint64_t count = 0;
    double seconds = 0;
    double cpuSeconds = 0; // of this process while it emptied the socket
    std::uint64_t droppedWhileFilling = 0;
};

Drained fillAndDrain(Subject& s, std::uint64_t count, bool bare)
{
    QSocketNotifier* notifier = s.notifier();
    if (bare)
        notifier->setEnabled(false);
    const std::uint64_t dropsBefore = s.drops();
    {
        Blaster blaster(s.port, 0, count);
        blaster.waitBlocking();
    }
    Drained result;
    result.droppedWhileFilling = s.drops() - dropsBefore;
    result.count = count - result.droppedWhileFilling;
    const double cpuBefore = processCpuSeconds();
    const auto measureCpu
        = qScopeGuard([&] { result.cpuSeconds = processCpuSeconds() - cpuBefore; });
    if (bare) {
        result.seconds = drainBare(int(notifier->socket()), result.count);
        notifier->setEnabled(true);
    } else {
        const std::uint64_t before = s.counter.handled;
        result.seconds = drainThroughWindow(s, before + result.count);
        result.count = s.counter.handled - before;
    }
    return result;
}

struct Capacity {
    double perSecond = 0; // by the wall clock
    double cpuMicroseconds = 0; // processor time per datagram
    std::uint64_t droppedWhileFilling = 0;
};

Capacity capacity(Subject& s, bool bare, int rounds, std::uint64_t perRound)
{
    std::uint64_t total = 0;
    double seconds = 0;
    double cpu = 0;
    Capacity c;
    for (int round = 0; round < rounds; ++round) {
        const Drained d = fillAndDrain(s, perRound, bare);
        total += d.count;
        seconds += d.seconds;
        cpu += d.cpuSeconds;
        c.droppedWhileFilling += d.droppedWhileFilling;
    }
    c.perSecond = double(total) / seconds;
    c.cpuMicroseconds = cpu / double(total) * 1e6;
    return c;
}

struct StreamResult {
    double sentPerSecond = 0;
    double handledPerSecond = 0;
    std::uint64_t handled = 0;
    std::uint64_t lost = 0;
    double timerMedian = 0;
    double timer95 = 0;
    double cpuPercent = 0;
    double cpuSeconds = 0; // of the whole process, its threads included
};

// The simulator streams `count` datagrams at `rate` (0: flat out) while the
// window runs its event loop as it always does.
StreamResult stream(Subject& s, double rate, std::uint64_t count)
{
    s.form.Memo3->clear();
    QCoreApplication::processEvents();
    s.counter.reset();
    const std::uint64_t dropsBefore = s.drops();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    TimerLateness lateness;
    lateness.start();

    Blaster blaster(s.port, rate, count);
    QEventLoop loop;
    QObject::connect(&blaster.process(), &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // What still waits in the socket, without the drop count's cost per turn.
    drainThroughWindow(s, count - (s.drops() - dropsBefore));
    lateness.stop();

    StreamResult r;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = processCpuSeconds() - cpuBefore;
    r.cpuPercent = r.cpuSeconds / seconds * 100.0;
    r.sentPerSecond = blaster.achievedRate();
    r.handled = s.counter.handled;
    r.lost = s.drops() - dropsBefore;
    const double handlingSeconds = double(s.counter.lastNs - s.counter.firstNs) / 1e9;
    r.handledPerSecond = handlingSeconds > 0 ? double(r.handled - 1) / handlingSeconds : 0;
    r.timerMedian = lateness.percentile(50);
    r.timer95 = lateness.percentile(95);
    return r;
}

// The window's event loop with nothing arriving for `seconds`.
StreamResult quiet(double seconds)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    TimerLateness lateness;
    lateness.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    lateness.stop();
    StreamResult r;
    r.cpuPercent = (processCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
    r.timerMedian = lateness.percentile(50);
    r.timer95 = lateness.percentile(95);
    return r;
}

// The whole path's rate while Memo3 grows from empty to `lines` lines,
// for the first and the last `window` datagrams.
void growingLog(Subject& s, std::uint64_t lines, std::uint64_t window, std::uint64_t perRound)
{
    s.form.Memo3->clear();
    QCoreApplication::processEvents();
    std::vector<Drained> rounds;
    std::uint64_t total = 0;
    std::uint64_t dropped = 0;
    while (total < lines) {
        const Drained d = fillAndDrain(s, std::min(perRound, lines - total), false);
        rounds.push_back(d);
        total += d.count;
        dropped += d.droppedWhileFilling;
        if (d.count == 0)
            break;
    }
    struct Span {
        double perSecond;
        double cpuMicroseconds;
    };
    auto over = [&](auto begin, auto end) {
        std::uint64_t n = 0;
        double seconds = 0;
        double cpu = 0;
        for (auto it = begin; it != end && n < window; ++it) {
            n += it->count;
            seconds += it->seconds;
            cpu += it->cpuSeconds;
        }
        return Span { double(n) / seconds, cpu / double(n) * 1e6 };
    };
    // Every `window` lines, the rate over the last `window`.
    std::printf("  %9s %14s %14s\n", "lines", "datagrams/s", "us CPU each");
    for (std::size_t end = 0, shown = 0; end < rounds.size(); ++end) {
        const std::size_t before = shown / window;
        shown += rounds[end].count;
        if (shown / window != before) {
            const auto upTo = rounds.rbegin() + std::ptrdiff_t(rounds.size() - end - 1);
            const Span span = over(upTo, rounds.rend());
            std::printf("  %9zu %14.0f %14.2f\n", shown, span.perSecond, span.cpuMicroseconds);
        }
    }
    const Span first = over(rounds.begin(), rounds.end());
    const Span last = over(rounds.rbegin(), rounds.rend());
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("  Memo3 lines %d (%llu dropped while filling), peak memory %ld MB\n",
        s.form.Memo3->lineCount(), static_cast<unsigned long long>(dropped),
        usage.ru_maxrss / 1024);
    std::printf("  first %7llu: %9.0f datagrams/s  %6.2f us CPU each\n",
        static_cast<unsigned long long>(window), first.perSecond, first.cpuMicroseconds);
    std::printf("  last  %7llu: %9.0f datagrams/s  %6.2f us CPU each\n",
        static_cast<unsigned long long>(window), last.perSecond, last.cpuMicroseconds);
    std::printf("  last / first: %.2f by the clock, %.2f by CPU time\n",
        last.perSecond / first.perSecond, first.cpuMicroseconds / last.cpuMicroseconds);
}

constexpr int kRounds = 10;
constexpr std::uint64_t kPerRound = 20'000;

void runCapacity(Subject& s)
{
    std::printf("Capacity: a filled socket emptied, %d rounds of %llu\n", kRounds,
        static_cast<unsigned long long>(kPerRound));
    const Capacity whole = capacity(s, false, kRounds, kPerRound);
    const Capacity bare = capacity(s, true, kRounds, kPerRound);
    std::printf("  %-42s %9.0f datagrams/s  %6.2f us CPU each\n",
        "whole window path (decode, labels, log)", whole.perSecond, whole.cpuMicroseconds);
    std::printf("  %-42s %9.0f datagrams/s  %6.2f us CPU each\n",
        "bare recvmmsg loop on the same socket", bare.perSecond, bare.cpuMicroseconds);
    std::printf("  %-42s %9.2f   (by CPU time %.2f; %llu dropped while filling)\n\n",
        "whole / bare", whole.perSecond / bare.perSecond,
        bare.cpuMicroseconds / whole.cpuMicroseconds,
        static_cast<unsigned long long>(whole.droppedWhileFilling + bare.droppedWhileFilling));
}

void runRates(Subject& s, const std::vector<double>& rates)
{
    std::printf("Offered rates, streamed by the simulator in a second process\n");
    std::printf("  %9s %10s %10s %10s %8s %9s %9s %8s\n", "offered/s", "sent/s", "handled",
        "handled/s", "lost", "timer p50", "timer p95", "CPU");
    // Baseline: the window with no traffic, only the measuring timer.
    const StreamResult idle = quiet(5);
    std::printf("  %9s %10s %10s %10s %8s %7.2fms %7.2fms %6.1f%%\n", "none", "-", "-", "-", "-",
        idle.timerMedian, idle.timer95, idle.cpuPercent);
    for (const double rate : rates) {
        // About three seconds each; ten a second runs longer for a steadier share.
        const double seconds = rate > 0 && rate < 100 ? 5 : 3;
        const auto count = std::uint64_t((rate > 0 ? rate : 250'000) * seconds);
        const StreamResult r = stream(s, rate, count);
        const QByteArray offered = rate > 0 ? QByteArray::number(rate, 'f', 0) : QByteArray("max");
        std::printf("  %9s %10.0f %10llu %10.0f %8llu %7.2fms %7.2fms %6.1f%%\n",
            offered.constData(), r.sentPerSecond, static_cast<unsigned long long>(r.handled),
            r.handledPerSecond, static_cast<unsigned long long>(r.lost), r.timerMedian, r.timer95,
            r.cpuPercent);
    }
    std::printf("\n");
}

void runGrowth(Subject& s, std::uint64_t lines)
{
    std::printf("Memo3 growing to %llu lines (filled and emptied in rounds of %llu)\n",
        static_cast<unsigned long long>(lines), static_cast<unsigned long long>(kPerRound));
    growingLog(s, lines, std::min<std::uint64_t>(100'000, lines / 2), kPerRound);
}

struct PathFigures {
    Capacity capacity;
    StreamResult atRate;
};

// Capacity and a stream at `rate`, summed into `sum` (averaged by the caller).
void addFigures(PathFigures& sum, Subject& s, double rate)
{
    s.form.Memo3->clear();
    const Capacity c = capacity(s, false, kRounds / 2, kPerRound);
    const StreamResult r = stream(s, rate, std::uint64_t(rate * 3));
    sum.capacity.perSecond += c.perSecond;
    sum.capacity.cpuMicroseconds += c.cpuMicroseconds;
    sum.atRate.handledPerSecond += r.handledPerSecond;
    sum.atRate.handled += r.handled;
    sum.atRate.lost += r.lost;
    sum.atRate.timerMedian += r.timerMedian;
    sum.atRate.timer95 += r.timer95;
    sum.atRate.cpuPercent += r.cpuPercent;
    sum.atRate.cpuSeconds += r.cpuSeconds;
}

double cpuMicrosecondsEach(const StreamResult& r)
{
    return r.handled > 0 ? r.cpuSeconds / double(r.handled) * 1e6 : 0;
}

void printFigures(const char* name, const PathFigures& f, int passes)
{
    std::printf("  %-18s %12.0f %9.2f %11.0f %8llu %7.2fms %7.2fms %6.1f%% %9.2f\n", name,
        f.capacity.perSecond / passes, f.capacity.cpuMicroseconds / passes,
        f.atRate.handledPerSecond / passes, static_cast<unsigned long long>(f.atRate.lost),
        f.atRate.timerMedian / passes, f.atRate.timer95 / passes, f.atRate.cpuPercent / passes,
        cpuMicrosecondsEach(f.atRate));
}

// The window's path without and with the file log, in turns, so that a
// change of the machine's load falls on both alike.
void runFileLogComparison(Subject& s, const QString& folder, double rate)
{
    constexpr int kPasses = 3;
    std::printf("File log in %s: capacity (%d rounds of %llu) and %.0f datagrams/s, "
                "%d passes each, in turns\n",
        qPrintable(folder), kRounds / 2, static_cast<unsigned long long>(kPerRound), rate, kPasses);
    // Capacity first (a filled socket emptied), then the stream at `rate`.
    std::printf("  %-18s %12s %9s %11s %8s %9s %9s %7s %9s\n", "", "capacity/s", "us CPU",
        "handled/s", "lost", "timer p50", "timer p95", "CPU", "us CPU");
    PathFigures without;
    PathFigures with;
    for (int pass = 0; pass < 2 * kPasses; ++pass) {
        const bool logging = pass % 2 == 1;
        s.form.setLogDirectory(logging ? folder : QString());
        if (logging && !s.form.fileLog()->running()) {
            std::printf(
                "  the file log did not start: %s\n", qPrintable(s.form.fileLog()->problem()));
            return;
        }
        addFigures(logging ? with : without, s, rate);
    }
    const bool stillRunning = s.form.fileLog() && s.form.fileLog()->running();
    s.form.setLogDirectory(QString());
    printFigures("without file log", without, kPasses);
    printFigures("with file log", with, kPasses);
    std::printf("  with / without: capacity %.3f, CPU per datagram %.3f; at %.0f/s handled "
                "%.3f, CPU share %.3f, CPU per datagram %.3f%s\n",
        with.capacity.perSecond / without.capacity.perSecond,
        with.capacity.cpuMicroseconds / without.capacity.cpuMicroseconds, rate,
        with.atRate.handledPerSecond / without.atRate.handledPerSecond,
        with.atRate.cpuPercent / without.atRate.cpuPercent,
        cpuMicrosecondsEach(with.atRate) / cpuMicrosecondsEach(without.atRate),
        stillRunning ? "" : "  (the file log stopped on the way)");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    CountingDialogs dialogs;
    TForm1 form(dialogs);
    if (form.NMUDP1->boundPort() != 5002) {
        std::printf("(port 5002 is taken here; the window's link uses a free port instead)\n");
        form.NMUDP1->LocalPort = 0;
        form.NMUDP1->open();
    }
    form.show();
    form.activateWindow();
    QCoreApplication::processEvents();

    PathCounter counter;
    counter.reset();
    auto handler = form.NMUDP1->OnDataReceived;
    form.NMUDP1->OnDataReceived = [&](UdpLink* link, int n, const QString& ip, int port) {
        counter.count();
        handler(link, n, ip, port);
    };
    // A free port needs one packet out before it is bound.
    if (form.NMUDP1->boundPort() == 0) {
        form.NMUDP1->RemoteHost = QStringLiteral("127.0.0.1");
        form.NMUDP1->RemotePort = 9;
        form.NMUDP1->SendBuffer("x", 1);
    }
    Subject subject { form, counter, quint16(form.NMUDP1->boundPort()) };
    if (!subject.notifier()) {
        std::fprintf(stderr, "the link's socket notifier was not found\n");
        return 1;
    }

    // No argument runs every section; "capacity", "rates [r ...]" (0: max)
    // or "growth [lines]" runs one.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // --log-dir DIR [rate]: the file log's cost instead of the sections.
    const qsizetype logDirAt = arguments.indexOf(QStringLiteral("--log-dir"));
    QString logFolder;
    if (logDirAt >= 0) {
        logFolder = QDir(arguments.value(logDirAt + 1)).absolutePath();
        arguments.remove(logDirAt, std::min<qsizetype>(2, arguments.size() - logDirAt));
    }
    const QString section = arguments.value(0);
    std::printf("Status datagrams (80 bytes) into the window on 127.0.0.1:%u, receive buffer %d "
                "bytes, %d cores\n\n",
        subject.port, form.NMUDP1->receiveBufferBytes(), QThread::idealThreadCount());
    if (!logFolder.isEmpty()) {
        runFileLogComparison(
            subject, logFolder, arguments.isEmpty() ? 100'000 : arguments[0].toDouble());
        return 0;
    }
    if (section.isEmpty() || section == u"capacity")
        runCapacity(subject);
    if (section.isEmpty() || section == u"rates") {
        std::vector<double> rates { 10, 1'000, 10'000, 50'000, 100'000, 0 };
        if (arguments.size() > 1) {
            rates.clear();
            for (const QString& rate : arguments.mid(1))
                rates.push_back(rate.toDouble());
        }
        runRates(subject, rates);
    }
    if (section.isEmpty() || section == u"growth")
        runGrowth(subject, arguments.size() > 1 ? arguments[1].toULongLong() : 1'000'000);
    if (dialogs.shown > 0)
        std::printf("(%d modal boxes were asked for)\n", dialogs.shown);
    return 0;
}
