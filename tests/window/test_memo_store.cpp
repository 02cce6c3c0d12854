// The logs' store on disk: text read back equal across the memory/disk
// boundary, the text interface and Save As over both parts, Clear, a folder
// that cannot be written and a full disk, and files that never outlive the
// program.
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "joined_text.h"
#include "memo.h"
#include "memo_save.h"
#include "memo_text.h"
#include "scripted_dialogs.h"
#include "tiny_disk.h"

#include <csignal>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuvezuz;

namespace {

// Files in a folder, by name (an unlinked file has none).
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Descriptors of this process (or another) open on unlinked files in `folder`.
int unlinkedFilesOpenIn(const QString& folder, pid_t pid = 0)
{
    const QString fds
        = pid ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd");
    int count = 0;
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files)) {
        char target[4096];
        const ssize_t n
            = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
        const QString shown = n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
        if (shown.startsWith(folder) && shown.endsWith(QLatin1String("(deleted)")))
            ++count;
    }
    return count;
}

// The test's own cache folder, so the real user's is never touched.
class CacheFolder {
public:
    CacheFolder()
    {
        m_old = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_dir.path().toLocal8Bit());
    }
    ~CacheFolder() { qputenv("XDG_CACHE_HOME", m_old); }
    [[nodiscard]] QString store() const { return m_dir.filePath(QStringLiteral("zuvezuz")); }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// Enough lines of `pattern` for several blocks to go to the file.
QString manyLines(const QString& pattern, int lines)
{
    QString out;
    for (int i = 0; i < lines; ++i)
        out += pattern.arg(i);
    return out;
}

} // namespace

class TestMemoStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsBackAcrossTheDiskBoundary_data();
    void readsBackAcrossTheDiskBoundary();
    void editsInTheDiskPart();
    void rowsSettleAfterAWidthChange();
    void clearStartsAfresh();
    void unwritableFolderKeepsTheTextInMemory();
    void fullDiskDropsTheOldestBeyondTheCeiling();
    void filesAreGoneHoweverTheProgramEnds();
    void largeSaveLeavesTheWindowRunning();
    void largeSaveCanBeCancelled();
};

void TestMemoStore::readsBackAcrossTheDiskBoundary_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("lines");
    QTest::newRow("datagram lines") << QStringLiteral(
        "FromIP:127.0.0.1  :Port:8000  :Bytes:80  :\u2400\u2401\u2402\u00ff\u00e9 #%1\r\n")
                                    << 20000;
    QTest::newRow("breaks cut every way") << QStringLiteral("a%1\rb\nc\r\n\r\n") << 30000;
    QTest::newRow("long lines") << QString(QStringLiteral("%1 ") + QString(70000, u'x') + u'\n')
                                << 8;
    QTest::newRow("Latin-1 and raw controls") << [] {
        QString all;
        for (int c = 0; c < 256; ++c)
            if (c != '\r' && c != '\n')
                all += QChar(char16_t(c));
        return all + QStringLiteral("%1\r\n");
    }() << 3000;
    QTest::newRow("wider than Latin-1") << QStringLiteral("\u20ac %1 \u2420 \u4e2d\r\n") << 30000;
}

void TestMemoStore::readsBackAcrossTheDiskBoundary()
{
    QFETCH(QString, pattern);
    QFETCH(int, lines);
    const CacheFolder cache;
    const QString text = manyLines(pattern, lines);
    const QString expected = joined(text);

    Memo memo;
    // In pieces of odd sizes, so breaks and blocks fall anywhere.
    for (qsizetype at = 0; at < text.size(); at += 7919)
        memo.appendText(text.mid(at, 7919));
    const MemoText& store = memo.store();
    QVERIFY2(store.fileBytes() > 0, "nothing went to the file");
    QCOMPARE(memo.text(), expected);
    const QStringList expectedLines = expected.split(QLatin1String("\r\n"));
    QCOMPARE(store.lineCount(), expectedLines.size());
    for (qsizetype i = 0; i < expectedLines.size(); i += 97)
        QCOMPARE(store.line(i), expectedLines[i]);

    // The text interface reads ranges across blocks, from the file and from memory.
    QAccessibleTextInterface* ia = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    const QString plain = QString(expected).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(ia->characterCount(), plain.size());
    for (const int from : { 0, 1, int(plain.size() / 3), int(plain.size()) - 200000 }) {
        const int start = std::max(0, from);
        QCOMPARE(ia->text(start, start + 150000), plain.mid(start, 150000));
    }
    int start = -1;
    int end = -1;
    const int middle = int(plain.size() / 2);
    const QString line = ia->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(line, plain.mid(start, end - start));
    QVERIFY(start <= middle && middle < end);

    // Save As writes exactly the text.
    QTemporaryDir folder;
    QString error;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    QVERIFY2(saveMemoText(store, path, error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected.toUtf8());
    // The store's file has no name in the folder.
    QVERIFY(filesIn(cache.store()).isEmpty());
}

// An edit far back in the file: the blocks it touches are written again.
void TestMemoStore::editsInTheDiskPart()
{
    const CacheFolder cache;
    MemoText store;
    QStringList model;
    for (int i = 0; i < 60000; ++i) {
        model << QStringLiteral("line %1 \u2401").arg(i);
        store.append(model.back() + QStringLiteral("\r\n"));
    }
    model << QString();
    QVERIFY(store.fileBytes() > 0);
    const std::int64_t before = store.fileBytes();

    store.insert({ 10, 3 }, u"[one\r\ntwo]");
    model[10].insert(3, QStringLiteral("[one"));
    model.insert(11, QStringLiteral("two]") + model[10].mid(7));
    model[10].truncate(7);
    // A removal across many blocks reads only the two at its ends.
    store.remove({ 100, 2 }, { 50000, 4 });
    model[100] = model[100].left(2) + model[50000].mid(4);
    model.erase(model.begin() + 101, model.begin() + 50001);
    QCOMPARE(store.lineCount(), model.size());
    QCOMPARE(store.text(u"\n"), model.join(u'\n'));
    QVERIFY(store.fileBytes() > before);
    QCOMPARE(store.characterCount(), model.join(u'\n').size());
}

// After a width change the blocks in the file count as estimates, then
// settle one slice at a time to the rows a fresh count gives.
void TestMemoStore::rowsSettleAfterAWidthChange()
{
    const CacheFolder cache;
    MemoText store;
    store.setColumns(200);
    qsizetype narrowRows = 1;
    for (int i = 0; i < 50000; ++i) {
        const QString line = QStringLiteral("%1 %2").arg(i).arg(QString(i % 60, u'w'));
        store.append(line + QStringLiteral("\r\n"));
        narrowRows += Memo::rowsOf(line, 20);
    }
    QCOMPARE(store.rowCount(), 50001);
    store.setColumns(20);
    QVERIFY(!store.rowsSettled());
    // A look at a place counts the block there exactly.
    const auto [line, row] = store.lineAtRow(store.firstRowOf(1234));
    QCOMPARE(line, 1234);
    QCOMPARE(row, 0);
    int slices = 0;
    while (!store.rowsSettled() && slices < 100000) {
        store.settleRows(std::chrono::microseconds(200));
        ++slices;
    }
    QVERIFY(store.rowsSettled());
    QVERIFY(slices > 1);
    QCOMPARE(store.rowCount(), narrowRows);
    for (int i = 0; i < 50000; i += 4999) {
        const qsizetype first = store.firstRowOf(i);
        QCOMPARE(store.lineAtRow(first), std::make_pair(qsizetype(i), 0));
    }
}

void TestMemoStore::clearStartsAfresh()
{
    const CacheFolder cache;
    Memo memo;
    memo.appendText(manyLines(QStringLiteral("%1 0x41 0x42 0x43\r\n"), 40000));
    QVERIFY(memo.store().fileBytes() > 0);
    QCOMPARE(unlinkedFilesOpenIn(cache.store()), 1);
    memo.clear();
    QCOMPARE(memo.text(), QString());
    QCOMPARE(memo.store().fileBytes(), 0);
    QCOMPARE(unlinkedFilesOpenIn(cache.store()), 0);
    memo.appendLine(QStringLiteral("after"));
    QCOMPARE(memo.text(), QStringLiteral("after\r\n"));
}

// A cache folder that cannot be made: said once, with the folder and the
// reason; nothing of the text is lost while it fits under the ceiling.
void TestMemoStore::unwritableFolderKeepsTheTextInMemory()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray old = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", blocker.toLocal8Bit());
    Memo memo;
    QSignalSpy problems(&memo, &Memo::storeProblem);
    const QString text = manyLines(QStringLiteral("%1 status line\r\n"), 40000);
    for (int i = 0; i < 4; ++i)
        memo.appendText(text);
    qputenv("XDG_CACHE_HOME", old);
    QCOMPARE(problems.size(), 1);
    const QString said = problems.front().front().toString();
    QVERIFY2(said.contains(blocker + QStringLiteral("/zuvezuz")), qPrintable(said));
    QVERIFY2(said.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(said));
    QCOMPARE(memo.store().fileBytes(), 0);
    QCOMPARE(memo.text(), joined(text + text + text + text));
}

// A disk that fills up: said once; the text goes on in memory, and beyond
// the ceiling the oldest text in memory gives way to one line saying how
// many lines went. The newest lines and the part on disk stay.
void TestMemoStore::fullDiskDropsTheOldestBeyondTheCeiling()
{
    const CacheFolder cache;
    QVERIFY(QDir().mkpath(cache.store()));
    QString why;
    if (!test::mountTinyDisk(cache.store(), 512 * 1024, why))
        QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&] { test::unmountTinyDisk(cache.store()); });

    Memo memo;
    QSignalSpy problems(&memo, &Memo::storeProblem);
    QSignalSpy replaced(&memo, &Memo::textReplaced);
    memo.setMemoryCeiling(2 << 20);
    constexpr int lines = 400000;
    for (int i = 0; i < lines; ++i) {
        memo.appendLine(QStringLiteral("%1 FromIP:127.0.0.1 :Port:8000 :Bytes:80").arg(i));
        if (i == lines - 1000) {
            // A selection near the end: it must stay on its text as older lines go.
            const qsizetype line = memo.store().lineCount() - 2;
            memo.selectRange({ line, 0 }, { line, 6 });
            QCOMPARE(memo.selectedText(), QString::number(i).leftJustified(6).left(6));
        }
    }
    QCOMPARE(memo.selectedText(), QString::number(lines - 1000).leftJustified(6).left(6));
    QCOMPARE(problems.size(), 1);
    const QString said = problems.front().front().toString();
    QVERIFY2(said.contains(cache.store()), qPrintable(said));
    QVERIFY2(said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(said));
    QVERIFY(replaced.size() > 0);

    const MemoText& store = memo.store();
    QVERIFY(store.fileBytes() > 0 && store.fileBytes() <= 512 * 1024);
    // The ceiling, the cache of blocks read back and the index; not the 18 MB of text.
    QVERIFY(store.storedBytes() < (8u << 20));
    // The lines from the disk, then one notice, then the newest lines.
    const QStringList all = memo.lines();
    QCOMPARE(all.front(), QStringLiteral("0 FromIP:127.0.0.1 :Port:8000 :Bytes:80"));
    QCOMPARE(all.back(), QStringLiteral("%1 FromIP:127.0.0.1 :Port:8000 :Bytes:80").arg(lines - 1));
    const qsizetype notice = std::find_if(all.begin(), all.end(), [](const QString& l) {
        return l.contains(QLatin1String("older lines dropped"));
    }) - all.begin();
    QVERIFY(notice > 0 && notice < all.size());
    QCOMPARE(all.filter(QStringLiteral("older lines dropped")).size(), 1);
    const qsizetype droppedCount
        = QLocale::system().toLongLong(all[notice].section(u' ', 0, 0).mid(1));
    QCOMPARE(all[notice - 1].section(u' ', 0, 0).toLongLong() + droppedCount + 1,
        all[notice + 1].section(u' ', 0, 0).toLongLong());
    QCOMPARE(qsizetype(all.size()) - 1 + droppedCount, qsizetype(lines));
    for (qsizetype i = notice + 1; i + 1 < all.size(); ++i)
        if (all[i].section(u' ', 0, 0).toLongLong() + 1
            != all[i + 1].section(u' ', 0, 0).toLongLong())
            QFAIL(qPrintable(QStringLiteral("a gap after %1").arg(all[i])));
}

// The file is unlinked from the start: no name to leave behind after a
// normal end, SIGTERM or SIGKILL.
void TestMemoStore::filesAreGoneHoweverTheProgramEnds()
{
    const CacheFolder cache;
    {
        MemoText store;
        store.append(manyLines(QStringLiteral("%1 0x41\r\n"), 50000));
        QVERIFY(store.fileBytes() > 0);
        QCOMPARE(unlinkedFilesOpenIn(cache.store()), 1);
        QVERIFY(filesIn(cache.store()).isEmpty());
    }
    QCOMPARE(unlinkedFilesOpenIn(cache.store()), 0);

    for (const int signal : { SIGTERM, SIGKILL }) {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child dies as a program would, not through the test's handlers.
            ::signal(SIGTERM, SIG_DFL);
            MemoText store;
            store.append(manyLines(QStringLiteral("%1 0x41\r\n"), 50000));
            const char ok = store.fileBytes() > 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        QCOMPARE(::read(ready[0], &ok, 1), 1);
        QCOMPARE(ok, 'y');
        QCOMPARE(unlinkedFilesOpenIn(cache.store(), child), 1);
        QVERIFY(filesIn(cache.store()).isEmpty());
        ::kill(child, signal);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(filesIn(cache.store()).isEmpty());
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

namespace {

// A log of several dozen blocks (saved on a thread of its own) and the boxes
// that name its file.
struct LargeLog {
    LargeLog()
    {
        memo.setDialogs(&boxes);
        memo.appendText(manyLines(QStringLiteral("FromIP:127.0.0.1  :Port:8000  :%1\r\n"), 600000));
    }
    CacheFolder cache;
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("large.txt"));
    ScriptedDialogs boxes;
    Memo memo;
};

} // namespace

// While a large log is saved the window goes on: the progress box is up, an
// append lands in the log, and the file holds the text as it was at the start.
void TestMemoStore::largeSaveLeavesTheWindowRunning()
{
    LargeLog log;
    auto& [cache, folder, path, boxes, memo] = log;
    const QString before = memo.text();
    boxes.answerOk(path);

    bool ranDuringSave = false;
    QString modalShown;
    QTimer::singleShot(0, &memo, [&] {
        ranDuringSave = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modalShown = QString::fromLatin1(modal->metaObject()->className());
        memo.appendLine(QStringLiteral("arrived during the save"));
    });
    QVERIFY(memo.saveAs());
    QVERIFY(ranDuringSave);
    QCOMPARE(modalShown, QStringLiteral("QProgressDialog"));
    QVERIFY(memo.text().endsWith(QLatin1String("arrived during the save\r\n")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before.toUtf8());
    QVERIFY(boxes.messages().isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Cancel in the progress box (its button or Esc): no file, no error box, and the next save works.
void TestMemoStore::largeSaveCanBeCancelled()
{
    LargeLog log;
    auto& [cache, folder, path, boxes, memo] = log;
    for (const bool byKey : { false, true }) {
        boxes.answerOk(path);
        QTimer::singleShot(0, &memo, [byKey] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            QVERIFY(progress);
            if (byKey)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                progress->findChild<QPushButton*>()->click();
        });
        QVERIFY(!memo.saveAs());
        QVERIFY(!QFile::exists(path));
        QVERIFY(filesIn(folder.path()).isEmpty());
        QVERIFY(boxes.messages().isEmpty());
    }

    boxes.answerOk(path);
    QVERIFY(memo.saveAs());
    QCOMPARE(QFileInfo(path).size(), memo.text().toUtf8().size());
}

QTEST_MAIN(TestMemoStore)
#include "test_memo_store.moc"
