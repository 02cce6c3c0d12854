#pragma once
// What the Xvfb benchmark measures with: processor time of this process and
// of another, context switches and read calls of every thread (/proc), the
// window's paint-and-flush cycles, system calls counted by strace, and the
// private X server itself.

#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zuvezuz::bench {

// Processor seconds (user and system) of this process, and of another one.
[[nodiscard]] double selfCpuSeconds();
[[nodiscard]] double processCpuSeconds(pid_t pid);
// Voluntary and involuntary context switches of every thread of this process.
[[nodiscard]] std::uint64_t contextSwitches();
// Read system calls so far of each thread of this process.
[[nodiscard]] QHash<int, std::uint64_t> readCallsByThread();
// The descriptor of this process that is open on `path`, or -1.
[[nodiscard]] int descriptorOf(const QString& path);
// The goal's ratio from rounds measured in turn: prints each round's and
// their median, the figure held against the goal.
void printRoundRatios(const char* what, std::vector<double> ratios, double goal);
// Runs the event loop for `ms` milliseconds.
void runEventLoopFor(int ms);
// Starts Xvfb on a free display; returns its pid (0 on failure) and sets DISPLAY.
[[nodiscard]] pid_t startXvfb();

// Paint-and-flush cycles of the window: update requests that painted.
// Installed on the application as an event filter.
class PaintCycles final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) final;
    std::uint64_t cycles = 0;

private:
    bool m_syncing = false;
};

// strace attached to this whole process; counts futex calls, and reads of
// one descriptor that returned bytes.
class SyscallCount {
public:
    SyscallCount();
    [[nodiscard]] bool running() const { return m_strace.state() == QProcess::Running; }
    // Detaches and reads the log.
    void finish(int fd);
    // The thread that read most blocks, and the share of its read calls
    // that returned bytes of the line.
    [[nodiscard]] std::pair<int, double> reader() const;

    std::uint64_t futexCalls = 0;
    std::uint64_t blocks = 0;
    QHash<int, std::uint64_t> readCalls;
    QHash<int, std::uint64_t> blockReads;

private:
    QProcess m_strace;
    QString m_log;
};

} // namespace zuvezuz::bench
