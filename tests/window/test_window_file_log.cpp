// The file log beside the real window: status datagrams from a loopback
// peer land in the file as the window's own log lines with their receive
// time in front, survive "Clear", and a folder that cannot be written or a
// full disk is said once in the status bar while the window goes on.
#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "Unit1.h"
#include "memo.h"
#include "scripted_dialogs.h"
#include "tiny_disk.h"

using namespace zuvezuz;

namespace {

// What a board may send: a full status, one with a NUL inside, one that
// tries to start a line of its own, Latin-1 bytes, and one too long to decode.
QList<QByteArray> datagrams()
{
    QByteArray full(80, '\0');
    for (int i = 0; i < 80; ++i)
        full[i] = char(0x41 + i % 26);
    return { full, QByteArray("AB\0CD", 5), QByteArray("line\r\n2024-01-01T00:00:00.000Z forged"),
        QByteArray("\xe9\xff\x85"), QByteArray(100, 'L') };
}

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("(not readable)") };
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QRegularExpression kStamped(
    QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (.*)$)"));

} // namespace

class TestWindowFileLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fileHoldsTheWindowsLinesWithTheirTimes();
    void unwritableFolderIsSaidOnce_data();
    void unwritableFolderIsSaidOnce();
    void fullDiskIsSaidOnce();

private:
    // Sends `payloads` to the window and waits until Memo3 has `expected` lines.
    void send(const QList<QByteArray>& payloads, int expected);

    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    QUdpSocket board;
};

void TestWindowFileLog::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    form = std::make_unique<TForm1>(*dialogs);
    QVERIFY2(form->boardLink().holdsPort(), "UDP port 5002 is taken: run in a network namespace");
    QVERIFY(board.bind(QHostAddress::LocalHost, 0));
}

void TestWindowFileLog::cleanup()
{
    board.close();
    form.reset();
    dialogs.reset();
}

void TestWindowFileLog::send(const QList<QByteArray>& payloads, int expected)
{
    for (const QByteArray& payload : payloads)
        board.writeDatagram(payload, QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), expected);
}

void TestWindowFileLog::fileHoldsTheWindowsLinesWithTheirTimes()
{
    QTemporaryDir dir;
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    form->setLogDirectory(dir.path());
    QVERIFY(form->fileLog() && form->fileLog()->running());
    const QString path = form->fileLog()->path(FileLog::Stream::Datagrams);
    QCOMPARE(QFileInfo(path).dir().path(), dir.path());

    const QList<QByteArray> payloads = datagrams();
    send(payloads, int(payloads.size()));
    QStringList shown = form->Memo3->lines();
    // "Clear" empties the window's log, not the file.
    form->Button3Click(form->Button3);
    QCOMPARE(form->Memo3->lineCount(), 0);
    send(payloads.mid(0, 2), 2);
    shown += form->Memo3->lines();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    QTRY_COMPARE(fileLines(path).size(), shown.size());
    const QStringList lines = fileLines(path);
    QDateTime previous = before;
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = kStamped.match(lines[i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(match.captured(2), shown[i]);
        const QDateTime at = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        QVERIFY2(at.timeSpec() == Qt::UTC && at >= previous && at <= after, qPrintable(lines[i]));
        previous = at;
    }
    // The serial file is there from the start, empty until a dump arrives.
    QCOMPARE(QFileInfo(form->fileLog()->path(FileLog::Stream::Serial)).size(), 0);
}

void TestWindowFileLog::unwritableFolderIsSaidOnce_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a file where the folder should be") << QStringLiteral("file");
#ifdef _WIN32
    QTest::newRow("a name Windows refuses") << QStringLiteral("a|b");
#else
    QTest::newRow("proc") << QStringLiteral("/proc/zuvezuz-logs");
#endif
}

void TestWindowFileLog::unwritableFolderIsSaidOnce()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (!folder.startsWith('/'))
        folder = dir.filePath(folder);

    form->setLogDirectory(folder);
    QVERIFY(!form->fileLog()->running());
    QSignalSpy failed(form->fileLog(), &FileLog::failed);
    const QString said = form->statusReport().text();
    QVERIFY2(said.startsWith("File log stopped") && said.contains(QDir::toNativeSeparators(folder)),
        qPrintable(said));
    QCOMPARE(form->StatusBar1->findChildren<QLabel*>().constFirst()->text(), said);

    // The window shows every datagram as without a file log.
    const QList<QByteArray> payloads = datagrams();
    send(payloads, int(payloads.size()));
    QCOMPARE(form->Label1->caption(), "233"); // 0xE9 of the last datagram decoded
    QCOMPARE(failed.size(), 0);
    QCOMPARE(form->statusReport().text(), said);
    QVERIFY(dialogs->shown.empty());
}

void TestWindowFileLog::fullDiskIsSaidOnce()
{
    QTemporaryDir dir;
    QString why;
    if (!test::mountTinyDisk(dir.path(), 16 * 1024, why))
        QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&dir] { test::unmountTinyDisk(dir.path()); });
    form->setLogDirectory(dir.path());
    QVERIFY(form->fileLog()->running());
    QSignalSpy failed(form->fileLog(), &FileLog::failed);

    // About 120 bytes a line: 16 KiB is full after some 140 of them.
    const QList<QByteArray> burst(50, datagrams().constFirst());
    int expected = 0;
    for (int round = 0; round < 8; ++round) {
        expected += int(burst.size());
        send(burst, expected);
        QTest::qWait(20);
    }
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!form->fileLog()->running());
    const QString said = form->statusReport().text();
    QVERIFY2(said.contains(form->fileLog()->path(FileLog::Stream::Datagrams))
            && said.contains(qt_error_string(ENOSPC)),
        qPrintable(said));
    // The window goes on, and the failure is not said again.
    expected += int(burst.size());
    send(burst, expected);
    QTest::qWait(50);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(form->Memo3->lineCount(), expected);
    QVERIFY(dialogs->shown.empty());
}

QTEST_MAIN(TestWindowFileLog)
#include "test_window_file_log.moc"
