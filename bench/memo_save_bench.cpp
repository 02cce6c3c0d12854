// "Save As…" of a log of a million lines: the time to write the memo's text
// to a file, beside the time to write the same bytes, already in one buffer,
// to a file in the same folder (the disk's own share), measured in this run.
#include "memo_save.h"
#include "memo_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace zuvezuz;

namespace {

constexpr int kLines = 1'000'000;

// Like a datagram log line: sender, size and the bytes as text, now and
// then a control picture (a character outside Latin-1).
QString logLine(int i)
{
    QString line = QStringLiteral("127.0.0.1:8000 80 bytes #%1 ").arg(i);
    for (int k = 0; k < 24; ++k)
        line += QChar(char16_t('A' + (i + k) % 26));
    if (i % 10 == 0)
        line += QChar(char16_t(0x2400 + i % 32));
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    MemoText text;
    for (int i = 0; i < kLines; ++i) {
        text.append(logLine(i), false);
        text.append(u"\r\n", false);
    }

    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!saveMemoText(text, folder.filePath(QStringLiteral("log.txt")), error)) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
        return 1;
    }
    const double saveMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 bytes = QFile(folder.filePath(QStringLiteral("log.txt"))).size();

    const QByteArray whole = text.text(u"\r\n").toUtf8();
    timer.restart();
    QFile raw(folder.filePath(QStringLiteral("raw.txt")));
    // Synced as a save is, so both figures include the trip to the disk.
    if (!raw.open(QIODevice::WriteOnly) || raw.write(whole) != whole.size() || !raw.flush()
        || ::fsync(raw.handle()) != 0) {
        std::fprintf(stderr, "raw write failed\n");
        return 1;
    }
    raw.close();
    const double rawMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("save of %d lines (%.1f MiB): %.0f ms (under 1000 ms wanted)\n", kLines,
        double(bytes) / (1 << 20), saveMs);
    std::printf("baseline, the same bytes from one buffer: %.0f ms\n", rawMs);
    return bytes == whole.size() ? 0 : 1;
}
