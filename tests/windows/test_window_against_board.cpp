// The real window under Wine against Linux peers: the board simulator over
// loopback UDP through Winsock, and SET EEPROM through COM ports that Wine
// maps to pseudo-terminals (dosdevices/comN): COM1 leads to a recorder of
// the bytes written, COM2 to the simulator's serial side. The peers are
// started and named by window_under_wine.sh; without them the cases skip.
//   ZUVEZUZ_TEST_BOARD     the simulator answers on 127.0.0.1:8000
//   ZUVEZUZ_TEST_RECORDED  the file the COM1 recorder writes what it got to
//   ZUVEZUZ_TEST_COM_SIM   the simulator's serial side is on COM2
#include <QtTest>

#include <QFile>
#include <QLocale>

#include "RecThrd.h"
#include "Unit1.h"
#include "scripted_dialogs.h"

using namespace zuvezuz;

namespace {

// The 17-byte settings frame of the window's default fields, written out from
// the frame's table (MAC 01:33:0A:D0:04:14, IP 10.208.4.20, port 8000, five
// spaces).
const QByteArray kDefaultFrame = QByteArray::fromHex("01330AD004140AD004141F402020202020");

bool peerNamed(const char* variable) { return !qEnvironmentVariableIsEmpty(variable); }

} // namespace

class TestWindowAgainstBoard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void udpSendShowsTheBoardsAnswer();
    void setEepromWritesTheFrameOnCom1();
    void setEepromWithTheSimulatorOnCom2();

private:
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

void TestWindowAgainstBoard::init()
{
    dialogs_.shown.clear();
    form_ = std::make_unique<TForm1>(dialogs_);
    QVERIFY2(form_->NMUDP1->boundPort() == 5002,
        "the window could not bind port 5002; run it in its own network namespace");
    form_->show();
}

void TestWindowAgainstBoard::cleanup()
{
    form_->close();
    form_.reset();
    QVERIFY(!ReceiveThrd);
}

void TestWindowAgainstBoard::udpSendShowsTheBoardsAnswer()
{
    if (!peerNamed("ZUVEZUZ_TEST_BOARD"))
        QSKIP("no board simulator named");
    form_->Edit2->setText(QStringLiteral("127"));
    form_->Edit3->setText(QStringLiteral("0"));
    form_->Edit4->setText(QStringLiteral("0"));
    form_->Edit5->setText(QStringLiteral("1"));
    form_->UpDown2->setPosition(1);
    form_->UpDown6->setPosition(2);
    form_->UpDown9->setPosition(3);
    form_->UpDown10->setPosition(4);
    form_->UpDown1->setPosition(99);
    QTest::mouseClick(form_->bUDPSEND, Qt::LeftButton);

    // The simulator echoes the outputs and the control byte; it was started
    // 90061 s (1 day, 1 hour, 1 minute, 1 s) into its running time.
    QTRY_COMPARE(form_->Memo3->lineCount(), 1);
    QCOMPARE(form_->Memo3->lines().front(),
        QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :\u2401\u2402\u2403\u2404"));
    QCOMPARE(form_->Label1->caption(), QStringLiteral("1"));
    QCOMPARE(form_->Label4->caption(), QStringLiteral("4"));
    QCOMPARE(form_->Label38->caption(), QStringLiteral("1")); // days
    QCOMPARE(form_->Label43->caption(), QStringLiteral("99")); // control byte received
    QVERIFY(form_->Memo2->text().contains(QStringLiteral("Data sent.")));
    QVERIFY(dialogs_.shown.empty());
}

void TestWindowAgainstBoard::setEepromWritesTheFrameOnCom1()
{
    const QString recorded = qEnvironmentVariable("ZUVEZUZ_TEST_RECORDED");
    if (recorded.isEmpty())
        QSKIP("no recorder on COM1");
    form_->RadioGroup1->setItemIndex(0);
    form_->bSET_EEPROM->click();
    // The recorder answers the 17 bytes with the board's marker word.
    QTRY_COMPARE_WITH_TIMEOUT(form_->Label10->caption(), QStringLiteral("EEPROM LOADED!"), 10000);
    QVERIFY2(dialogs_.messages() == QStringList({ QStringLiteral("COM1 Init OK") }),
        qPrintable(dialogs_.messages().join(QStringLiteral(" | "))));
    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), kDefaultFrame.toHex());
}

void TestWindowAgainstBoard::setEepromWithTheSimulatorOnCom2()
{
    if (!peerNamed("ZUVEZUZ_TEST_COM_SIM"))
        QSKIP("no simulator on COM2");
    form_->RadioGroup1->setItemIndex(1);
    form_->edit_PortNumber->setText(QStringLiteral("7999"));
    form_->bSET_EEPROM->click();
    QTRY_COMPARE_WITH_TIMEOUT(form_->Label10->caption(), QStringLiteral("EEPROM LOADED!"), 10000);
    QVERIFY2(dialogs_.messages() == QStringList({ QStringLiteral("COM2 Init OK") }),
        qPrintable(dialogs_.messages().join(QStringLiteral(" | "))));
    // The simulator says what it took: the port typed, as text in its answer.
    QTRY_VERIFY(form_->Memo1->text().contains(QStringLiteral("7 0x37 9 0x39 9 0x39 9 0x39 ")));
    QVERIFY(form_->Memo1->text().contains(
        QStringLiteral("V 0x56 E 0x45 R 0x52 S 0x53 I 0x49 O 0x4F N 0x4E ")));
}

QTEST_MAIN(TestWindowAgainstBoard)
#include "test_window_against_board.moc"
