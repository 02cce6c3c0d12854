// The logs' store file on Windows: a file in the user's local application
// data that no other program can open and that the system deletes with its
// last handle, whether the program closes it, ends, or is ended from outside
// (TerminateProcess, as the task manager does). The child program is this
// test run with --hold-store.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "memo_text.h"
#include "store_file.h"

#include <cstdio>

using namespace zuvezuz;

namespace {

QStringList storeFiles()
{
    return QDir(MemoStoreFile::folder())
        .entryList({ QStringLiteral("zuvezuz-log-*.tmp") }, QDir::Files | QDir::Hidden | QDir::System);
}

QString manyLines(int lines)
{
    QString out;
    for (int i = 0; i < lines; ++i)
        out += QStringLiteral("%1 0x41\r\n").arg(i);
    return out;
}

// The child: a store with text on disk, "ready" once it is there, then it
// waits for its end.
int holdStore()
{
    MemoText store;
    store.append(manyLines(50000));
    std::puts(store.fileBytes() > 0 ? "ready" : "no file");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

} // namespace

class TestStoreFileWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inTheLocalApplicationDataAndPrivate();
    void goneAfterAClose();
    void goneAfterTheProgramIsEndedFromOutside();
};

void TestStoreFileWindows::inTheLocalApplicationDataAndPrivate()
{
    const QString folder = QDir::fromNativeSeparators(MemoStoreFile::folder());
    QVERIFY2(folder.contains(QStringLiteral("/AppData/Local/zuvezuz"), Qt::CaseInsensitive),
        qPrintable(folder));
    MemoText store;
    store.append(manyLines(50000));
    QVERIFY(store.fileBytes() > 0);
    const QStringList files = storeFiles();
    QCOMPARE(files.size(), 1);
    QFile other(QDir(MemoStoreFile::folder()).filePath(files.front()));
    QVERIFY2(!other.open(QIODevice::ReadOnly), "another opener got the store file");
}

void TestStoreFileWindows::goneAfterAClose()
{
    {
        MemoText store;
        store.append(manyLines(50000));
        QVERIFY(store.fileBytes() > 0);
        QCOMPARE(storeFiles().size(), 1);
    }
    QCOMPARE(storeFiles(), QStringList());
}

void TestStoreFileWindows::goneAfterTheProgramIsEndedFromOutside()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hold-store") });
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    QCOMPARE(storeFiles().size(), 1);
    child.kill(); // TerminateProcess: no code of the child runs any more
    QVERIFY(child.waitForFinished(5000));
    QTRY_COMPARE(storeFiles(), QStringList());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--hold-store")))
        return holdStore();
    TestStoreFileWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_store_file_windows.moc"
