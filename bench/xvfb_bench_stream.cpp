// The fast-stream section of the Xvfb benchmark, the benchmark's side: the
// line's writer, the window as a child process (accessibility bridge off and
// on in turn, each round), a screen reader's questions, and the figures
// beside their baselines from the same run:
// - shown throughput, beside a bare reader thread on the same kind of line;
// - the last byte written on the screen, beside 16 bytes on an idle line;
// - when the window is idle after the writer's last write, beside its
//   processor share before the stream;
// - a screen reader's answer times (p95) while the line streams and after,
//   beside the same questions to the idle window;
// - processor per shown byte with the bridge on, against off.
// Halfway through each run SET EEPROM is pressed: the window stops for a
// second while the line runs on (questions asked meanwhile are counted
// apart).
#include "xvfb_bench_stream.h"

#include "xvfb_bench_a11y.h"
#include "xvfb_bench_line.h"
#include "xvfb_bench_probes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace zuvezuz::bench {

namespace {

    constexpr double kMiB = 1024.0 * 1024.0;
    // These are stream bytes 0 to 15; the flood later starts at index 16, so the window sees one
    // unbroken stream.
    constexpr std::uint64_t kEchoBytes = 16;

    // Splits a report such as "result bytes=10 cpu=0.5" into its named values. A word without '=',
    // or with nothing before it, is skipped, and a repeated name keeps its last value. Callers
    // read a missing name as an empty value, which converts to 0.
    QHash<QByteArray, QByteArray> fieldsOf(const QByteArray& line)
    {
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray& word : line.split(' '))
            if (const qsizetype at = word.indexOf('='); at > 0)
                fields.insert(word.left(at), word.mid(at + 1));
        return fields;
    }

    // The window's process: its reports come a line at a time.
    class WindowChild {
    public:
        // Starts this same executable again with another argument. The accessibility variables are
        // set or removed explicitly, so that what the benchmark itself inherited cannot blur the
        // difference between bridge on and bridge off.
        WindowChild(const QString& device, bool accessibility)
        {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ZUVEZUZ_COM1"), device);
            environment.remove(QStringLiteral("QT_ACCESSIBILITY"));
            if (accessibility)
                environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), "1");
            else
                environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
            m_process.setProcessEnvironment(environment);
            // Errors go straight to the benchmark's own error output, so the lines read from the
            // child are its standard output alone.
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.start(QCoreApplication::applicationFilePath(), { "stream-window" });
        }
        ~WindowChild()
        {
            // Closing its input tells the child that no more commands come. It has 5 seconds to
            // end by itself before it is killed, and the last wait collects the killed process.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
        WindowChild(const WindowChild&) = delete;
        WindowChild& operator=(const WindowChild&) = delete;

        [[nodiscard]] pid_t pid() const { return pid_t(m_process.processId()); }
        // The write is only queued; it goes out while the event loop runs, as it does in waitFor()
        // and runEventLoopFor().
        void send(const QByteArray& command) { m_process.write(command + '\n'); }

        // The next report that starts with `word`, running the event loop
        // meanwhile; empty when none came in time.
        QByteArray waitFor(const QByteArray& word, int timeoutMs)
        {
            QEventLoop loop;
            QByteArray found;
            // Lines that do not start with the word are read and dropped, so reports must be
            // awaited in the order the window sends them. Reading stops at the first match and
            // leaves later lines for the next call.
            const auto look = [&] {
                while (found.isEmpty() && m_process.canReadLine()) {
                    const QByteArray line = m_process.readLine().trimmed();
                    if (line.startsWith(word))
                        found = line;
                }
                if (!found.isEmpty())
                    loop.quit();
            };
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, look);
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            // The report may already be in the buffer, and then no further signal need come for
            // it. A quit before the loop runs has no effect, hence the check of found below.
            look();
            // With the process already ended there is nothing to wait for, and the loop would only
            // run out its time limit.
            if (found.isEmpty() && m_process.state() != QProcess::NotRunning)
                loop.exec();
            look(); // what came with the end of the process
            return found;
        }

    private:
        QProcess m_process;
    };

    // One run's results. Unless made is true, failure says what went wrong and the other figures
    // may be partly filled.
    struct RunFigures {
        bool made = false;
        const char* failure = "";
        bool inOrder = false;
        double bytes = 0, seconds = 0, cpu = 0, idleCpu = 0;
        double lastByteMs = 0, echoMs = 0, idleMs = 0;
        std::array<std::vector<double>, ScreenReaderQuestions::PhaseCount> answerMs;
        int unanswered = 0;

        // The lower limits here and in nsPerByte() keep a run that reported no time or no bytes
        // from dividing by zero.
        [[nodiscard]] double mibPerSecond() const { return bytes / std::max(1e-9, seconds) / kMiB; }
        [[nodiscard]] double nsPerByte() const { return cpu / std::max(1.0, bytes) * 1e9; }
    };

    // One complete run: start the window, measure the idle line, stream with a press halfway,
    // stop, and collect the result. Each early return leaves made false. The locals are destroyed
    // in reverse order, so the flood and the questions end before the window, and the window
    // before its line.
    RunFigures runWindow(bool accessibility, double seconds)
    {
        RunFigures figures;
        LinePty line;
        if (!line.ok()) {
            figures.failure = "no pseudo-terminal";
            return figures;
        }
        WindowChild window(line.slavePath(), accessibility);
        const QByteArray ready = window.waitFor("ready", 60'000);
        if (ready.isEmpty()) {
            figures.failure = "the window never said it was ready";
            return figures;
        }
        figures.idleCpu = fieldsOf(ready).value("idle_cpu").toDouble();
        // Stays null with the bridge off, which is why each later use is guarded.
        std::unique_ptr<ScreenReaderQuestions> questions;
        if (accessibility) {
            questions = std::make_unique<ScreenReaderQuestions>(window.pid());
            if (!questions->found())
                std::printf("  the window is not on the accessibility bus\n");
            questions->start();
        }

        // The baseline of the last byte's time: a few bytes on an idle line.
        std::uint8_t echo[kEchoBytes];
        for (std::uint64_t i = 0; i < kEchoBytes; ++i)
            echo[i] = streamByte(i);
        if (::write(line.master(), echo, sizeof echo) != qsizetype(sizeof echo)) {
            figures.failure = "the line took no bytes";
            return figures;
        }
        // The time is taken after the write has returned and is from the monotonic clock, so the
        // child can subtract it from its own reading.
        window.send(
            "echo " + QByteArray::number(kEchoBytes) + ' ' + QByteArray::number(monotonicNs()));
        figures.echoMs
            = fieldsOf(window.waitFor("echoed", 10'000)).value("last_byte_ms").toDouble();
        runEventLoopFor(1000); // questions to the idle window

        window.send("go");
        if (questions)
            questions->setPhase(ScreenReaderQuestions::Streaming);
        // The writer starts at once in its own thread and keeps writing while this thread runs the
        // event loop.
        LineFlood flood(line.master(), kEchoBytes);
        const std::int64_t streamStart = monotonicNs();
        // Half of the run in milliseconds: 10 seconds give 5000.
        runEventLoopFor(int(seconds * 500));
        // A question is filed under the phase in which it was asked, so the phase changes before
        // the command goes out, and questions held up by the press stay out of the streaming
        // figures.
        if (questions)
            questions->setPhase(ScreenReaderQuestions::Pressed);
        window.send("press");
        window.waitFor("pressed", 10'000);
        if (questions)
            questions->setPhase(ScreenReaderQuestions::Streaming);
        // The time the press took comes out of the second half. In a 10 second run with a press of
        // 1 second, 6000 ms have passed and 4000 remain. The floor of 0 covers a press that
        // outlasted the run.
        runEventLoopFor(
            std::max(0, int(seconds * 1000 - double(monotonicNs() - streamStart) / 1e6)));
        // Joins the writer, so the end index and last write time sent next are final.
        flood.stop();
        window.send("stop " + QByteArray::number(qulonglong(flood.end())) + ' '
            + QByteArray::number(flood.lastWriteNs()));
        if (questions)
            questions->setPhase(ScreenReaderQuestions::After);
        // The window may still have a backlog to show after the last write, so the limit is
        // generous. Questions go on during the wait and count as After.
        const QByteArray result = window.waitFor("result", 120'000);
        if (questions) {
            questions->stop();
            // Copied before the result is checked, as the questions object goes away with this
            // function.
            figures.answerMs = questions->answerMs;
            figures.unanswered = questions->unanswered;
        }
        if (result.isEmpty()) {
            figures.failure = "the window reported no result";
            return figures;
        }
        const auto fields = fieldsOf(result);
        figures.made = true;
        figures.inOrder = fields.value("in_order") == "1";
        figures.bytes = fields.value("bytes").toDouble();
        figures.seconds = fields.value("seconds").toDouble();
        figures.cpu = fields.value("cpu").toDouble();
        figures.lastByteMs = fields.value("last_byte_ms").toDouble();
        figures.idleMs = fields.value("idle_ms").toDouble();
        return figures;
    }

    // What a bare reader thread takes from the same writer.
    double floorMiBPerSecond(double seconds)
    {
        LinePty line;
        if (!line.ok())
            return 0;
        // The reader comes first: its constructor puts the line into raw mode before any byte is
        // written. On the way out the flood is destroyed before the reader.
        BareReader reader(line.slavePath());
        LineFlood flood(line.master(), 0);
        const std::int64_t start = monotonicNs();
        runEventLoopFor(int(seconds * 1000));
        // Count and time are read together while the flood still runs, so stopping the writer does
        // not lengthen the measured time.
        const double taken = double(reader.bytes.load());
        const double spent = double(monotonicNs() - start) / 1e9;
        flood.stop();
        return taken / spent / kMiB;
    }

    // Prints one row under the heading of streamSection(). The question columns appear only with
    // the bridge on; for the press just the number of answers is given, since its times are kept
    // apart from the percentiles.
    void printRun(int round, bool accessibility, const RunFigures& f)
    {
        std::printf("%5d %-4s %7.2f %-8s %7.1f (%5.1f) %9.1f %9.0f", round,
            accessibility ? "on" : "off", f.mibPerSecond(), f.inOrder ? "yes" : "NO", f.lastByteMs,
            f.echoMs, f.idleMs, f.nsPerByte());
        if (accessibility) {
            using Q = ScreenReaderQuestions;
            std::printf("   %6.1f / %6.1f / %6.1f  (%zu/%zu/%zu; %zu during the press",
                percentile(f.answerMs[Q::Idle], 0.95), percentile(f.answerMs[Q::Streaming], 0.95),
                percentile(f.answerMs[Q::After], 0.95), f.answerMs[Q::Idle].size(),
                f.answerMs[Q::Streaming].size(), f.answerMs[Q::After].size(),
                f.answerMs[Q::Pressed].size());
            if (f.unanswered)
                std::printf(", %d unanswered", f.unanswered);
            std::printf(")");
        }
        std::printf("\n");
    }

} // namespace

int streamSection(double seconds, int rounds)
{
    // Made before any window and kept until the end, because each child copies the environment,
    // with this bus's address, when it starts.
    SessionBus bus;
    if (!bus.running())
        std::printf("no dbus-daemon: the screen reader's questions are skipped\n");
    std::printf("\nA pseudo-terminal written as fast as it takes bytes into Memo1 (the window "
                "in a child process, %.0f s a run, SET EEPROM pressed halfway); floor: a bare "
                "reader thread on the same kind of line\n",
        seconds);
    std::printf("round a11y   MiB/s in order last byte ms (idle line) idle ms  CPU ns/B   "
                "question p95 ms idle / streaming / after (answers)\n");

    // Each figure starts at the end that any real run replaces: the throughput high, as its
    // minimum is wanted, and the times at 0, as their maximum is.
    double worstMiBs = 1e9, worstLastByte = 0, worstIdle = 0, worstEcho = 0;
    double worstQuestion = 0, worstIdleQuestion = 0;
    bool allInOrder = true;
    std::vector<double> costRatios, floors;
    int status = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Each round beside its own floor: the machine's neighbours move both.
        floors.push_back(floorMiBPerSecond(seconds));
        std::printf("%5d floor %7.2f\n", round, floors.back());
        std::array<RunFigures, 2> runs;
        // Both settings run in the same round, so their cost ratio compares runs made close
        // together.
        for (const bool accessibility : { false, true }) {
            RunFigures& f = runs[accessibility ? 1 : 0];
            f = runWindow(accessibility, seconds);
            if (!f.made) {
                std::printf("%5d %-4s the run could not be made: %s\n", round,
                    accessibility ? "on" : "off", f.failure);
                // A failed run makes the section return 1, but the remaining runs still go on. It
                // is left out of the worst figures and the order check.
                status = 1;
                continue;
            }
            printRun(round, accessibility, f);
            worstMiBs = std::min(worstMiBs, f.mibPerSecond());
            worstLastByte = std::max(worstLastByte, f.lastByteMs);
            worstEcho = std::max(worstEcho, f.echoMs);
            worstIdle = std::max(worstIdle, f.idleMs);
            allInOrder = allInOrder && f.inOrder;
            if (accessibility) {
                using Q = ScreenReaderQuestions;
                worstIdleQuestion
                    = std::max(worstIdleQuestion, percentile(f.answerMs[Q::Idle], 0.95));
                // The press is left out: the window stands still then, and its answers would hide
                // the streaming figure.
                worstQuestion
                    = std::max({ worstQuestion, percentile(f.answerMs[Q::Streaming], 0.95),
                        percentile(f.answerMs[Q::After], 0.95) });
            }
        }
        // A ratio needs both runs of the round. With 55 ns a byte on and 50 off it is 1.10, just
        // at the goal.
        if (runs[0].made && runs[1].made)
            costRatios.push_back(runs[1].nsPerByte() / std::max(1e-9, runs[0].nsPerByte()));
    }
    std::printf("every byte shown, in order: %s\n", allInOrder ? "yes" : "NO");
    // Sorted for the median below: of 3 rounds, the second value. The rounds were already printed
    // in their own order.
    std::sort(floors.begin(), floors.end());
    std::printf("shown: at least %.2f MiB/s (goal >= 4; floor: median %.2f)\n", worstMiBs,
        floors.empty() ? 0.0 : floors[floors.size() / 2]);
    std::printf("last byte on screen: at most %.1f ms after the last write (goal <= 200; idle "
                "line %.1f)\n",
        worstLastByte, worstEcho);
    std::printf("idle: at most %.1f ms after the last write (goal <= 500)\n", worstIdle);
    std::printf("screen reader's question: p95 at most %.1f ms while streaming and after (goal <= "
                "100; idle window %.1f)\n",
        worstQuestion, worstIdleQuestion);
    // A list left empty by failed runs prints a median of 0.
    printRoundRatios("CPU per shown byte, bridge on / off", costRatios, 1.1);
    return status;
}

} // namespace zuvezuz::bench
