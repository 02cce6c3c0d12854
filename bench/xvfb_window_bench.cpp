// The window on a real X server (a private Xvfb that this program starts),
// at the rates the board really uses. Each figure is printed beside its
// floor measured in the same run:
// - status datagrams at 10/s, 1,000/s and 10,000/s whose values change,
//   floor: the same datagrams all alike (no caption changes). Processor
//   share of this process and of the X server, window paints per second
//   (paint-and-flush cycles), wake-ups per second (context switches of all
//   threads, from /proc).
// - serial bytes at 9,600 B/s and 100 kB/s through a pseudo-terminal into
//   Memo1 by SET EEPROM's monitor; floor: a bare reader thread that reads
//   its own pseudo-terminal and formats the same dump into memory. Processor
//   share, wake-ups per second and per received block, futex calls per block
//   (the last two from a second pass under strace).
// The senders are child processes, so their work is not counted.
#include "Unit1.h"
#include "dialogs.h"
#include "dump_format.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Modal boxes answered at once; only "COM1 Init OK" is expected.
class SilentDialogs final : public zuvezuz::Dialogs {
public:
    void showMessage(const QString& text) final { std::printf("box: %s\n", qPrintable(text)); }
    bool inputQuery(const QString&, const QString&, QString&) final { return false; }
    void showError(const QString& text) final { std::printf("error box: %s\n", qPrintable(text)); }
};

// --- the senders (child processes) -----------------------------------------

void sleepUntil(timespec& next, long stepNs)
{
    next.tv_nsec += stepNs;
    while (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
    }
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
}

// udp-send PORT RATE SECONDS CHANGING: status datagrams to 127.0.0.1:PORT,
// every byte of datagram i equal to 20 + i mod 200 (CHANGING 1) or all 20.
int udpSender(char** argv)
{
    const int port = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    const bool changing = std::atoi(argv[5]) != 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Ticks of at least 1 ms; several datagrams a tick at high rates.
    const long stepNs = std::max(1'000'000L, long(1e9 / rate));
    const double perTick = rate * double(stepNs) / 1e9;
    const auto total = std::uint64_t(rate * seconds);
    std::uint64_t sent = 0;
    double owed = 0;
    char datagram[80];
    timespec next {};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (sent < total) {
        owed += perTick;
        for (; owed >= 1 && sent < total; owed -= 1, ++sent) {
            std::memset(datagram, changing ? int(20 + sent % 200) : 20, sizeof datagram);
            ::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        sleepUntil(next, stepNs);
    }
    return 0;
}

// pty-send: makes a pseudo-terminal, prints its path, then for each line
// "RATE SECONDS" on stdin writes bytes at RATE for SECONDS into it, every
// 2 ms as a UART's receive interrupts would hand them on, and prints "done".
int ptySender()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    std::printf("%s\n", ::ptsname(master));
    std::fflush(stdout);
    constexpr long stepNs = 2'000'000;
    static const char pattern[] = "0123456789ABCDEF VERSION\r\n";
    std::size_t at = 0;
    double rate = 0, seconds = 0;
    while (std::scanf("%lf %lf", &rate, &seconds) == 2) {
        const auto total = std::uint64_t(rate * seconds);
        const double perTick = rate * double(stepNs) / 1e9;
        std::uint64_t sent = 0;
        double owed = 0;
        timespec next {};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        char piece[4096];
        while (sent < total) {
            owed += perTick;
            const auto n = std::size_t(std::min<double>(owed, double(total - sent)));
            const std::size_t size = std::min(n, sizeof piece);
            for (std::size_t i = 0; i < size; ++i, at = (at + 1) % (sizeof pattern - 1))
                piece[i] = pattern[at];
            const ssize_t put = size ? ::write(master, piece, size) : 0;
            if (put > 0) {
                owed -= double(put);
                sent += std::uint64_t(put);
            }
            char drain[256]; // what the window writes (the settings frame)
            while (::read(master, drain, sizeof drain) > 0) { }
            sleepUntil(next, stepNs);
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}

// --- probes ----------------------------------------------------------------

double selfCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong())
        / double(::sysconf(_SC_CLK_TCK));
}

// Voluntary and involuntary context switches of every thread of this process.
std::uint64_t contextSwitches()
{
    std::uint64_t total = 0;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return total;
}

// Read system calls so far of each thread of this process.
QHash<int, std::uint64_t> readCallsByThread()
{
    QHash<int, std::uint64_t> calls;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile io(QStringLiteral("/proc/self/task/%1/io").arg(task));
        if (!io.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("syscr:"))
                calls[task.toInt()] = line.mid(6).trimmed().toULongLong();
    }
    return calls;
}

// Paint-and-flush cycles of the window: update requests that painted.
class PaintCycles final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) final
    {
        if (e->type() == QEvent::UpdateRequest)
            m_syncing = true;
        else if (e->type() == QEvent::Paint && m_syncing) {
            m_syncing = false;
            ++cycles;
        }
        return false;
    }
    std::uint64_t cycles = 0;

private:
    bool m_syncing = false;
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

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

void statusSection(TForm1& form, Probes& probes)
{
    std::printf("\nStatus datagrams (80 bytes) into the window; floor: identical datagrams\n");
    std::printf("%9s %-10s %8s %8s %9s %11s %8s\n", "rate/s", "values", "CPU", "X CPU", "paints/s",
        "wake-ups/s", "handled");
    double cpuAt1000[2] = {};
    double worstPaints = 0;
    for (const double rate : { 10.0, 1'000.0, 10'000.0 }) {
        const double seconds = rate < 100 ? 5 : rate < 5'000 ? 3 : 2;
        for (const bool changing : { true, false }) {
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
            if (rate == 1'000)
                cpuAt1000[changing ? 0 : 1] = r.cpu;
            worstPaints = std::max(worstPaints, r.paints);
        }
    }
    std::printf("CPU at 1,000/s: %.1f%% changing vs %.1f%% floor = %.2f x (goal <= 1.5 x)\n",
        100 * cpuAt1000[0], 100 * cpuAt1000[1], cpuAt1000[0] / std::max(1e-9, cpuAt1000[1]));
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

// strace attached to this whole process; counts futex calls, and reads of
// one descriptor that returned bytes.
class SyscallCount {
public:
    SyscallCount()
    {
        m_log
            = QDir::temp().filePath(QStringLiteral("xvfb_window_bench.%1.strace").arg(::getpid()));
        m_strace.start(QStringLiteral("strace"),
            { "-f", "-qq", "-s", "0", "-e", "trace=read,futex", "-e", "signal=none", "-o", m_log,
                "-p", QString::number(::getpid()) });
        if (!m_strace.waitForStarted(3000))
            return;
        runEventLoopFor(500); // until it has attached to every thread
    }
    [[nodiscard]] bool running() const { return m_strace.state() == QProcess::Running; }
    // Detaches and reads the log.
    void finish(int fd)
    {
        ::kill(pid_t(m_strace.processId()), SIGINT);
        m_strace.waitForFinished(10'000);
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly))
            return;
        static const QRegularExpression readCall(QStringLiteral("^(\\d+)\\s+read\\((\\d+),"));
        static const QRegularExpression resumed(
            QStringLiteral("^(\\d+)\\s+<\\.\\.\\. read resumed>"));
        static const QRegularExpression result(QStringLiteral("= (-?\\d+)"));
        QHash<QString, int> unfinishedFd;
        while (!log.atEnd()) {
            const QString line = QString::fromLatin1(log.readLine());
            if (line.contains(QLatin1String("futex(")))
                ++futexCalls;
            int callFd = -1;
            QString thread;
            if (const auto m = readCall.match(line); m.hasMatch()) {
                thread = m.captured(1);
                ++readCalls[thread.toInt()];
                callFd = m.captured(2).toInt();
                if (line.contains(QLatin1String("<unfinished"))) {
                    unfinishedFd[m.captured(1)] = callFd;
                    callFd = -1;
                }
            } else if (const auto r = resumed.match(line); r.hasMatch()) {
                thread = r.captured(1);
                callFd = unfinishedFd.take(thread);
            }
            const auto got = result.match(line);
            if (callFd == fd && got.hasMatch() && got.captured(1).toInt() > 0) {
                ++blocks;
                ++blockReads[thread.toInt()];
            }
        }
        log.remove();
    }
    // The thread that read most blocks, and the share of its read calls
    // that returned bytes of the line.
    [[nodiscard]] std::pair<int, double> reader() const
    {
        int best = 0;
        for (auto it = blockReads.cbegin(); it != blockReads.cend(); ++it)
            if (!best || it.value() > blockReads.value(best))
                best = it.key();
        const double share
            = best ? double(blockReads.value(best)) / double(readCalls.value(best)) : 0;
        return { best, share };
    }
    std::uint64_t futexCalls = 0;
    std::uint64_t blocks = 0;
    QHash<int, std::uint64_t> readCalls;
    QHash<int, std::uint64_t> blockReads;

private:
    QProcess m_strace;
    QString m_log;
};

// The floor: one thread that waits for the pseudo-terminal, reads what is
// there and formats the dump into memory.
class BareReader {
public:
    explicit BareReader(const QString& path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw {};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~BareReader()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
        ::close(fd);
    }
    int fd = -1;
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<std::uint64_t> bytes { 0 };

private:
    void run()
    {
        zuvezuz::DumpFormatter formatter;
        std::string dump;
        std::uint8_t buffer[256];
        pollfd entries[2] = { { fd, POLLIN, 0 }, { m_stop, POLLIN, 0 } };
        while (::poll(entries, 2, -1) >= 0 && !(entries[1].revents & POLLIN)) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            formatter.appendCells({ buffer, std::size_t(got) }, dump);
            blocks.fetch_add(1, std::memory_order_relaxed);
            bytes.fetch_add(std::uint64_t(got), std::memory_order_relaxed);
            if (dump.size() > (1u << 24))
                dump.clear();
        }
    }
    int m_stop = -1;
    std::thread m_thread;
};

// The descriptor of this process that is open on `path`.
int descriptorOf(const QString& path)
{
    const QStringList fds
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds)
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == path)
            return fd.toInt();
    return -1;
}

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
    double cpuAt9600[2] = {};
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
        if (rate == 9'600)
            cpuAt9600[0] = window.rates.cpu, cpuAt9600[1] = floor.rates.cpu;
        worstWakeupsPerBlock = std::max(
            worstWakeupsPerBlock, window.rates.switches / std::max(1e-9, window.blocksPerSecond));
    }
    std::printf("CPU at 9,600 B/s: %.1f%% window vs %.1f%% floor = %.2f x (goal <= 2 x)\n",
        100 * cpuAt9600[0], 100 * cpuAt9600[1], cpuAt9600[0] / std::max(1e-9, cpuAt9600[1]));
    std::printf("wake-ups per received block: at most %.2f (goal <= 3)\n", worstWakeupsPerBlock);
}

// --- the X server ----------------------------------------------------------

// Starts Xvfb on a free display; returns its pid and sets DISPLAY.
pid_t startXvfb()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 0;
    const std::string fdText = std::to_string(pipeFds[1]);
    const char* args[] = { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
        "-nolisten", "tcp", "-noreset", nullptr };
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int failed
        = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The number comes in two writes, the number and a line break; closing
    // the pipe before the second would end the server.
    char display[32] = {};
    std::size_t got = 0;
    while (!failed && got < sizeof display - 1 && !std::strchr(display, '\n')) {
        const ssize_t n = ::read(pipeFds[0], display + got, sizeof display - 1 - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(pipeFds[0]);
    if (!std::strchr(display, '\n'))
        return 0;
    qputenv("DISPLAY", ":" + QByteArray(display).trimmed());
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "udp-send") == 0)
        return udpSender(argv);
    if (argc >= 2 && std::strcmp(argv[1], "pty-send") == 0)
        return ptySender();
    const QByteArray section = argc >= 2 ? QByteArray(argv[1]) : QByteArray();

    const pid_t xServer = startXvfb();
    if (!xServer) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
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
                statusSection(form, probes);
            } else {
                std::printf("port 5002 is taken; status datagrams skipped\n");
                status = 1;
            }
        }
        if (section.isEmpty() || section == "serial")
            serialSection(form, probes);
    }
    ::kill(xServer, SIGTERM);
    ::waitpid(xServer, nullptr, 0);
    return status;
}
