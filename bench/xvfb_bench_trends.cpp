/*
 * Measures what the trends chart costs, in up to three parts run in a fixed order: processor share
 * under live datagrams, redraw time over a very long history, and memory per hour of samples. The
 * first two parts drive the caller's form and record into its trends, while the memory part fills
 * a history of its own. Live load comes from a child process running this same executable, and the
 * event loop has to turn while it sends. The cost part goes first, so its figures are taken before
 * the redraw part records its ten million samples.
 */
#include "xvfb_bench_trends.h"

#include "Unit1.h"
#include "frame_pacer.h"
#include "trends/view/trends_painter.h"
#include "trends/view/trends_window.h"
#include "xvfb_bench_probes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zuvezuz::bench {

namespace {

    // Shared by the live sender and the prerecorded minute, so both have the same density on the
    // chart.
    constexpr double kRate = 1'000;
    constexpr double kSeconds = 5;

    // All four are per second of wall time: a cpu of 0.05 is a twentieth of one core and is
    // printed as 5.0%.
    struct Costs {
        double cpu = 0, xCpu = 0, chartPaints = 0, frames = 0;
    };

    // Takes a copy because sorting reorders it. Five rounds give element 2 and fifteen repaints
    // element 7; an even count gives the upper of the two middle values, an empty list 0.
    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    // 1,000 changing datagrams a second from a child for kSeconds.
    Costs measureAt1000(TForm1& form, pid_t xServer)
    {
        // Null while the trends are closed; the paint count then reads 0 before and after, so the
        // closed run reports no chart paints.
        TrendsWindow* window = form.trends().window();
        const auto paints = [window] { return window ? window->chart()->paintCount() : 0; };
        QProcess sender;
        sender.setProgram(QCoreApplication::applicationFilePath());
        // main() hands "udp-send" to the sender only with at least six arguments, the program's
        // name included, which is exactly what this list makes. The last "1" asks for changing
        // values.
        sender.setArguments(
            { "udp-send", "5002", QString::number(kRate), QString::number(kSeconds), "1" });
        QElapsedTimer clock;
        clock.start();
        // The starting counters are read before the child starts, so that everything its datagrams
        // cause falls inside the measured span.
        const double cpu = selfCpuSeconds();
        const double xCpu = processCpuSeconds(xServer);
        const std::uint64_t chartPaints = paints();
        const std::uint64_t frames = FramePacer::instance().framesShown();
        sender.start();
        QEventLoop loop;
        QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
        // The way out if the child never reports its end: 5 s of sending plus 10 s of grace, so 15
        // s at most.
        QTimer::singleShot(int(kSeconds * 1000) + 10'000, &loop, &QEventLoop::quit);
        loop.exec();
        // Lets the last frame be drawn and counted before the closing readings.
        runEventLoopFor(100);
        // The real elapsed time, with the child's start and the extra 100 ms in it, so the shares
        // come out slightly lower than over the 5 s alone, in open and closed runs alike.
        const double s = double(clock.nsecsElapsed()) / 1e9;
        return { (selfCpuSeconds() - cpu) / s, (processCpuSeconds(xServer) - xCpu) / s,
            double(paints() - chartPaints) / s,
            double(FramePacer::instance().framesShown() - frames) / s };
    }

    // The minute before now as the sender below would have sent it: the
    // chart (following, a minute wide) is full from the first round on, as
    // it is after the program has run a minute.
    void recordTheLastMinute(TForm1& form)
    {
        // Times are in microseconds. At 1,000/s the step is 1,000 and the count 60,000, so the
        // first sample lies 60 s before now and the last 1 ms before it.
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
        const auto stepUs = std::int64_t(1e6 / kRate);
        const auto count = std::uint64_t(kRate * 60);
        char datagram[80];
        for (std::uint64_t sent = 0; sent < count; ++sent) {
            // The fill byte runs from 20 to 219 and starts again, so each datagram differs from
            // the one before.
            std::memset(datagram, int(20 + sent % 200), sizeof datagram);
            const std::int64_t at = now - std::int64_t(count - sent) * stepUs;
            form.trends().record(BoardStatus::fromDatagram(datagram, 0x7F000001, 40000, at));
        }
    }

    std::string loadAverage()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        if (!file.open(QIODevice::ReadOnly))
            return "?";
        // Keeps the 1, 5 and 15 minute averages and drops the other fields: "0.52 0.40 0.31 1/234
        // 5678" becomes "0.52 0.40 0.31".
        return file.readLine().simplified().split(' ').mid(0, 3).join(' ').toStdString();
    }

    void costSection(TForm1& form, pid_t xServer)
    {
        std::printf("\nTrends at %.0f changing datagrams/s: the program with the trends window "
                    "open (a full minute on the chart); baseline: the same program with it "
                    "closed (rounds in turn; load average %s)\n",
            kRate, loadAverage().c_str());
        std::printf("%7s %-8s %8s %8s %14s %9s\n", "round", "trends", "CPU", "X CPU",
            "chart paints/s", "frames/s");
        // Must come before the rounds: the chart would otherwise fill up during them, and later
        // rounds would draw more than earlier ones.
        recordTheLastMinute(form);
        std::vector<double> ratios, withX;
        double worstPaints = 0;
        for (int round = 1; round <= 5; ++round) {
            Costs closed, open;
            for (const bool shown : { false, true }) {
                if (shown)
                    form.openTrends();
                else
                    form.trends().close();
                // Opening or closing the window has its own cost; it is let pass before the
                // counters are read.
                runEventLoopFor(300);
                const Costs c = measureAt1000(form, xServer);
                std::printf("%7d %-8s %7.1f%% %7.1f%% %14.1f %9.1f\n", round,
                    shown ? "open" : "closed", 100 * c.cpu, 100 * c.xCpu, c.chartPaints, c.frames);
                (shown ? open : closed) = c;
            }
            // Each open run is divided by the closed run just before it, so slow changes in the
            // machine's load largely cancel: 5% over 4% gives 1.25. The lower bound keeps a closed
            // share of 0 from dividing by zero.
            ratios.push_back(open.cpu / std::max(1e-9, closed.cpu));
            withX.push_back((open.cpu + open.xCpu) / std::max(1e-9, closed.cpu + closed.xCpu));
            // 62 chart paints against 60 frames a second count as 2. Starting from 0, a round with
            // fewer paints than frames leaves the figure alone.
            worstPaints = std::max(worstPaints, open.chartPaints - open.frames);
        }
        std::printf("CPU open / closed per round:");
        for (double r : ratios)
            std::printf(" %.2f", r);
        std::printf("; median %.2f x (goal <= 1.3 x); with the X server's: median %.2f x\n",
            median(ratios), median(withX));
        std::printf("chart paints beyond the frames served: at most %.1f/s (goal <= 0)\n",
            std::max(0.0, worstPaints));
    }

    // Processor time of this thread: on a machine shared with other work,
    // the time the thread waited for a core is not the chart's.
    double threadMs()
    {
        timespec t {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    // Median processor milliseconds of a synchronous repaint of the chart.
    double repaintMs(TrendsChart& chart, int times)
    {
        std::vector<double> ms;
        for (int i = 0; i < times + 2; ++i) {
            const double before = threadMs();
            // repaint() paints before it returns, on this thread, so the thread's clock around it
            // holds the whole redraw; update() would only queue it.
            chart.repaint();
            if (i >= 2) // the first two fill caches
                ms.push_back(threadMs() - before);
        }
        return median(ms);
    }

    // Times one chart at one size over several spans, then over a board with a single sample, so
    // that the difference is the cost of the data and not of the frame around it.
    void redrawSection(TForm1& form)
    {
        constexpr std::uint32_t kBigBoard = 0x0A000063; // 10.0.0.99
        constexpr std::uint32_t kSilentBoard = 0x0A000064;
        constexpr std::uint64_t kSamples = 10'000'000;
        constexpr int kPlotWidth = 1920;
        form.openTrends();
        TrendsWindow& window = *form.trends().window();
        TrendsChart& chart = *window.chart();

        // 10 M samples in the last 56 minutes (3,000 a second): all of them at
        // full resolution. A square wave on the inputs, a ramp on the ADC.
        const std::int64_t start = QDateTime::currentMSecsSinceEpoch() * 1000 - 3'340'000'000LL;
        QElapsedTimer clock;
        clock.start();
        BoardStatus status;
        status.senderAddress = kBigBoard;
        status.bytes = QByteArray(80, '\0');
        for (std::uint64_t i = 0; i < kSamples; ++i) {
            // 10 M steps of 333 us make 3,330 s, and the start lies 3,340 s back, so even the last
            // sample is in the past.
            status.receivedAtUs = start + std::int64_t(i) * 333;
            status.record.adcCount = std::uint8_t(i % 251);
            // The two bytes are the low and high half of one counter that steps every 32 samples:
            // the fastest bit flips about every 11 ms, the slowest about every 349 s.
            status.record.inputs = { std::uint8_t(i >> 5), std::uint8_t(i >> 13), 0, 0 };
            form.trends().record(status);
        }
        const double recordNs = double(clock.nsecsElapsed()) / double(kSamples);
        // Only the address changes; the values and the time are still those of the last sample
        // above.
        status.senderAddress = kSilentBoard;
        form.trends().record(status); // one sample: an all but empty chart

        // A first guess. The plot's real width can be read once the event loop has applied it, and
        // the second resize corrects by the difference: a plot of 1,930 pixels narrows the window
        // by 10.
        window.resize(kPlotWidth + TrendLayout::kLabelWidth + TrendLayout::kCountWidth + 24, 900);
        runEventLoopFor(300);
        // The window's margins are the style's: the plot made exactly as wide.
        window.resize(window.width() + kPlotWidth - (chart.plotRight() - chart.plotLeft()), 900);
        runEventLoopFor(300);
        chart.setOutputsShown(true);
        chart.setBoard(kBigBoard);
        chart.setSpan(trends::TrendTimeline::kEverything);
        chart.follow();
        // Read back from the chart, so that the summaries timed below are asked for as many
        // columns as the plot has pixels.
        const int plotWidth = chart.plotRight() - chart.plotLeft();
        const double full = repaintMs(chart, 15);
        // An hour is longer than the 3,340 s since the first sample.
        chart.setSpan(3600LL * 1000 * 1000);
        const double hour = repaintMs(chart, 15);
        chart.setSpan(10LL * 1000 * 1000);
        const double tenSeconds = repaintMs(chart, 15);
        chart.setBoard(kSilentBoard);
        // Set again because the span was last 10 s; the floor is then drawn with the same setting
        // as the full chart.
        chart.setSpan(trends::TrendTimeline::kEverything);
        const double floor = repaintMs(chart, 15);

        // What a chart without summaries would do at least: look at every sample once.
        const trends::TrendHistory& history = *form.trends().boards().history(kBigBoard);
        const double passStart = threadMs();
        // Gathers something from every result and is printed in the end, so the compiler cannot
        // drop the timed loops as having no effect.
        std::uint64_t sink = 0;
        for (std::uint64_t i = history.firstFullSample(); i < history.sampleCount(); ++i) {
            const trends::TrendSample s = history.sample(i);
            sink += s.adc ^ s.inputs;
        }
        const double onePass = threadMs() - passStart;

        // The summaries of the columns alone, without drawing.
        std::vector<double> summaryMs;
        for (int i = 0; i < 15; ++i) {
            const double before = threadMs();
            const auto columns
                = history.columns(history.firstTimeUs(), history.lastTimeUs() + 1, plotWidth);
            // The range ends 1 us after the last sample, which therefore lies before its end.
            summaryMs.push_back(threadMs() - before);
            sink += columns.size();
        }

        std::printf("\nRedraw of the trends chart, %d pixels wide, ADC line and 64 bit rows, on "
                    "Xvfb (median processor time of 15 repaints)\n",
            plotWidth);
        std::printf("  10 M samples, everything:   %7.2f ms (goal <= 8 ms)\n", full);
        std::printf("  10 M samples, last hour:     %7.2f ms\n", hour);
        std::printf("  10 M samples, last 10 s:     %7.2f ms\n", tenSeconds);
        std::printf(
            "  of which the summaries of the columns, everything: %.2f ms\n", median(summaryMs));
        std::printf("  floor, one sample:           %7.2f ms (everything / floor %.2f x)\n", floor,
            full / std::max(1e-9, floor));
        std::printf("  one pass over the 10 M samples, no drawing: %.2f ms (%.0f x the redraw; "
                    "checksum %llu)\n",
            onePass, onePass / std::max(1e-9, full), static_cast<unsigned long long>(sink % 10));
        std::printf("  recording: %.0f ns a datagram; history of 10 M samples: %.1f MB\n", recordNs,
            double(history.memoryBytes()) / 1e6);
        form.trends().close();
    }

    // 1,000 datagrams a second for two simulated hours into a history alone.
    void bytesPerHourSection()
    {
        // No window, form or real clock takes part: the times are made up, 1,000 us apart, so
        // 3,600,000 appends are one hour.
        trends::TrendHistory history;
        std::int64_t time = 1'700'000'000'000'000;
        std::size_t afterOne = 0;
        for (int hour = 1; hour <= 3; ++hour) {
            for (int i = 0; i < 3'600'000; ++i)
                history.append({ time += 1000, std::uint8_t(i), std::uint32_t(i >> 4), 0 });
            // The first hour is the base; the growth over the two hours after it is halved below,
            // so 0.2 MB more would print as 100 kB per further hour.
            if (hour == 1)
                afterOne = history.memoryBytes();
        }
        std::printf("\nHistory at 1,000 datagrams/s: %.1f MB for the hour kept sample by sample, "
                    "then %.1f kB per further hour (after 3 h: %.1f MB)\n",
            double(afterOne) / 1e6, double(history.memoryBytes() - afterOne) / 2 / 1e3,
            double(history.memoryBytes()) / 1e6);
    }

} // namespace

void trendsSection(TForm1& form, pid_t xServer, const char* part)
{
    // A name that matches none of the three parts runs nothing.
    const auto wanted = [part](const char* name) { return !part || std::strcmp(part, name) == 0; };
    if (wanted("cost")) {
        // The child sends to port 5002, so the cost can be measured only if this form holds that
        // port. The other two parts need no network.
        if (form.NMUDP1->boundPort() == 5002)
            costSection(form, xServer);
        else
            std::printf("port 5002 is taken; the trends' cost at 1,000/s skipped\n");
    }
    if (wanted("redraw"))
        redrawSection(form);
    if (wanted("memory"))
        bytesPerHourSection();
}

} // namespace zuvezuz::bench
