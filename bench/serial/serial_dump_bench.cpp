// How fast received serial bytes reach Memo1 through the receive monitor,
// with the dump formatter alone as the baseline measured in the same run.
// Bytes are written at full speed into a pseudo-terminal whose other side
// the real window opens with SET EEPROM; a 10 ms timer on the window's
// event loop measures how responsive the window stays meanwhile.
#include "Unit1.h"
#include "dialogs.h"
#include "receive_block.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr int kMeasuredMiB = 8;

// Message boxes answered at once; the bench only expects "COM1 Init OK".
class SilentDialogs final : public zuvezuz::Dialogs {
public:
    void showMessage(const QString& text) final { std::printf("box: %s\n", qPrintable(text)); }
    bool inputQuery(const QString&, const QString&, QString&) final { return false; }
    void showError(const QString& text) final { std::printf("error box: %s\n", qPrintable(text)); }
};

// Resident pages, the second field of statm, times the page size; 0 where the file cannot be
// opened or parsed.
long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Characters of Memo1's dump after n bytes: 7 a byte, 5 more every 16.
std::int64_t dumpCharacters(std::int64_t bytes) { return bytes * 7 + (bytes / 16) * 5; }

double formatterAloneMiBs(std::int64_t bytes)
{
    std::vector<std::uint8_t> block(256);
    // 37 is odd, so i * 37 + 11 modulo 256 puts each byte value into the block exactly once.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(i * 37 + 11);
    zuvezuz::ReceiveBlockProcessor processor;
    zuvezuz::BlockDisplay out;
    std::int64_t sink = 0;
    QElapsedTimer clock;
    clock.start();
    for (std::int64_t done = 0; done < bytes; done += std::int64_t(block.size())) {
        processor.process(block, out);
        sink += std::int64_t(out.dumpText.size());
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // A 256-byte block should give 256 * 7 + 16 * 5 = 1872 characters. This also checks the
    // formula that later tells when a MiB has reached the memo.
    if (sink != dumpCharacters(bytes))
        std::printf("formatter produced %lld characters\n", static_cast<long long>(sink));
    return double(bytes) / double(kMiB) / seconds;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The index is rounded down and capped at the last value: 0.5 of four values picks index 2,
    // and a fraction of 1 picks the maximum.
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this comes first; a platform set
    // by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Non-blocking, so the drain loop below ends once nothing is left and the writer thread can
    // notice its stop flag when the terminal is full.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv("ZUVEZUZ_COM1", ::ptsname(master));
    // Keeps the other side open for the whole run, so the master does not see a hang-up while the
    // window has it closed.
    const int keeper = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);

    QApplication app(argc, argv);
    SilentDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    QApplication::processEvents();

    const double baseline = formatterAloneMiBs(kMeasuredMiB * kMiB);
    form.bSET_EEPROM->click();
    // The frame the window sent is no part of the measure.
    char drain[64];
    while (::read(master, drain, sizeof drain) > 0) { }

    const std::int64_t memoStart = form.Memo1->textLength();
    const long residentStart = residentBytes();
    std::atomic<bool> writing { true };
    std::thread board([&] {
        std::vector<char> chunk(4096);
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char("0123456789ABCDEF VERSION\r\n"[i % 26]);
        while (writing) {
            // After a short write the next one starts at the top of the chunk again: only the
            // number of bytes matters, not an unbroken pattern.
            const ssize_t put = ::write(master, chunk.data(), chunk.size());
            if (put < 0 && errno == EAGAIN) {
                // The wait for room ends after 20 ms at the latest, so a stop is noticed soon and
                // join returns.
                pollfd entry { master, POLLOUT, 0 };
                ::poll(&entry, 1, 20);
            }
        }
    });

    std::vector<double> lateMs;
    std::vector<double> mibSeconds;
    QElapsedTimer total, sinceTick, sinceMiB;
    total.start();
    sinceTick.start();
    sinceMiB.start();
    int nextMiB = 1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        // Time since the previous tick less the 10 ms period: ticks 25 ms apart count as 15 late,
        // an early tick as 0.
        lateMs.push_back(std::max(0.0, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0));
        sinceTick.restart();
        const std::int64_t shown = form.Memo1->textLength() - memoStart;
        // One tick can pass several marks, hence a loop; the first lies 7,667,712 characters past
        // the start. When two are passed at once, the second gets almost no time.
        while (nextMiB <= kMeasuredMiB && shown >= dumpCharacters(nextMiB * kMiB)) {
            mibSeconds.push_back(double(sinceMiB.nsecsElapsed()) / 1e9);
            sinceMiB.restart();
            ++nextMiB;
        }
        // Gives up after ten minutes, leaving fewer than kMeasuredMiB entries in mibSeconds.
        if (nextMiB > kMeasuredMiB || total.elapsed() > 600'000)
            app.quit();
    });
    tick.start(10);
    app.exec();
    // Time and memory are taken before the writer is told to stop, so its shutdown is not
    // measured.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    const long residentGrowth = residentBytes() - residentStart;
    writing = false;
    board.join();

    std::printf("serial dump into Memo1, %d MiB through a pseudo-terminal\n", kMeasuredMiB);
    for (std::size_t i = 0; i < mibSeconds.size(); ++i)
        std::printf("  MiB %zu: %.2f MiB/s\n", i + 1, 1.0 / mibSeconds[i]);
    // Only whole MiB that reached the memo count, so after a timeout the overall rate leaves out
    // the partial one.
    const int dumped = int(mibSeconds.size());
    std::printf("overall:          %.2f MiB/s (%d MiB in %.1f s; goal >= 4)\n", dumped / seconds,
        dumped, seconds);
    // First time over last time equals last rate over first rate: 0.20 s and then 0.25 s give
    // 0.80.
    if (dumped >= 2)
        std::printf(
            "last / first MiB: %.2f (goal >= 0.8)\n", mibSeconds.front() / mibSeconds.back());
    std::printf("timer lateness:   median %.1f ms, p95 %.1f ms over %zu ticks (goal p95 <= 50)\n",
        percentile(lateMs, 0.5), percentile(lateMs, 0.95), lateMs.size());
    if (dumped > 0)
        std::printf("memory:           %.1f bytes resident per dumped byte (goal <= 25)\n",
            double(residentGrowth) / double(dumped * kMiB));
    std::printf("baseline:         dump formatter alone %.1f MiB/s\n", baseline);
    ::close(keeper);
    ::close(master);
    return 0;
}
