/*
 * Runs the sending simulator as a child process and gauges this process's timer lateness and
 * processor time. Blaster starts the child in its constructor, keeps its standard output for the
 * closing summary and kills it on destruction if it still runs. TimerLateness collects one sample
 * a tick between start and stop, and percentile sorts a copy of them.
 */
#include "status_bench_probes.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace zuvezuz::bench {

Blaster::Blaster(quint16 port, double rate, std::uint64_t count)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProgram(QStringLiteral(ZUVEZUZ_BOARD_SIM));
    // Fixed notation without decimals: a rate of 1000000 is passed as those digits, not as 1e+06.
    m_process.setArguments({ "--port", "0", "--reply-port", QString::number(port), "--rate",
        rate > 0 ? QString::number(rate, 'f', 0) : QStringLiteral("max"), "--count",
        QString::number(count) });
    // The simulator's own trace lines would only slow it down.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_LOGGING_RULES", "zuvezuz.boardsim.*=false");
    m_process.setProcessEnvironment(environment);
    m_process.start();
    if (!m_process.waitForStarted())
        std::fprintf(stderr, "cannot start %s\n", ZUVEZUZ_BOARD_SIM);
}

Blaster::~Blaster()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void Blaster::waitBlocking() { m_process.waitForFinished(60'000); }

// Reading empties the buffered output, so call this once, after the simulator has ended; a second
// call then gives 0.
double Blaster::achievedRate()
{
    // "sent=N seconds=S rate=R answered=A failures=F"
    const QByteArray summary = m_process.readAllStandardOutput();
    for (const QByteArray& field : summary.simplified().split(' '))
        if (field.startsWith("rate="))
            return field.mid(5).toDouble();
    return 0;
}

TimerLateness::TimerLateness()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_lateMs.push_back(double(std::max<qint64>(0, now - m_expectedNs)) / 1e6);
        // Counted from the actual firing, so one delay is not charged again to later ticks: due at
        // 10 ms but fired at 35, a tick is 25 late and the next is due at 45.
        m_expectedNs = now + 10'000'000;
    });
}

void TimerLateness::start()
{
    m_lateMs.clear();
    m_clock.start();
    m_expectedNs = 10'000'000;
    m_timer.start();
}

void TimerLateness::stop() { m_timer.stop(); }

double TimerLateness::percentile(int p) const
{
    if (m_lateMs.empty())
        return 0;
    std::vector<double> sorted = m_lateMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * std::size_t(p) / 100)];
}

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace zuvezuz::bench
