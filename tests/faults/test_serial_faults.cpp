// The real window's serial side under faults, with pseudo-terminal pairs as
// the cable: SET EEPROM pressed again and again while the board streams, the
// board vanishing mid-stream (also from a line faster than the window, after
// presses whose pauses let the line run ahead) and coming back under the same
// port name, and the window closed at random moments of all of this, over
// and over.
#include <QtTest>

#include "RecThrd.h"
#include "Unit1.h"
#include "board_stream.h"
#include "cpu_time.h"
#include "dump_queue_ceiling.h"
#include "pty_pair.h"
#include "receive_block.h"
#include "scripted_dialogs.h"
#include "udp_flood.h"

#include <atomic>
#include <memory>
#include <random>
#include <thread>

using zuvezuz::ScriptedDialogs;

namespace {

const QByteArray kDefaultFrame = QByteArray::fromHex("01330AD004140AD004141F402020202020");
// More than a pseudo-terminal holds between its writer and its reader.
constexpr int kDriverQueueBytes = 256 * 1024;

// The dump a fresh monitor shows for these bytes, as Memo1 holds it. The
// formatter's own tests pin its text down; here it only stands for "every
// byte, in order".
QString dumpOf(const QByteArray& stream)
{
    zuvezuz::ReceiveBlockProcessor processor;
    zuvezuz::BlockDisplay display;
    processor.process(
        { reinterpret_cast<const std::uint8_t*>(stream.constData()), std::size_t(stream.size()) },
        display);
    return QString::fromLatin1(display.dumpText.data(), qsizetype(display.dumpText.size()));
}

// Sets a field's text without its own validation running.
void holdText(QLineEdit* field, const QString& text)
{
    const QSignalBlocker quiet(field);
    field->setText(text);
}

QStringList unexpectedBoxes(const ScriptedDialogs& dialogs, const QStringList& allowed)
{
    QStringList out;
    for (const QString& text : dialogs.messages())
        if (!allowed.contains(text) && !text.startsWith(QLatin1String("<CE-")))
            out << text;
    return out;
}

} // namespace

class TestSerialFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pressedAgainAndAgainWhileStreaming();
    void peerVanishesMidStreamAndComesBack_data();
    void peerVanishesMidStreamAndComesBack();
    void closedAtRandomMoments();

private:
    // Points COM1 at this cable, as a replugged adapter comes back under
    // the same device name.
    void plug(const PtyPair& line);
    std::uint32_t nextSeed() { return random_(); }

    QTemporaryDir dir_;
    QString portLink_;
    std::mt19937 random_;
};

void TestSerialFaults::initTestCase()
{
    QVERIFY(dir_.isValid());
    portLink_ = dir_.filePath(QStringLiteral("com1"));
    qputenv("ZUVEZUZ_COM1", QFile::encodeName(portLink_));
    const std::uint32_t seed = std::uint32_t(QRandomGenerator::global()->generate());
    qInfo("seed %u", seed);
    random_.seed(seed);
}

void TestSerialFaults::plug(const PtyPair& line)
{
    QFile::remove(portLink_);
    QVERIFY(QFile::link(QFile::decodeName(line.slavePath()), portLink_));
}

void TestSerialFaults::pressedAgainAndAgainWhileStreaming()
{
    PtyPair line;
    QVERIFY(line.ok());
    plug(line);
    ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    const QString initialText = form.Memo1->text();

    form.bSET_EEPROM->click();
    QCOMPARE(dialogs.messages(), QStringList { "COM1 Init OK" });
    QCOMPARE(line.read(17), kDefaultFrame);

    constexpr int kPresses = 4;
    BoardStream board(line, nextSeed());
    board.start();
    for (int press = 0; press < kPresses; ++press) {
        QTest::qWait(int(random_() % 150));
        form.bSET_EEPROM->click();
        QCOMPARE(form.Label10->caption(), QString("Data send."));
    }
    board.stop();
    // The last words, written while the window's loop runs to show them.
    const QByteArray tail("\r\nBoard VERSION 2.1 ready\r\n");
    std::atomic<int> tailWritten { -1 };
    std::thread lastWords([&] { tailWritten = line.write(tail, 30000) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(tailWritten >= 0, 40000);
    lastWords.join();
    QCOMPARE(tailWritten.load(), 1);

    // Every byte the board wrote is in the dump, in order, none twice.
    const QString expected = initialText + dumpOf(board.written() + tail);
    QTRY_VERIFY_WITH_TIMEOUT(form.Memo1->text().size() >= expected.size(), 30000);
    QCOMPARE(form.Memo1->text(), expected);
    QTRY_COMPARE(form.Label10->caption(), QString("EEPROM LOADED!"));
    // Every press put its frame on the line, whole and in turn.
    QCOMPARE(line.read(17 * kPresses + 1, 1000), kDefaultFrame.repeated(kPresses));
    QCOMPARE(dialogs.messages(), QStringList { "COM1 Init OK" });
    qInfo("%lld bytes streamed during %d presses", qlonglong(board.writtenCount()), kPresses);
}

void TestSerialFaults::peerVanishesMidStreamAndComesBack_data()
{
    QTest::addColumn<bool>("lineSpeed");
    QTest::addColumn<int>("presses");
    QTest::newRow("board paced") << false << 0;
    // Each press stops the window for a second while the line runs on: only
    // what the window shows in a moment may wait for it, so the pulled cable
    // is shown soon after and the window is idle then.
    QTest::newRow("as fast as the line takes, pressed twice") << true << 2;
}

void TestSerialFaults::peerVanishesMidStreamAndComesBack()
{
    QFETCH(bool, lineSpeed);
    QFETCH(int, presses);
    auto line = std::make_unique<PtyPair>();
    QVERIFY(line->ok());
    plug(*line);
    ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    form.show();

    form.bSET_EEPROM->click();
    QCOMPARE(line->read(17), kDefaultFrame);
    // What Memo1 held when the current monitor started, and every byte the
    // board has sent it since: its dump goes on from there.
    QString monitorStart = form.Memo1->text();
    QByteArray monitorBytes;

    for (int round = 0; round < 3; ++round) {
        BoardStream board(*line, nextSeed(),
            lineSpeed ? std::chrono::microseconds(0) : std::chrono::milliseconds(1));
        board.start();
        QTRY_VERIFY(board.writtenCount() > 100);
        for (int press = 0; press < presses; ++press)
            form.bSET_EEPROM->click();
        QTest::qWait(int(random_() % 200));
        // The board goes away in the middle of its talk.
        board.stop();
        line.reset();
        QElapsedTimer sincePull;
        sincePull.start();
        const qsizetype shownAtPull = form.Memo1->textLength() - monitorStart.size();
        // The window says so in one line of its own, after all it showed.
        const QString lostLine
            = QStringLiteral("COM1 (%1) lost: Input/output error\r\n").arg(portLink_);
        // (Asked without building Memo1's whole text over and over.)
        QTRY_VERIFY(!ReceiveThrd);
        QVERIFY(form.Memo1->text().endsWith(lostLine));
        qInfo("round %d: %lld bytes streamed, lost line shown %lld ms after the pull", round,
            qlonglong(board.writtenCount()), qlonglong(sincePull.elapsed()));
        QVERIFY(form.RadioGroup1->isEnabled());

        // What reached the window is the start of what was sent, unharmed.
        QString shown = form.Memo1->text().mid(monitorStart.size());
        shown.chop(lostLine.size());
        if (shown.endsWith(QLatin1String("\r\n")))
            shown.chop(2);
        const QString sentDump = dumpOf(monitorBytes + board.written());
        QVERIFY(shown.size() > dumpOf(monitorBytes).size());
        QVERIFY2(sentDump.startsWith(shown), qPrintable(shown.right(200)));
        // What the window had not shown at the pull: never more than may
        // wait for it, and what the driver held.
        const qsizetype behind = sentDump.size() - shownAtPull;
        const qsizetype mayWait = zuvezuz::DumpQueueCeiling::kMostCharacters
            + dumpOf(QByteArray(kDriverQueueBytes, 'x')).size();
        QVERIFY2(behind <= mayWait,
            qPrintable(QStringLiteral("%1 characters behind at the pull").arg(behind)));
        const double cpu = cpuSecondsOverOneSecond();
        QVERIFY2(cpu < 0.3, qPrintable(QString("busy after the peer vanished: %1 s").arg(cpu)));

        // It comes back under the same name: the next press opens it afresh.
        line = std::make_unique<PtyPair>();
        QVERIFY(line->ok());
        plug(*line);
        form.bSET_EEPROM->click();
        QCOMPARE(dialogs.messages().last(), QString("COM1 Init OK"));
        QCOMPARE(line->read(17), kDefaultFrame);

        // The fresh monitor shows the board's first words in full.
        monitorStart = form.Memo1->text();
        monitorBytes = "\r\nBoard VERSION 2.1 ready\r\n";
        QVERIFY(line->write(monitorBytes));
        QTRY_COMPARE(form.Memo1->text(), monitorStart + dumpOf(monitorBytes));
        QTRY_COMPARE(form.Label10->caption(), QString("EEPROM LOADED!"));
    }
    QVERIFY2(unexpectedBoxes(dialogs, { "COM1 Init OK" }).isEmpty(),
        qPrintable(dialogs.messages().join(" | ")));
}

void TestSerialFaults::closedAtRandomMoments()
{
    enum Moment {
        AfterThePress,
        WhileStreaming,
        InTheInitOkBox,
        InTheFieldFailureBoxWhileStreaming,
        AfterThePeerVanished,
        WhileStreamingDuringAUdpFlood,
        MomentCount
    };
    constexpr int kRounds = 18;
    for (int round = 0; round < kRounds; ++round) {
        const auto moment = Moment(round < MomentCount ? round : random_() % MomentCount);
        const int delayMs = int(random_() % 120);
        qInfo("round %d: moment %d after %d ms", round, int(moment), delayMs);

        auto line = std::make_unique<PtyPair>();
        QVERIFY(line->ok());
        plug(*line);
        ScriptedDialogs dialogs;
        auto form = std::make_unique<TForm1>(dialogs);
        form->show();

        bool closedInABox = false;
        const QString boxToCloseIn = moment == InTheInitOkBox ? QStringLiteral("COM1 Init OK")
            : moment == InTheFieldFailureBoxWhileStreaming
            ? QStringLiteral("You must specify a value!")
            : QString();
        dialogs.whileOpen = [&](const ScriptedDialogs::Box& box) {
            if (box.text != boxToCloseIn)
                return;
            QTest::qWait(delayMs); // the box's own loop runs meanwhile
            closedInABox = form->close();
        };

        BoardStream board(*line, nextSeed());
        std::unique_ptr<UdpFlood> flood;
        if (moment == WhileStreamingDuringAUdpFlood) {
            flood = std::make_unique<UdpFlood>(8, nextSeed());
            flood->start(1 << 30);
        }
        form->bSET_EEPROM->click();
        if (moment != AfterThePress && moment != InTheInitOkBox) {
            board.start();
            QTest::qWait(delayMs);
        }
        if (moment == InTheFieldFailureBoxWhileStreaming) {
            holdText(form->edit_MAC_3, QStringLiteral("x"));
            form->bSET_EEPROM->click();
        }
        if (moment == AfterThePeerVanished) {
            board.stop();
            line.reset();
            QTest::qWait(delayMs);
        }

        if (boxToCloseIn.isEmpty()) {
            QVERIFY(form->close());
            QVERIFY(!ReceiveThrd || !ReceiveThrd->isRunning());
            // Nothing reaches the window once it is closed.
            const QString shown = form->Memo1->text();
            QTest::qWait(30);
            QCOMPARE(form->Memo1->text(), shown);
        } else {
            QVERIFY(closedInABox);
        }
        if (flood)
            flood->stop();
        board.stop();
        // The rest of the close: the window goes, the monitor (if any) with it.
        form.reset();
        QVERIFY(!ReceiveThrd);
    }
}

QTEST_MAIN(TestSerialFaults)
#include "test_serial_faults.moc"
