// SET EEPROM end to end: the real window on the offscreen platform, a
// pseudo-terminal pair as the cable, scripted message boxes.
#include <QtTest>

#include "RecThrd.h"
#include "Unit1.h"
#include "announcer.h"
#include "assistive_tools.h"
#include "cpu_time.h"
#include "pty_pair.h"
#include "scripted_dialogs.h"
#include "serial_port.h"
#include "serial_side.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QRadioButton>

#include <atomic>
#include <thread>

using zuvezuz::ScriptedDialogs;

namespace {

const QByteArray kDefaultFrame = QByteArray::fromHex("01330AD004140AD004141F402020202020");

// Sets a field's text as if it held it already, without its own validation.
void holdText(QLineEdit* field, const QString& text)
{
    const QSignalBlocker quiet(field);
    field->setText(text);
}

} // namespace

// QtTest runs the private slots as tests in this order, with init() before and cleanup() after
// every test and every data row. So each run gets its own pseudo-terminal and window, while
// dialogs_ and the environment carry over. form_ is built on dialogs_ and declared after it, so it
// is destroyed first.
class TestSetEeprom : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void frameOnTheWire_data();
    void frameOnTheWire();
    void secondPressSendsAgainQuietly();
    void openFailureThenRetry();
    void openFailureSaysWhyInTheStatusBar_data();
    void openFailureSaysWhyInTheStatusBar();
    void fieldFailureClosesAndReopensWithAFreshMonitor();
    void fieldFailureShowsTheFailedField_data();
    void fieldFailureShowsTheFailedField();
    void dumpAndAnnouncementInTheWindow();
    void noAnswerGoesAtLaterSerialWork();
    void toolTipsNameTheDevices();
    void closeDuringAStreamNeverHangs();
    void peerVanishes();
    void cablePulledDuringTheWriteAndPluggedBack();
    void boardSimulatorAnswers();

private:
    // click() runs the button's handler before it returns, so a test may check boxes and labels
    // right after it. What the board sends arrives later, by way of the monitor's thread, and
    // needs a QTRY.
    void press() { form_->bSET_EEPROM->click(); }
    std::unique_ptr<PtyPair> pty_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

void TestSetEeprom::init()
{
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    // A press looks the variable up again, so tests that change it after the window is built get
    // the new device.
    qputenv("ZUVEZUZ_COM1", pty_->slavePath());
    // dialogs_ lives as long as the test object, so the boxes of the previous test would otherwise
    // still be in the record.
    dialogs_.shown.clear();
    form_ = std::make_unique<TForm1>(dialogs_);
    form_->show();
}

void TestSetEeprom::cleanup()
{
    if (form_)
        form_->close();
    form_.reset();
    QVERIFY(!ReceiveThrd);
}

void TestSetEeprom::frameOnTheWire_data()
{
    QTest::addColumn<QStringList>("macFields");
    QTest::addColumn<QStringList>("ipFields");
    QTest::addColumn<QString>("portField");
    QTest::addColumn<QByteArray>("frameHex");

    // Empty lists and a null string leave the fields as the window fills them, so this row pins
    // the defaults.
    QTest::newRow("window defaults")
        << QStringList() << QStringList() << QString() << kDefaultFrame.toHex();
    // Minus one is accepted and cut to the field's width: FF for each of the ten address bytes,
    // FFFF for the port.
    QTest::newRow("minus one") << QStringList(6, "-1") << QStringList(4, "-1") << "-1"
                               << QByteArray("ffffffffffffffffffffffff2020202020");
    // Both hex prefixes, leading blanks and a plus sign are read as numbers: $0A gives 0a, 0x1b
    // gives 1b. Port 80 still takes two bytes, 00 50. The replace() takes out the blank in the
    // literal.
    QTest::newRow("port below 256, hex and spaces")
        << QStringList { "$0A", "0x1b", "  2", "+3", "4", "5" }
        << QStringList { "192", "168", "0", "1" } << "80"
        << QByteArray("0a1b02030405c0a80001005020202020 20").replace(" ", "");
}

void TestSetEeprom::frameOnTheWire()
{
    QFETCH(QStringList, macFields);
    QFETCH(QStringList, ipFields);
    QFETCH(QString, portField);
    QFETCH(QByteArray, frameHex);

    const QList<QLineEdit*> macs { form_->edit_MAC_0, form_->edit_MAC_1, form_->edit_MAC_2,
        form_->edit_MAC_3, form_->edit_MAC_4, form_->edit_MAC_5 };
    const QList<QLineEdit*> ips { form_->edit_IP_0, form_->edit_IP_1, form_->edit_IP_2,
        form_->edit_IP_3 };
    for (qsizetype i = 0; i < macFields.size(); ++i)
        holdText(macs[i], macFields[i]);
    for (qsizetype i = 0; i < ipFields.size(); ++i)
        holdText(ips[i], ipFields[i]);
    if (!portField.isNull())
        holdText(form_->edit_PortNumber, portField);

    press();
    QCOMPARE(dialogs_.messages(), QStringList { "COM1 Init OK" });
    QCOMPARE(form_->Label10->caption(), QString("Data send."));
    QVERIFY(!form_->RadioGroup1->isEnabled());
    QVERIFY(ReceiveThrd);
    // One byte more than the frame is asked for, so a byte too many would show in the comparison.
    QCOMPARE(pty_->read(18, 300).toHex(), frameHex);
}

void TestSetEeprom::secondPressSendsAgainQuietly()
{
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    // The second press finds the port open: it sends the frame again but shows no second Init box
    // and starts no second monitor, which the unchanged pointer confirms.
    TReceiveThrd* const monitor = ReceiveThrd;
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QCOMPARE(dialogs_.messages(), QStringList { "COM1 Init OK" });
    QCOMPARE(ReceiveThrd, monitor);
}

void TestSetEeprom::openFailureThenRetry()
{
    qputenv("ZUVEZUZ_COM1", "/dev/zuvezuz-no-such-port");
    press();
    QCOMPARE(dialogs_.messages(), QStringList { "INIT SERIAL PORT ERROR!" });
    // Nothing is being sent, and the choice is free again.
    QCOMPARE(form_->Label10->caption(), QString("xxxx"));
    QVERIFY(form_->RadioGroup1->isEnabled());
    QVERIFY(!ReceiveThrd);

    // No choice at all names no port either.
    form_->RadioGroup1->setItemIndex(-1);
    press();
    QCOMPARE(dialogs_.messages().size(), 2);
    QCOMPARE(dialogs_.messages().last(), QString("INIT SERIAL PORT ERROR!"));
    QVERIFY(form_->RadioGroup1->isEnabled());

    // The operator picks the right port: it opens as a first press does.
    qputenv("ZUVEZUZ_COM2", pty_->slavePath());
    form_->RadioGroup1->setItemIndex(1);
    press();
    QCOMPARE(dialogs_.messages().last(), QString("COM2 Init OK"));
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QCOMPARE(form_->Label10->caption(), QString("Data send."));
    QVERIFY(!form_->RadioGroup1->isEnabled());
    QVERIFY(form_->statusReport().text().isEmpty());
    // init() sets only COM1 anew, so this one has to be taken back here or later tests would see
    // it.
    qunsetenv("ZUVEZUZ_COM2");
}

void TestSetEeprom::openFailureSaysWhyInTheStatusBar_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "/dev/zuvezuz-no-such-port"
                             << "No such file or directory";
    // HELD is a marker: rows are built before init() makes the pseudo-terminal, so the test puts
    // in the real path.
    QTest::newRow("held by another program") << "HELD"
                                             << "Device or resource busy";
}

void TestSetEeprom::openFailureSaysWhyInTheStatusBar()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);
    // Declared outside the if so that it keeps the device open until the test ends, press
    // included.
    zuvezuz::ConfigurationPort otherProgram;
    if (device == "HELD") {
        device = QString::fromLatin1(pty_->slavePath());
        QVERIFY(otherProgram.open(device).ok);
    }
    qputenv("ZUVEZUZ_COM1", QFile::encodeName(device));
    // Announced before the press: QtTest fails the test if no such warning comes. The reason is
    // escaped because it is plain text, not a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
    press();
    QCOMPARE(dialogs_.messages(), QStringList { "INIT SERIAL PORT ERROR!" });
    const QString status = form_->statusReport().text();
    QVERIFY2(status.contains(device) && status.contains(reason) && status.contains("COM1"),
        qPrintable(status));
    // The box gives the bar's reason as its detail text.
    QCOMPARE(dialogs_.shown.back().detail, status);
}

void TestSetEeprom::fieldFailureClosesAndReopensWithAFreshMonitor()
{
    // Taken before any press, because a failed send must put back this caption and not the one of
    // the last good send.
    const QString labelStored = form_->Label10->caption();
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QVERIFY(ReceiveThrd);

    holdText(form_->edit_IP_2, "");
    press();
    QCOMPARE(dialogs_.messages(), QStringList({ "COM1 Init OK", "You must specify a value!" }));
    QCOMPARE(dialogs_.shown.back().detail,
        QString("Board IP address, part 3: '' is not a valid integer value"));
    QCOMPARE(form_->edit_MAC_0->text(), QString("1"));
    // It ends as a failed open does: nothing claims a send, the port may be chosen.
    QCOMPARE(form_->Label10->caption(), labelStored);
    QVERIFY(form_->RadioGroup1->isEnabled());
    QVERIFY2(!ReceiveThrd, "the monitor of the closed port has ended");
    // Not even the MAC bytes, which stand before the bad part in the frame, may reach the board.
    QVERIFY(pty_->read(1, 200).isEmpty());
    // The port is really closed: another program could have it now.
    QVERIFY(zuvezuz::serial::SerialPort::openDevice(pty_->slavePath().toStdString()));

    // 4 is this part's default, so the frame expected below is kDefaultFrame again.
    holdText(form_->edit_IP_2, "4");
    press();
    QCOMPARE(dialogs_.messages().last(), QString("COM1 Init OK"));
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QVERIFY(ReceiveThrd);
    // The fresh monitor reads the reopened port.
    QVERIFY(pty_->write("VERSION"));
    QTRY_COMPARE(form_->Label10->caption(), QString("EEPROM LOADED!"));
}

void TestSetEeprom::fieldFailureShowsTheFailedField_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("text");
    // The position here is the index the test uses in its own list of fields: 3 is edit_MAC_3, 10
    // is edit_PortNumber. Both lists must keep the same order.
    const QStringList names { "edit_MAC_0", "edit_MAC_1", "edit_MAC_2", "edit_MAC_3", "edit_MAC_4",
        "edit_MAC_5", "edit_IP_0", "edit_IP_1", "edit_IP_2", "edit_IP_3", "edit_PortNumber" };
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i] + " empty")) << i << QString();
    QTest::newRow("edit_MAC_3 not a number") << 3 << "1x";
    QTest::newRow("edit_PortNumber a lone sign") << 10 << "-";
}

void TestSetEeprom::fieldFailureShowsTheFailedField()
{
    QFETCH(int, failing);
    QFETCH(QString, text);
    const QList<QLineEdit*> fields { form_->edit_MAC_0, form_->edit_MAC_1, form_->edit_MAC_2,
        form_->edit_MAC_3, form_->edit_MAC_4, form_->edit_MAC_5, form_->edit_IP_0, form_->edit_IP_1,
        form_->edit_IP_2, form_->edit_IP_3, form_->edit_PortNumber };
    holdText(fields[failing], text);
    QStringList before;
    for (const QLineEdit* field : fields)
        before << field->text();

    press();
    // The port is opened before a bad field is noticed, so the Init box comes first in every row.
    QCOMPARE(dialogs_.messages(), QStringList({ "COM1 Init OK", "You must specify a value!" }));
    QStringList after;
    for (const QLineEdit* field : fields)
        after << field->text();
    QCOMPARE(after, before);
    // focusWidget() tells the window's focus child even when the window itself is not active. The
    // field's whole text is selected too, so typing replaces it; for an empty field both sides of
    // that comparison are empty.
    QCOMPARE(form_->focusWidget(), fields[failing]);
    QCOMPARE(fields[failing]->selectedText(), text);
    QVERIFY(pty_->read(1, 200).isEmpty());
    QVERIFY(!ReceiveThrd);
}

// A board silent after UDP SEND is said until later work: it no longer
// tells the board's state once the operator has moved on.
void TestSetEeprom::noAnswerGoesAtLaterSerialWork()
{
    form_->Edit1->setText("9");
    form_->Edit2->setText("127");
    form_->Edit3->setText("0");
    form_->Edit4->setText("0");
    form_->Edit5->setText("1");
    form_->bUDPSEND->click();
    // The message takes 2 s by itself, so the wait gets 10 s instead of the usual 5.
    QTRY_COMPARE_WITH_TIMEOUT(
        form_->statusReport().text(), QString("No answer from 127.0.0.1:9 within 2 s"), 10000);
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QCOMPARE(form_->Label10->caption(), QString("Data send."));
    QVERIFY2(form_->statusReport().text().isEmpty(), qPrintable(form_->statusReport().text()));
}

void TestSetEeprom::dumpAndAnnouncementInTheWindow()
{
    // A screen reader listens: Label10's news reach it, gathered.
    static QStringList heard;
    // Static, so that the listener can fill it without a capture; being static, it must be emptied
    // at the start.
    heard.clear();
    const zuvezuz::AssistiveListener before
        = zuvezuz::installAssistiveListener([](QAccessibleEvent* event) {
              if (event->type() == QAccessible::ObjectShow)
                  heard << event->accessibleInterface()->text(QAccessible::Name);
          });
    // A failed QCOMPARE returns from the function at once; the guard puts the old listener back on
    // that way out too.
    auto restore = qScopeGuard([before] { zuvezuz::installAssistiveListener(before); });
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    // "Sending data" was overtaken before the reader could be told.
    QTRY_COMPARE(heard, QStringList { "Data send." });
    QVERIFY(pty_->write("AB\r\n"));
    // Each byte is dumped as its character and its hex value, with % in place of a control
    // character: CR gives % 0x0D.
    QTRY_COMPARE(form_->Memo1->text(), QString("Memo1\r\nA 0x41 B 0x42 % 0x0D % 0x0A "));
    QCOMPARE(form_->Label10->caption(), QString("Data send."));

    // The length is given because the text holds a zero byte that would end it early: 5 + 1 + 5 +
    // 1 + 8 = 20 bytes.
    QVERIFY(pty_->write(QByteArray("board\0 V1.3\xFF VERSION", 20)));
    QTRY_COMPARE(form_->Label10->caption(), QString("EEPROM LOADED!"));
    QTRY_COMPARE(heard, (QStringList { "Data send.", "EEPROM LOADED!" }));
    const QString dump = form_->Memo1->text();
    QVERIFY2(dump.endsWith(QString::fromLatin1(
                 "\xFF 0xFF \r\n01   0x20 V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E ")),
        qPrintable(dump));
    QVERIFY(dump.contains("d 0x64 % 0x00   0x20 V 0x56 1 0x31 . 0x2E 3 0x33 "));
}

void TestSetEeprom::toolTipsNameTheDevices()
{
    QCOMPARE(form_->RadioGroup1->button(0)->toolTip(), QString::fromLatin1(pty_->slavePath()));
    if (qEnvironmentVariableIsEmpty("ZUVEZUZ_COM3"))
        QCOMPARE(form_->RadioGroup1->button(2)->toolTip(), QString("/dev/ttyS2"));
}

void TestSetEeprom::closeDuringAStreamNeverHangs()
{
    // An early close may come before any text was shown, so one round of the five with text is
    // enough.
    bool streamShown = false;
    for (int round = 0; round < 5; ++round) {
        if (!form_) {
            form_ = std::make_unique<TForm1>(dialogs_);
            form_->show();
        }
        press();
        QVERIFY(ReceiveThrd);
        std::atomic<bool> streaming { true };
        std::thread board([&] {
            while (streaming)
                pty_->write("Board VERSION 2.0 ready\r\n", 20);
        });
        // Closing after 20, 35, 50, 65 and 80 ms hits the stream at different moments.
        QTest::qWait(20 + 15 * round);
        QVERIFY(form_->close());
        QVERIFY(!ReceiveThrd || !ReceiveThrd->isRunning());
        const QString shown = form_->Memo1->text();
        streamShown = streamShown || shown.contains("V 0x56");
        // Events still queued from the monitor get a chance to run here; the text of a closed
        // window must not grow.
        QTest::qWait(20);
        QCOMPARE(form_->Memo1->text().size(), shown.size());
        streaming = false;
        board.join();
        form_.reset();
        (void)pty_->read(1 << 30, 50); // drain what the board left in the line
    }
    QVERIFY2(streamShown, "the stream never reached Memo1");
}

void TestSetEeprom::peerVanishes()
{
    const QString device = QString::fromLatin1(pty_->slavePath());
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QVERIFY(pty_->write("hi"));
    QTRY_VERIFY(form_->Memo1->text().endsWith("i 0x69 "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lost"));
    pty_.reset();

    // One line names the lost port; the window is back in the Closed state.
    const QString lostLine = QStringLiteral("COM1 (%1) lost: Input/output error").arg(device);
    QTRY_VERIFY2(form_->Memo1->text().endsWith("i 0x69 \r\n" + lostLine + "\r\n"),
        qPrintable(form_->Memo1->text().right(120)));
    QVERIFY(form_->RadioGroup1->isEnabled());
    QVERIFY(!ReceiveThrd);
    QCOMPARE(form_->statusReport().text(), lostLine);
    // A thread that kept asking the dead descriptor would use about a second of processor time
    // here.
    const double cpu = cpuSecondsOverOneSecond();
    QVERIFY2(cpu < 0.3, qPrintable(QString("busy after the peer vanished: %1 s").arg(cpu)));
    QCOMPARE(form_->Memo1->text().count(lostLine), 1);

    // Still missing: a press opens afresh and says so.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such file"));
    press();
    QCOMPARE(dialogs_.messages(), QStringList({ "COM1 Init OK", "INIT SERIAL PORT ERROR!" }));
    QVERIFY(form_->Label10->caption() != QString("Data send."));
}

void TestSetEeprom::cablePulledDuringTheWriteAndPluggedBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A link with a fixed name stands for the device, since a new pseudo-terminal may get another
    // path.
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    QVERIFY(QFile::link(QFile::decodeName(pty_->slavePath()), link));
    qputenv("ZUVEZUZ_COM1", QFile::encodeName(link));
    press();
    QCOMPARE(pty_->read(17), kDefaultFrame);

    // Pulled while the press pauses before its write.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("write failed"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lost"));
    // The 300 ms have to fall inside the pause that the press makes before writing. The press
    // holds this thread, so the pull needs another.
    std::thread pull([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty_.reset();
    });
    press();
    // pty_ was reset on the other thread, so it is not touched here before the join.
    pull.join();
    const QString failure = QStringLiteral("COM1 (%1): write failed: Input/output error").arg(link);
    QCOMPARE(dialogs_.messages(), QStringList({ "COM1 Init OK", failure }));
    QVERIFY(form_->Label10->caption() != QString("Data send."));
    QVERIFY(form_->Memo1->text().endsWith(
        QStringLiteral("COM1 (%1) lost: Input/output error\r\n").arg(link)));
    QVERIFY(form_->RadioGroup1->isEnabled());
    QVERIFY(!ReceiveThrd);

    // Plugged back at the same path: the next press is a first press.
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->ok());
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QFile::decodeName(pty_->slavePath()), link));
    press();
    QCOMPARE(dialogs_.messages().last(), QString("COM1 Init OK"));
    QCOMPARE(pty_->read(17), kDefaultFrame);
    QCOMPARE(form_->Label10->caption(), QString("Data send."));
    QVERIFY(ReceiveThrd);
    QVERIFY(pty_->write("VERSION"));
    QTRY_COMPARE(form_->Label10->caption(), QString("EEPROM LOADED!"));
}

void TestSetEeprom::boardSimulatorAnswers()
{
    zuvezuz::sim::SerialSide board({ "pty" });
    QString error;
    QVERIFY2(board.start(error), qPrintable(error));
    qputenv("ZUVEZUZ_COM1", board.programSidePath().toLocal8Bit());
    // 8001 instead of the default 8000: the board's later text then shows that it took the port
    // from this frame.
    holdText(form_->edit_PortNumber, "0x1F41");

    press();
    QTRY_COMPARE(form_->Label10->caption(), QString("EEPROM LOADED!"));
    QCOMPARE(board.framesTaken(), 1);
    const QString dump = form_->Memo1->text();
    QVERIFY(dump.contains("V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E "));
    // The characters 8, 0, 0, 1 and a CR: the port set above, sent back as decimal text.
    QTRY_VERIFY(form_->Memo1->text().contains("8 0x38 0 0x30 0 0x30 1 0x31 % 0x0D "));
}

QTEST_MAIN(TestSetEeprom)
#include "test_set_eeprom.moc"
