// The logs' store on disk, fed through the datagram log's real path (the
// log line of each status datagram appended to a memo the size of Memo3,
// shown offscreen, its frame clock running). Prints each figure beside a
// baseline measured in this run:
//   - append cost per line, beside the same memo keeping every block in
//     memory (the path before the store; its file made unwritable);
//   - resident memory after --lines lines beside after 1 M lines;
//   - Find over 10 M lines (a text that occurs once), plain and pattern,
//     beside memmem over the same bytes already in memory;
//   - scrolling to random places (scroll bar moved, view painted), beside
//     scrolling within the newest rows;
//   - Save As of the whole log, beside plain writes of as many bytes.
//
//   memo_store_bench [--lines N] [--no-save]
#include "datagram_log.h"
#include "memo.h"
#include "memo_find.h"
#include "memo_save.h"
#include "resident_memory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace zuvezuz;

using zuvezuz::bench::residentKiB;

namespace {

// Processor seconds of this thread, and of the whole process: figures that
// a machine loaded by other work does not stretch as it stretches the clock.
double threadSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The log line of status datagram `i`: its bytes up to the first zero, as
// the log shows them (control pictures, Latin-1).
QString logLine(qint64 i)
{
    std::uint8_t bytes[80] = {};
    for (int k = 0; k < 24; ++k)
        bytes[k] = std::uint8_t(1 + (i * 7 + k * 13 + (i >> 8)) % 255);
    const std::string line = statusLogLine("10.208.4.20", 8000, bytes);
    return QString::fromStdString(line);
}

// A memo as the window has Memo3: its size and face, shown.
std::unique_ptr<Memo> datagramLog()
{
    auto memo = std::make_unique<Memo>();
    memo->setFont(QFont(QStringLiteral("Courier New"), 8));
    memo->resize(401, 89);
    memo->show();
    return memo;
}

// Appends lines first..first+count and lets the frame clock run now and
// then, as the window's event loop would; the processor seconds it took.
double feed(Memo& memo, qint64 first, qint64 count, const QString& planted = {}, qint64 at = -1)
{
    const double start = threadSeconds();
    for (qint64 i = first; i < first + count; ++i) {
        memo.appendLine(i == at ? planted : logLine(i));
        if ((i & 1023) == 1023)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return threadSeconds() - start;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Moves the scroll bar to each row and paints the view; milliseconds each.
std::vector<double> jumps(Memo& memo, const std::vector<int>& rows)
{
    std::vector<double> ms;
    for (const int row : rows) {
        QElapsedTimer timer;
        timer.start();
        memo.verticalScrollBar()->setValue(row);
        memo.viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Seconds for a finder to answer a query over the whole memo, on the clock
// and on the processor (`cpu`).
double findSeconds(Memo& memo, const MemoFindQuery& q, bool& found, double& cpu, double& lateMs)
{
    const double cpuStart = processSeconds();
    MemoFinder finder(memo.store());
    QSignalSpy hit(&finder, &MemoFinder::found);
    QSignalSpy none(&finder, &MemoFinder::notFound);
    // The window's answer time meanwhile: how late a 10 ms timer fires.
    QElapsedTimer sinceTick;
    double worstLateMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &finder, [&] {
        worstLateMs = std::max(worstLateMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start(10);
    finder.find(q, {}, false);
    while (hit.isEmpty() && none.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    lateMs = worstLateMs;
    found = !hit.isEmpty();
    cpu = processSeconds() - cpuStart;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "lines", "Lines in the long log (100000000).", "N", "100000000" });
    parser.addOption({ "no-save", "Leave out Save As (it writes the whole log twice)." });
    parser.process(app);
    const qint64 lines = std::max<qint64>(10'000'000, parser.value("lines").toLongLong());
    std::printf("the logs' store: cache folder %s\n", qPrintable(MemoStoreFile::folder()));

    // Append cost: the store against the same memo that keeps every block in
    // memory, in turns of 100,000 lines so a loaded machine weighs on both.
    QTemporaryDir scratch;
    auto inMemory = [&] {
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        QFile blocker(scratch.filePath(QStringLiteral("not-a-folder")));
        (void)blocker.open(QIODevice::WriteOnly);
        qputenv("XDG_CACHE_HOME", blocker.fileName().toLocal8Bit());
        auto memo = datagramLog();
        memo->setMemoryCeiling(std::size_t(1) << 40);
        // The file is tried at the first full block: one fills now.
        feed(*memo, 0, 5000);
        qputenv("XDG_CACHE_HOME", cache);
        return memo;
    }();
    auto stored = datagramLog();
    double memorySeconds = 0;
    double storeSeconds = 0;
    constexpr qint64 turn = 100'000;
    constexpr qint64 million = 1'000'000;
    for (qint64 first = 0; first < million; first += turn) {
        memorySeconds += feed(*inMemory, first, turn);
        storeSeconds += feed(*stored, first, turn);
    }
    std::printf("append cost per line (first 1 M lines, with frames; processor time of the "
                "window's thread):\n");
    std::printf("  store on disk   %.0f ns\n", storeSeconds / double(million) * 1e9);
    std::printf("  all in memory   %.0f ns (baseline; goal: store <= 1.1 x)  ratio %.2f\n",
        memorySeconds / double(million) * 1e9, storeSeconds / memorySeconds);
    inMemory.reset();
    ::malloc_trim(0);
    const long residentAtMillion = residentKiB();

    // Find over 10 M lines: the needle once, early in the part on disk.
    constexpr qint64 tenMillion = 10'000'000;
    const qint64 plantedAt = 3'000'000;
    const QString planted = logLine(plantedAt) + QStringLiteral(" NEEDLE-4711");
    storeSeconds += feed(*stored, million, tenMillion - million, planted, plantedAt);
    const double logBytes = double(stored->store().characterCount());
    std::printf("find over %lld lines (%.0f MB of text, %.0f MB in the file):\n",
        qlonglong(stored->store().lineCount() - 1), logBytes / 1e6,
        double(stored->store().fileBytes()) / 1e6);
    for (const MemoFindQuery& q : { MemoFindQuery { QStringLiteral("NEEDLE-4711"), true, false },
             MemoFindQuery { QStringLiteral("needle-4711"), false, false },
             MemoFindQuery { QStringLiteral("NEEDLE-\\d+"), true, true } }) {
        bool found = false;
        double cpu = 0;
        double lateMs = 0;
        const double seconds = findSeconds(*stored, q, found, cpu, lateMs);
        std::printf("  %-12s %-5s %-7s %.2f s on the clock, %.2f s of processor: %.0f MB/s a "
                    "core; a 10 ms timer at most %.0f ms late meanwhile%s\n",
            qPrintable(q.text), q.matchCase ? "case" : "any",
            q.regularExpression ? "pattern" : "plain", seconds, cpu, logBytes / cpu / 1e6, lateMs,
            found ? "" : "  NOT FOUND");
    }
    {
        // memmem over as many bytes of log lines, from a buffer in memory.
        std::string buffer;
        for (qint64 i = 0; buffer.size() < (std::size_t(64) << 20); ++i)
            buffer += logLine(i).toLatin1().toStdString() + '\n';
        const double start = processSeconds();
        std::size_t hits = 0;
        // A needle that starts as many log lines' words do, so memmem has to look.
        // (A shift each time: memmem is pure, and a call repeated would be made once.)
        std::size_t shift = 0;
        for (double done = 0; done < logBytes; done += double(buffer.size()), ++shift)
            hits += ::memmem(buffer.data() + shift % 64, buffer.size() - 64, ":Port:9999", 10)
                != nullptr;
        const double cpu = processSeconds() - start;
        std::printf("  baseline: memmem over as many bytes of log lines in memory: %.2f s of "
                    "processor, %.0f MB/s a core%s\n",
            cpu, logBytes / cpu / 1e6, hits ? "?" : "");
    }

    // On to the long log.
    const qint64 step = std::max<qint64>(tenMillion, lines / 10);
    for (qint64 at = tenMillion; at < lines; at += step) {
        const qint64 n = std::min(step, lines - at);
        const double seconds = feed(*stored, at, n);
        storeSeconds += seconds;
        std::printf("  %lld lines: %.0f ns a line, %ld MiB resident, %.1f GB in the file\n",
            qlonglong(at + n), seconds / double(n) * 1e9, residentKiB() / 1024,
            double(stored->store().fileBytes()) / 1e9);
        std::fflush(stdout);
    }
    ::malloc_trim(0);
    const long residentAtEnd = residentKiB();
    std::printf("resident memory: %ld MiB after %lld lines, %ld MiB after 1 M (baseline); "
                "growth %.1f MiB (goal <= 32)\n",
        residentAtEnd / 1024, qlonglong(lines), residentAtMillion / 1024,
        double(residentAtEnd - residentAtMillion) / 1024.0);
    std::printf("the store: %.1f MiB in memory, %.1f GB in the file\n",
        double(stored->store().storedBytes()) / (1 << 20),
        double(stored->store().fileBytes()) / 1e9);

    // Scrolling: random places of the whole log against the newest rows.
    {
        const int maximum = stored->verticalScrollBar()->maximum();
        std::mt19937 random(11);
        std::vector<int> anywhere;
        std::vector<int> newest;
        for (int k = 0; k < 300; ++k) {
            anywhere.push_back(int(random() % std::uint32_t(maximum + 1)));
            newest.push_back(std::max(0, maximum - int(random() % 1000)));
        }
        const std::vector<double> far = jumps(*stored, anywhere);
        const std::vector<double> near = jumps(*stored, newest);
        std::printf("scroll to a random place of %lld lines and paint: median %.2f ms, p95 %.2f "
                    "ms, max %.2f ms (goal: one frame, 16 ms)\n",
            qlonglong(lines), percentile(far, 0.5), percentile(far, 0.95), percentile(far, 1.0));
        std::printf(
            "  baseline, within the newest rows: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
            percentile(near, 0.5), percentile(near, 0.95), percentile(near, 1.0));
    }

    if (!parser.isSet("no-save")) {
        const QString path = scratch.filePath(QStringLiteral("save.txt"));
        QString error;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processSeconds();
        if (!saveMemoText(stored->store(), path, error)) {
            std::printf("save failed: %s\n", qPrintable(error));
            return 1;
        }
        const double saveSeconds = double(timer.nsecsElapsed()) / 1e9;
        const double saveCpu = processSeconds() - cpuStart;
        const qint64 bytes = QFileInfo(path).size();
        QFile::remove(path);
        // Plain writes of as many bytes, synced as a save is.
        QFile raw(scratch.filePath(QStringLiteral("raw.txt")));
        (void)raw.open(QIODevice::WriteOnly);
        const std::string chunk(std::size_t(1) << 20, 'x');
        timer.restart();
        for (qint64 done = 0; done < bytes; done += qint64(chunk.size()))
            raw.write(chunk.data(), qint64(std::min<qint64>(qint64(chunk.size()), bytes - done)));
        raw.flush();
        ::fsync(raw.handle());
        const double rawSeconds = double(timer.nsecsElapsed()) / 1e9;
        raw.remove();
        std::printf("Save As of %lld lines: %.1f GB in %.1f s, %.0f MB/s (goal >= 200); %.1f s of "
                    "processor\n",
            qlonglong(lines), double(bytes) / 1e9, saveSeconds, double(bytes) / saveSeconds / 1e6,
            saveCpu);
        std::printf("  baseline, plain writes of as many bytes: %.1f s, %.0f MB/s\n", rawSeconds,
            double(bytes) / rawSeconds / 1e6);
    }
    return 0;
}
