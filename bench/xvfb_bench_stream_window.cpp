// The window side of the fast-stream section, run as a child process of the
// benchmark (so that each run can have the accessibility bridge on or off
// from its start): the real window opens COM1 with SET EEPROM and shows what
// the benchmark writes into the line, and reports what it measured on its
// standard output. Commands come on its standard input, one a line:
//   echo N NS   the first N bytes were written, the last at NS (monotonic)
//   go          the stream starts
//   press       SET EEPROM is pressed (the window stops for a second);
//               "pressed" follows
//   stop N NS   the stream ended after N bytes, the last written at NS
#include "xvfb_bench_stream.h"

#include "Unit1.h"
#include "dialogs.h"
#include "dump_format.h"
#include "memo.h"
#include "xvfb_bench_line.h"
#include "xvfb_bench_probes.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zuvezuz::bench {

namespace {

    // Boxes answered at once and named on standard error: standard output
    // carries the reports.
    class QuietDialogs final : public Dialogs {
    public:
        void showMessage(const QString& text) final
        {
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
        }
        bool inputQuery(const QString&, const QString&, QString&) final { return false; }
        void showError(const QString& text) final
        {
            std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        }
    };

    void report(const QByteArray& line)
    {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }

    // Whether Memo1 shows from `from` on exactly the first `bytes` of the
    // stream's dump.
    bool showsTheStream(const Memo& memo, qsizetype from, std::uint64_t bytes)
    {
        const QString text = memo.text();
        if (text.size() - from != dumpLength(std::int64_t(bytes)))
            return false;
        DumpFormatter formatter;
        std::vector<std::uint8_t> piece;
        std::string dump;
        qsizetype at = from;
        for (std::uint64_t done = 0; done < bytes;) {
            const std::uint64_t size = std::min<std::uint64_t>(64 * 1024, bytes - done);
            piece.resize(size);
            for (std::uint64_t i = 0; i < size; ++i)
                piece[i] = streamByte(done + i);
            dump.clear();
            formatter.appendCells(piece, dump);
            const QLatin1StringView expected(dump.data(), qsizetype(dump.size()));
            if (QStringView(text).mid(at, expected.size()) != expected)
                return false;
            at += expected.size();
            done += size;
        }
        return true;
    }

    // Follows one run: the time the last byte written reached the screen,
    // the processor spent from the stream's start until the window was idle
    // again, and when that was.
    class StreamRun final : public QObject {
    public:
        explicit StreamRun(TForm1& form) : m_form(form), m_commands(0, QSocketNotifier::Read)
        {
            m_start = form.Memo1->textLength();
            connect(&m_commands, &QSocketNotifier::activated, this, [this] { readCommands(); });
            connect(&m_sampler, &QTimer::timeout, this, [this] { sample(); });
            qApp->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject*, QEvent* e) final
        {
            // Each paint of the window: what Memo1 showed in it (its text
            // laid out in every line), on the screen once it is flushed.
            if (e->type() == QEvent::UpdateRequest
                && m_form.Memo1->shownLineCount() == m_form.Memo1->lineCount()) {
                const qsizetype length = m_form.Memo1->textLength();
                QMetaObject::invokeMethod(
                    this, [this, length] { painted(length); }, Qt::QueuedConnection);
            }
            return false;
        }

    private:
        void readCommands()
        {
            char buffer[256];
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) {
                qApp->exit(1);
                return;
            }
            m_input.append(buffer, got);
            for (qsizetype end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
                const QList<QByteArray> words = m_input.left(end).split(' ');
                m_input.remove(0, end + 1);
                command(words);
            }
        }

        void command(const QList<QByteArray>& words)
        {
            const QByteArray& name = words.value(0);
            if (name == "echo" || name == "stop") {
                m_bytes = words.value(1).toULongLong();
                m_lastWriteNs = words.value(2).toLongLong();
                m_awaitedLength = m_start + dumpLength(std::int64_t(m_bytes));
                m_final = name == "stop";
                if (m_final) {
                    m_samples.clear();
                    sample();
                    m_sampler.start(50);
                }
                // Painted already, before the command came?
                for (const Paint& paint : m_paints)
                    if (paint.length >= m_awaitedLength)
                        return shown(paint.ns);
            } else if (name == "press") {
                const std::int64_t start = monotonicNs();
                m_form.bSET_EEPROM->click();
                m_pressNs += monotonicNs() - start;
                report("pressed");
            } else if (name == "go") {
                m_goNs = monotonicNs();
                m_goCpu = selfCpuSeconds();
            }
        }

        void painted(qsizetype length)
        {
            const std::int64_t now = monotonicNs();
            if (m_awaitedLength > 0 && length >= m_awaitedLength)
                return shown(now);
            // Kept until the command that asks for them: a short line may be
            // on the screen before it.
            if (m_paints.size() > 1000)
                m_paints.erase(m_paints.begin(), m_paints.begin() + 500);
            m_paints.push_back({ now, length });
        }

        void shown(std::int64_t ns)
        {
            m_awaitedLength = 0;
            m_paints.clear();
            const double lastByteMs = double(ns - m_lastWriteNs) / 1e6;
            if (!m_final) {
                report("echoed last_byte_ms=" + QByteArray::number(lastByteMs, 'f', 1));
                return;
            }
            m_lastByteMs = lastByteMs;
            m_shownNs = ns;
            // A second and a half of looking at the processor after it.
            QTimer::singleShot(1500, this, [this] { finish(); });
        }

        void sample() { m_samples.push_back({ monotonicNs(), selfCpuSeconds() }); }

        void finish()
        {
            // (No sample of its own here: a slice of a millisecond or two
            // would count any work as busy.)
            m_sampler.stop();
            // Idle once the last byte is on the screen and from the end of
            // the last 50 ms in which the window used more than a tenth of a
            // core (a screen reader's questions cost less).
            std::int64_t busyUntil = m_shownNs;
            for (std::size_t i = 1; i < m_samples.size(); ++i) {
                const double spent = m_samples[i].cpu - m_samples[i - 1].cpu;
                const double span = double(m_samples[i].ns - m_samples[i - 1].ns) / 1e9;
                if (spent > 0.1 * span)
                    busyUntil = std::max(busyUntil, m_samples[i].ns);
            }
            const bool inOrder = showsTheStream(*m_form.Memo1, m_start, m_bytes);
            QByteArray line = "result";
            line += " bytes=" + QByteArray::number(m_bytes);
            line += " in_order=" + QByteArray::number(inOrder ? 1 : 0);
            // Showing time: the press's second, in which the window showed
            // nothing by design, left out.
            line += " seconds="
                + QByteArray::number(double(m_shownNs - m_goNs - m_pressNs) / 1e9, 'f', 4);
            line += " cpu=" + QByteArray::number(m_samples.back().cpu - m_goCpu, 'f', 4);
            line += " last_byte_ms=" + QByteArray::number(m_lastByteMs, 'f', 1);
            line += " idle_ms="
                + QByteArray::number(double(busyUntil - m_lastWriteNs) / 1e6, 'f', 1);
            report(line);
            qApp->exit(0);
        }

        struct Paint {
            std::int64_t ns;
            qsizetype length;
        };
        struct CpuSample {
            std::int64_t ns;
            double cpu;
        };

        TForm1& m_form;
        QSocketNotifier m_commands;
        QByteArray m_input;
        QTimer m_sampler;
        std::vector<CpuSample> m_samples;
        std::vector<Paint> m_paints;
        qsizetype m_start = 0;
        qsizetype m_awaitedLength = 0;
        bool m_final = false;
        std::uint64_t m_bytes = 0;
        std::int64_t m_lastWriteNs = 0, m_goNs = 0, m_shownNs = 0, m_pressNs = 0;
        double m_goCpu = 0, m_lastByteMs = 0;
    };

} // namespace

int streamWindow(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QuietDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    runEventLoopFor(500);
    form.bSET_EEPROM->click();
    runEventLoopFor(300);
    StreamRun run(form);
    // How much of a core the window takes before anything streams.
    const double cpu = selfCpuSeconds();
    runEventLoopFor(1000);
    report("ready idle_cpu=" + QByteArray::number(selfCpuSeconds() - cpu, 'f', 4));
    return app.exec();
}

} // namespace zuvezuz::bench
