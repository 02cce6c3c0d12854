// The file log alone: receive-time stamps, file names, lines and blocks as
// handed over, a folder that cannot be written and a disk that fills up.
#include <QtTest>

#include "file_log.h"
#include "log_writer.h"
#include "tiny_disk.h"
#include "utc_stamp.h"

#include <QTemporaryDir>

using namespace zuvezuz;

namespace {

// 2026-12-17T08:51:00Z, written out by hand from the calendar.
constexpr std::int64_t kStart = 1'797'497'460'000'000;

// The system's text for an error code, without the full stop it ends with
// on Windows.
[[maybe_unused]] QString systemText(int code)
{
    QString text = qt_error_string(code).trimmed();
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not readable)");
}

} // namespace

class TestFileLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stamps_data();
    void stamps();
    void stamperAcrossSeconds();
    void linesAndBlocksWithTheirTimes();
    void takenNamesAreSkippedInPairs();
    void unwritableFolder_data();
    void unwritableFolder();
    void fullDiskStopsTheLogOnce();
};

void TestFileLog::stamps_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    QTest::newRow("below a millisecond") << qint64(999) << "1970-01-01T00:00:00.000Z";
    QTest::newRow("milliseconds cut, not rounded") << qint64(1'999) << "1970-01-01T00:00:00.001Z";
    QTest::newRow("before 1970") << qint64(-1) << "1969-12-31T23:59:59.999Z";
    QTest::newRow("leap day") << qint64(1'709'210'096'789'000) << "2024-02-29T12:34:56.789Z";
    QTest::newRow("new year 2000") << qint64(946'684'800'000'000) << "2000-01-01T00:00:00.000Z";
    QTest::newRow("past 32-bit seconds")
        << qint64(2'147'483'648'000'000) << "2038-01-19T03:14:08.000Z";
}

void TestFileLog::stamps()
{
    QFETCH(qint64, us);
    QFETCH(QString, stamp);
    QCOMPARE(QString::fromStdString(utcStamp(us)), stamp);
    QCOMPARE(utcStamp(us).size(), kUtcStampLength);
}

void TestFileLog::stamperAcrossSeconds()
{
    // The remembered second must never leak into the next one.
    UtcStamper stamper;
    for (const std::int64_t us : { kStart + 999'999, kStart + 1'000'000, kStart + 500, kStart - 1,
             kStart + 86'400'000'000 }) {
        std::string text;
        stamper.append(text, us);
        QCOMPARE(text, utcStamp(us));
    }
    QCOMPARE(QString::fromStdString(compactUtcStamp(kStart + 999'999)), "20261217T085100Z");
}

void TestFileLog::linesAndBlocksWithTheirTimes()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("new/logs"); // made on the way
    QString udp, serial;
    {
        FileLog log;
        QVERIFY(log.start(folder, kStart));
        QVERIFY(log.running());
        udp = log.path(FileLog::Stream::Datagrams);
        serial = log.path(FileLog::Stream::Serial);
        QCOMPARE(udp, folder + "/zuvezuz-20261217T085100Z-udp.log");
        QCOMPARE(serial, folder + "/zuvezuz-20261217T085100Z-serial.log");
        log.append(FileLog::Stream::Datagrams, kStart + 1'234, "FromIP:127.0.0.1  :Port:1");
        log.append(FileLog::Stream::Serial, kStart + 2'000'000, "0001  56 45 \xe2\x90\x8d");
        log.append(FileLog::Stream::Datagrams, kStart + 61'000'000, "\xc3\xa9");
        log.append(FileLog::Stream::Serial, kStart + 3'000'000, "a\r\nb");
        // Pending text reaches the disk by itself, before the log ends.
        QTRY_VERIFY(contents(udp).count('\n') == 2);
    }
    QCOMPARE(contents(udp),
        "2026-12-17T08:51:00.001Z FromIP:127.0.0.1  :Port:1\n"
        "2026-12-17T08:52:01.000Z \xc3\xa9\n");
    QCOMPARE(contents(serial),
        "2026-12-17T08:51:02.000Z 0001  56 45 \xe2\x90\x8d\n"
        "2026-12-17T08:51:03.000Z a\r\nb\n");
}

void TestFileLog::takenNamesAreSkippedInPairs()
{
    QTemporaryDir dir;
    // An earlier run of the same second left only its serial file.
    QFile taken(dir.filePath("zuvezuz-20261217T085100Z-serial.log"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("earlier\n");
    taken.close();

    FileLog log;
    QVERIFY(log.start(dir.path(), kStart));
    QCOMPARE(
        log.path(FileLog::Stream::Datagrams), dir.filePath("zuvezuz-20261217T085100Z-2-udp.log"));
    QCOMPARE(
        log.path(FileLog::Stream::Serial), dir.filePath("zuvezuz-20261217T085100Z-2-serial.log"));
    QVERIFY(!QFile::exists(dir.filePath("zuvezuz-20261217T085100Z-udp.log")));
    QCOMPARE(contents(taken.fileName()), "earlier\n");
}

void TestFileLog::unwritableFolder_data()
{
    QTest::addColumn<QString>("below"); // under the temporary folder, or absolute
    QTest::addColumn<QString>("reason");
#ifdef _WIN32
    // The system's own words for the codes Windows gives: ERROR_DIRECTORY,
    // ERROR_PATH_NOT_FOUND and ERROR_INVALID_NAME.
    QTest::newRow("a file where the folder should be") << "file" << systemText(267);
    QTest::newRow("below a file") << "file/logs" << systemText(3);
    QTest::newRow("a name Windows refuses") << "a|b" << systemText(123);
#else
    // Root may write anywhere on a disk, but not below a file or into /proc.
    QTest::newRow("a file where the folder should be") << "file" << qt_error_string(ENOTDIR);
    QTest::newRow("below a file") << "file/logs" << qt_error_string(ENOTDIR);
    QTest::newRow("proc") << "/proc/zuvezuz-logs" << QString();
    QTest::newRow("proc itself") << "/proc/self" << QString();
#endif
}

void TestFileLog::unwritableFolder()
{
    QFETCH(QString, below);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = below.startsWith('/') ? below : dir.filePath(below);

    FileLog log;
    QSignalSpy failed(&log, &FileLog::failed);
    QVERIFY(!log.start(folder, kStart));
    QCOMPARE(failed.size(), 1);
    const QString problem = failed.front().front().toString();
    QCOMPARE(problem, log.problem());
    QVERIFY2(problem.contains(QDir::toNativeSeparators(folder)), qPrintable(problem));
    QVERIFY2(problem.contains(reason) && problem.endsWith(')'), qPrintable(problem));
    QVERIFY(!log.running());
    log.append(FileLog::Stream::Datagrams, kStart, "nothing happens");
    QCOMPARE(failed.size(), 1);
}

void TestFileLog::fullDiskStopsTheLogOnce()
{
    QTemporaryDir dir;
    QString why;
    if (!test::mountTinyDisk(dir.path(), 16 * 1024, why))
        QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&dir] { test::unmountTinyDisk(dir.path()); });

    FileLog log;
    QSignalSpy failed(&log, &FileLog::failed);
    QVERIFY(log.start(dir.path(), kStart));
    const std::string line(100, 'x');
    for (int i = 0; i < 1000; ++i)
        log.append(FileLog::Stream::Datagrams, kStart + i, line);
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!log.running());
    const QString problem = failed.front().front().toString();
    QVERIFY2(problem.contains(log.path(FileLog::Stream::Datagrams))
            && problem.contains(qt_error_string(ENOSPC)),
        qPrintable(problem));
    // Later lines are not taken, and the failure is not said again.
    for (int i = 0; i < 1000; ++i)
        log.append(FileLog::Stream::Serial, kStart + i, line);
    QTest::qWait(5 * int(LogWriter::kGatherTime.count()));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(contents(log.path(FileLog::Stream::Serial)), QByteArray());
}

QTEST_GUILESS_MAIN(TestFileLog)
#include "test_file_log.moc"
