// A long day at the bench: the real window while the board simulator sends
// status datagrams at 1,000 a second and the board's serial text comes in at
// line rate (960 bytes a second, a 9600-baud line). Prints the resident
// memory per Memo3 line and per dumped byte beside the size of the text they
// hold, the logs' store on disk, the datagrams sent against the lines logged,
// and the processor share and wake-ups of the idle window before and after.
//
// With --compressed N it feeds N status datagrams (a day at 1,000/s is
// 86,400,000) into the window's datagram handler as fast as it takes them,
// and prints resident memory, the store's size on disk and the append cost
// every 10 M lines.
//
//   long_run [--seconds N] [--idle-seconds N] [--rate N] [--sim PATH]
//   long_run --compressed 86400000
//
// The window binds UDP port 5002: run it in a network namespace of its own,
//   unshare -n sh -c 'ip link set lo up && build/default/bench/long_run --seconds 60'

#include "Unit1.h"
#include "board_status.h"
#include "dialogs.h"
#include "receive_block.h"
#include "resident_memory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using zuvezuz::bench::residentKiB;

namespace {

using Clock = std::chrono::steady_clock;

// Boxes answered at once; the run shows none but "COM1 Init OK".
class QuietDialogs final : public zuvezuz::Dialogs {
public:
    void showMessage(const QString& text) final { std::printf("  box: %s\n", qPrintable(text)); }
    bool inputQuery(const QString&, const QString&, QString&) final { return false; }
    void showError(const QString& text) final { std::printf("  error: %s\n", qPrintable(text)); }
};

struct Usage {
    double cpuSeconds = 0;
    long contextSwitches = 0; // each one a thread that went to sleep or was woken
};

Usage usageNow()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return { seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw };
}

void runEventLoopFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Done> bool runEventLoopUntil(Done done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        runEventLoopFor(std::chrono::milliseconds(50));
    }
    return true;
}

// The idle window: nothing arrives, nothing is pressed.
void printIdle(const char* when, std::chrono::seconds time)
{
    const Usage before = usageNow();
    runEventLoopFor(time);
    const Usage after = usageNow();
    const double seconds = double(time.count());
    std::printf("idle window %s: %.3f %% of a core, %.1f wake-ups per second\n", when,
        100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
        double(after.contextSwitches - before.contextSwitches) / seconds);
}

// The board's side of the serial line: a pseudo-terminal's master.
class SerialBoard {
public:
    SerialBoard()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                slavePath_ = name;
    }
    ~SerialBoard()
    {
        stop();
        if (master_ >= 0)
            ::close(master_);
    }

    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

    // 96 bytes every 100 ms: 960 bytes a second, what 9600 baud carries.
    void start()
    {
        thread_ = std::thread([this] {
            static const std::string chatter = "Board VERSION 2.1 ready\r\nEEPROM 01 33 0A D0 "
                                               "04 14 ip 10.208.4.20 port 8000\r\n\x01\x7f\xff";
            const auto begin = Clock::now();
            for (long tick = 0; !stop_; ++tick) {
                std::this_thread::sleep_until(begin + tick * std::chrono::milliseconds(100));
                std::string piece;
                for (int i = 0; i < 96; ++i)
                    piece += chatter[std::size_t(written_.size() + piece.size()) % chatter.size()];
                if (!writeAll(piece))
                    return;
                written_ += piece;
            }
        });
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Valid after stop().
    [[nodiscard]] const std::string& written() const { return written_; }

private:
    bool writeAll(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size() && !stop_) {
            const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += std::size_t(put);
            } else if (put < 0 && errno != EAGAIN) {
                return false;
            } else {
                pollfd entry { master_, POLLOUT, 0 };
                ::poll(&entry, 1, 100);
            }
        }
        return done == bytes.size();
    }

    int master_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::string written_;
};

QString dumpOf(const std::string& bytes)
{
    zuvezuz::ReceiveBlockProcessor processor;
    zuvezuz::BlockDisplay display;
    processor.process(
        { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() }, display);
    return QString::fromLatin1(display.dumpText.data(), qsizetype(display.dumpText.size()));
}

// Heap bytes in use, over every allocation arena of the process.
double heapBytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Heap bytes given back when `clear` empties a memo: what the memo held.
double heapBytesReleasedBy(const std::function<void()>& clear)
{
    const double before = heapBytesInUse();
    clear();
    runEventLoopFor(std::chrono::milliseconds(200));
    return before - heapBytesInUse();
}

// Processor seconds of the calling thread (the window's).
double threadSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes of the three logs' store files.
double storeBytes(const TForm1& form)
{
    double bytes = 0;
    for (const zuvezuz::Memo* log : { form.Memo1, form.Memo2, form.Memo3 })
        bytes += double(log->store().fileBytes());
    return bytes;
}

// Status datagrams straight into the window's handler, as fast as it takes
// them; the event loop runs every 1,000 (the frames, as in a busy window).
int compressedRun(TForm1& form, qint64 count)
{
    std::printf(
        "compressed run: %lld status datagrams into the datagram handler\n", qlonglong(count));
    const long residentStart = residentKiB();
    constexpr qint64 report = 10'000'000;
    double lastCpu = threadSeconds();
    const auto started = Clock::now();
    char datagram[80] = {};
    for (qint64 i = 0; i < count; ++i) {
        // A board's status: outputs, inputs, an ADC value and a clock that move.
        for (int k = 0; k < 24; ++k)
            datagram[k] = char(1 + (i * 7 + k * 13 + (i >> 8)) % 255);
        form.NMUDP1DataReceived(zuvezuz::BoardStatus::fromDatagram(
            std::span<const char>(datagram, sizeof datagram), 0x7F000001, 8000, 0));
        if ((i % 1000) == 999)
            QCoreApplication::processEvents();
        if ((i + 1) % report == 0 || i + 1 == count) {
            const double cpu = threadSeconds();
            const qint64 since = (i + 1) % report == 0 ? report : (i + 1) % report;
            std::printf("  %6.1f M lines, %5.0f s: %ld MiB resident (+%ld), store %.2f GB on "
                        "disk, %.0f ns of processor a datagram\n",
                double(i + 1) / 1e6, std::chrono::duration<double>(Clock::now() - started).count(),
                residentKiB() / 1024, (residentKiB() - residentStart) / 1024,
                storeBytes(form) / 1e9, (cpu - lastCpu) / double(since) * 1e9);
            std::fflush(stdout);
            lastCpu = cpu;
        }
    }
    QCoreApplication::processEvents();
    const bool complete = form.Memo3->store().lineCount() == count + 1;
    std::printf("Memo3 holds %lld lines: %s\n", qlonglong(form.Memo3->store().lineCount() - 1),
        complete ? "every datagram" : "SOME LOST");
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "seconds", "How long the board talks (600).", "N", "600" });
    parser.addOption({ "idle-seconds", "How long each idle measure lasts (10).", "N", "10" });
    parser.addOption({ "rate", "Status datagrams per second (1000).", "N", "1000" });
    parser.addOption({ "sim", "The board simulator.", "PATH", QStringLiteral(ZUVEZUZ_BOARD_SIM) });
    parser.addOption({ "compressed",
        "Feed N status datagrams as fast as the window takes them (a day: 86400000).", "N" });
    parser.process(app);
    const int seconds = parser.value("seconds").toInt();
    const std::chrono::seconds idle(parser.value("idle-seconds").toInt());
    const int rate = parser.value("rate").toInt();
    if (seconds <= 0 || rate <= 0 || idle.count() <= 0) {
        std::fprintf(stderr, "long_run: --seconds, --idle-seconds and --rate must be positive\n");
        return 2;
    }

    SerialBoard serialBoard;
    if (serialBoard.slavePath().empty()) {
        std::fprintf(stderr, "long_run: no pseudo-terminal\n");
        return 2;
    }
    qputenv("ZUVEZUZ_COM1", QByteArray::fromStdString(serialBoard.slavePath()));

    QuietDialogs dialogs;
    TForm1 form(dialogs);
    if (form.NMUDP1->boundPort() != 5002) {
        std::fprintf(stderr,
            "long_run: port 5002 is taken; run it in its own network "
            "namespace (see the comment at the top of long_run.cpp)\n");
        return 2;
    }
    form.show();
    runEventLoopFor(std::chrono::seconds(1));
    if (parser.isSet("compressed")) {
        const int result = compressedRun(form, parser.value("compressed").toLongLong());
        form.close();
        return result;
    }

    // SET EEPROM once: the port opens and the monitor starts.
    form.bSET_EEPROM->click();
    runEventLoopFor(std::chrono::milliseconds(200));
    const QString memo1Start = form.Memo1->text();
    form.Memo3->clear();

    printIdle("before", idle);
    const long residentBefore = residentKiB();

    std::printf("board talks for %d s: %d status datagrams a second, 960 serial bytes a second\n",
        seconds, rate);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(parser.value("sim"),
        { "--rate", QString::number(rate), "--count", QString::number(qint64(rate) * seconds),
            "--port", "0" });
    if (!sim.waitForStarted()) {
        std::fprintf(stderr, "long_run: cannot start %s\n", qPrintable(parser.value("sim")));
        return 2;
    }
    serialBoard.start();
    QTimer progress;
    const auto started = Clock::now();
    QObject::connect(&progress, &QTimer::timeout, &form, [&] {
        std::printf("  %4lld s: %d lines, %ld MiB resident, store %.1f MB on disk\n",
            qlonglong(
                std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()),
            form.Memo3->lineCount(), residentKiB() / 1024, storeBytes(form) / 1e6);
        std::fflush(stdout);
    });
    progress.start(std::chrono::seconds(std::max(1, seconds / 10)));
    runEventLoopUntil(
        [&] { return sim.state() == QProcess::NotRunning; }, std::chrono::seconds(seconds + 120));
    serialBoard.stop();
    progress.stop();

    // The sim prints "sent=N seconds=... rate=... answered=... failures=...".
    const QString summary = QString::fromLocal8Bit(sim.readAllStandardOutput()).trimmed();
    const qint64 sent = summary.section(u' ', 0, 0).section(u'=', 1).toLongLong();
    const auto drops = [&] { return qint64(form.NMUDP1->kernelDrops().value_or(0)); };
    runEventLoopUntil(
        [&] { return form.Memo3->lineCount() >= sent - drops(); }, std::chrono::seconds(60));
    const QString dumped = dumpOf(serialBoard.written());
    runEventLoopUntil(
        [&] { return form.Memo1->text().size() >= memo1Start.size() + dumped.size(); },
        std::chrono::seconds(60));
    const qint64 lines = form.Memo3->lineCount();
    const bool dumpComplete = form.Memo1->text() == memo1Start + dumped;
    const long residentAfter = residentKiB();

    std::printf("simulator: %s\n", qPrintable(summary));
    std::printf("datagrams sent %lld, lines logged %lld, dropped by the kernel %lld, lost %lld\n",
        qlonglong(sent), qlonglong(lines), qlonglong(drops()), qlonglong(sent - lines));
    std::printf("serial bytes sent %zu, dump %s\n", serialBoard.written().size(),
        dumpComplete ? "complete and exact" : "INCOMPLETE OR WRONG");

    printIdle("after", idle);

    const QStringList logLines = form.Memo3->lines();
    double textBytesPerLine = 0;
    for (const QString& line : logLines)
        textBytesPerLine += double(line.size()) * 2; // UTF-16
    textBytesPerLine /= std::max<double>(1, double(logLines.size()));
    const double serialBytes = std::max<double>(1, double(serialBoard.written().size()));
    const double textBytesPerByte = 2.0 * double(dumped.size()) / serialBytes;

    // The two memos grow side by side, so the resident growth is shared out
    // by what each of them holds on the heap (measured by emptying it).
    const double storeAtEnd = storeBytes(form);
    const double memo3Heap = heapBytesReleasedBy([&] { form.Memo3->clear(); });
    const double memo1Heap = heapBytesReleasedBy([&] { form.Memo1->clear(); });
    const double growth = 1024.0 * double(residentAfter - residentBefore);
    const double memo3Share = memo3Heap / std::max(1.0, memo3Heap + memo1Heap);
    const double perLine = double(std::max<qint64>(1, lines));
    std::printf("resident memory grew %.1f MiB over the run; the logs' store held %.1f MB on "
                "disk\n",
        growth / (1 << 20), storeAtEnd / 1e6);
    std::printf(
        "Memo3: %.0f resident bytes per line (%.0f on the heap), holding %.0f bytes of text "
        "per line\n",
        growth * memo3Share / perLine, memo3Heap / perLine, textBytesPerLine);
    std::printf("Memo1: %.1f resident bytes per dumped byte (%.1f on the heap), holding %.1f bytes "
                "of text per byte\n",
        growth * (1 - memo3Share) / serialBytes, memo1Heap / serialBytes, textBytesPerByte);

    form.close();
    return (sent - lines == 0 && dumpComplete) ? 0 : 1;
}
