#pragma once
// What the status-path benchmark measures with: the board simulator as the
// sending process, a 10 ms timer's lateness, the process's processor time.

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace zuvezuz::bench {

// The board simulator in a second process, sending `count` status
// datagrams to 127.0.0.1:`port` at `rate` per second (0: as fast as it can).
class Blaster final {
public:
    Blaster(quint16 port, double rate, std::uint64_t count);
    ~Blaster();
    // Waits without running the caller's event loop, so a receiver on this
    // thread reads nothing meanwhile.
    void waitBlocking();
    [[nodiscard]] QProcess& process() { return m_process; }
    // The sending rate the simulator reports when done (0 before).
    [[nodiscard]] double achievedRate();

private:
    QProcess m_process;
};

// How late a 10 ms timer of this thread's event loop fires, in milliseconds.
class TimerLateness final : public QObject {
    Q_OBJECT
public:
    TimerLateness();
    void start();
    void stop();
    [[nodiscard]] double percentile(int p) const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_expectedNs = 0;
    std::vector<double> m_lateMs;
};

// Processor seconds (user and system) of this whole process.
[[nodiscard]] double processCpuSeconds();

} // namespace zuvezuz::bench
