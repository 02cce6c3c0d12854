// The serial dump in the file log: the board's answer on a pseudo-terminal
// reaches Memo1 as before, and the file holds the same dump text, block by
// block, each with its receive time in front.
#include <QtTest>

#include <QDateTime>
#include <QTemporaryDir>

#include "RecThrd.h"
#include "Unit1.h"
#include "memo.h"
#include "pty_pair.h"
#include "scripted_dialogs.h"

using namespace zuvezuz;

namespace {

struct Entry {
    QDateTime at;
    QString text;
};

// Entries start with a time; a dump block may go on over further lines.
QList<Entry> readEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression stamped(
        QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (.*)$)"));
    QList<Entry> entries;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = stamped.match(line);
        if (match.hasMatch())
            entries.append(
                { QDateTime::fromString(match.captured(1), Qt::ISODateWithMs), match.captured(2) });
        else if (!entries.isEmpty())
            entries.last().text += u'\n' + line;
        else
            entries.append({ {}, line }); // no time: fails the comparison below
    }
    return entries;
}

} // namespace

class TestSerialFileLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dumpBlocksWithTheirTimes();
};

void TestSerialFileLog::dumpBlocksWithTheirTimes()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    qputenv("ZUVEZUZ_COM1", pty.slavePath());
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    auto form = std::make_unique<TForm1>(dialogs);
    form->show();
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    form->setLogDirectory(dir.path());
    const QString path = form->fileLog()->path(FileLog::Stream::Serial);
    const QString designed = form->Memo1->text();

    form->bSET_EEPROM->click();
    QCOMPARE(pty.read(17).size(), 17);
    // Separate writes, each waited for: separate blocks, one crossing a dump line.
    const QList<QByteArray> answers { QByteArray("AB\r\n"), QByteArray("board\0 V1.3\xFF", 12),
        QByteArray(" VERSION") };
    for (const QByteArray& answer : answers) {
        const qsizetype shown = form->Memo1->textLength();
        QVERIFY(pty.write(answer));
        QTRY_VERIFY(form->Memo1->textLength() > shown);
        QTest::qWait(30);
    }
    QTRY_COMPARE(form->Label10->caption(), QString("EEPROM LOADED!"));
    const QString dump = form->Memo1->text().mid(designed.size());
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    form->close();
    form.reset(); // writes what is pending
    QVERIFY(!ReceiveThrd);

    const QList<Entry> entries = readEntries(path);
    QVERIFY2(entries.size() >= answers.size(), qPrintable(QString::number(entries.size())));
    QString joined;
    QDateTime previous = before;
    for (const Entry& entry : entries) {
        QVERIFY2(entry.at.isValid() && entry.at >= previous && entry.at <= after,
            qPrintable(entry.text));
        previous = entry.at;
        joined += entry.text;
    }
    QCOMPARE(joined, QString(dump).replace("\r\n", "\n"));
}

QTEST_MAIN(TestSerialFileLog)
#include "test_serial_file_log.moc"
