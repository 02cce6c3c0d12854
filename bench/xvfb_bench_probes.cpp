/*
 * Collects the benchmark's measurements and starts the X server it runs on. The processor, switch
 * and read-call figures are running totals taken from getrusage and /proc, so a caller takes the
 * difference of two readings. SyscallCount works differently: its constructor attaches strace to
 * this process, finish() ends it and parses the log, and only then does reader() have counts to
 * judge. PaintCycles counts from the events it sees pass by.
 */
#include "xvfb_bench_probes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace zuvezuz::bench {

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
    // The list starts at field 3, the process state, so field 14 is at index 11 and field 15 at
    // index 12. A missing field gives 0.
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
        // A thread can end between the listing and this open; it is then left out of the total.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return total;
}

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

void printRoundRatios(const char* what, std::vector<double> ratios, double goal)
{
    std::printf("%s per round:", what);
    for (const double ratio : ratios)
        std::printf(" %.2f", ratio);
    // The rounds are printed in the order they were measured, before this sort. With an even count
    // the upper of the two middle values is taken: of 4 ratios, the third.
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "; median %.2f x (goal <= %g x)\n", ratios.empty() ? 0.0 : ratios[ratios.size() / 2], goal);
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int descriptorOf(const QString& path)
{
    // The System filter is what lets entries through whose links lead to device files such as a
    // pseudo-terminal.
    const QStringList fds
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds)
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == path)
            return fd.toInt();
    return -1;
}

pid_t startXvfb()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 0;
    const std::string fdText = std::to_string(pipeFds[1]);
    const char* args[] = { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
        "-nolisten", "tcp", "-noreset", nullptr };
    // The child closes only the reading end; it inherits the writing end, whose number -displayfd
    // names. The parent closes its own copy of the writing end after the start, so the read below
    // sees the end of the pipe if the server dies early.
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
    // Reading stops one byte short of the array, so the text stays zero-terminated for strchr.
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

// An update request arms the flag and the first paint after it disarms it, so one request that
// paints several widgets counts as one cycle. Paints without a request before them are not
// counted. Returning false lets every event go on to its receiver.
bool PaintCycles::eventFilter(QObject*, QEvent* e)
{
    if (e->type() == QEvent::UpdateRequest) {
        m_syncing = true;
    } else if (e->type() == QEvent::Paint && m_syncing) {
        m_syncing = false;
        ++cycles;
    }
    return false;
}

SyscallCount::SyscallCount()
{
    // The process id in the name keeps benchmarks running at the same time from sharing a log.
    m_log = QDir::temp().filePath(QStringLiteral("xvfb_window_bench.%1.strace").arg(::getpid()));
    m_strace.start(QStringLiteral("strace"),
        { "-f", "-qq", "-s", "0", "-e", "trace=read,futex", "-e", "signal=none", "-o", m_log, "-p",
            QString::number(::getpid()) });
    if (!m_strace.waitForStarted(3000))
        return;
    runEventLoopFor(500); // until it has attached to every thread
}

void SyscallCount::finish(int fd)
{
    ::kill(pid_t(m_strace.processId()), SIGINT);
    m_strace.waitForFinished(10'000);
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression readCall(QStringLiteral("^(\\d+)\\s+read\\((\\d+),"));
    static const QRegularExpression resumed(QStringLiteral("^(\\d+)\\s+<\\.\\.\\. read resumed>"));
    static const QRegularExpression result(QStringLiteral("= (-?\\d+)"));
    // strace splits a call in two when another thread's call comes between. The first half has the
    // descriptor, the second the result, so the descriptor is kept here by thread. For example,
    // "12 read(7, <unfinished ...>" and later "12 <... read resumed> ... = 64" make one read call
    // and, if fd is 7, one block.
    QHash<QString, int> unfinishedFd;
    while (!log.atEnd()) {
        const QString line = QString::fromLatin1(log.readLine());
        // The parenthesis matches only where a call begins; a resumed line has "futex resumed>",
        // so a split call counts once.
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
                // The first half has no result yet, so it must not be matched against fd below.
                callFd = -1;
            }
        } else if (const auto r = resumed.match(line); r.hasMatch()) {
            thread = r.captured(1);
            callFd = unfinishedFd.take(thread);
        }
        const auto got = result.match(line);
        // Failed reads (-1) and end of file (0) bring no block, though they do count in readCalls.
        if (callFd == fd && got.hasMatch() && got.captured(1).toInt() > 0) {
            ++blocks;
            ++blockReads[thread.toInt()];
        }
    }
    log.remove();
}

// Thread id 0 stands for no reader found, in which case the share is 0. The share is over the
// thread's reads of all descriptors: 30 blocks in 40 read calls give 0.75.
std::pair<int, double> SyscallCount::reader() const
{
    int best = 0;
    for (auto it = blockReads.cbegin(); it != blockReads.cend(); ++it)
        if (!best || it.value() > blockReads.value(best))
            best = it.key();
    const double share = best ? double(blockReads.value(best)) / double(readCalls.value(best)) : 0;
    return { best, share };
}

} // namespace zuvezuz::bench
