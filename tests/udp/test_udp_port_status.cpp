// The real window as a second copy of the program: another program holds UDP
// port 5002. The start stays silent, the status bar says it for as long as
// it lasts, and a failed UDP SEND names its cause there too.
#include <QtTest>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "Unit1.h"
#include "scripted_dialogs.h"

#include <chrono>

using namespace zuvezuz;
using namespace std::chrono_literals;

namespace {

const QString kPortHeld = QStringLiteral("UDP port 5002 is in use by another program (Address "
                                         "already in use): status datagrams are not received");

} // namespace

class TestUdpPortStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void heldPortIsSaidUntilASendGetsIt();
    void heldPortIsSaidUntilTheRetryGetsIt();
    void failedSendNamesItsCause_data();
    void failedSendNamesItsCause();

private:
    void makeWindow();
    void typeBoardAddress();

    std::unique_ptr<QUdpSocket> holder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QUdpSocket> board;
};

void TestUdpPortStatus::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    board = std::make_unique<QUdpSocket>();
    QVERIFY(board->bind(QHostAddress::LocalHost, 8000));
}

void TestUdpPortStatus::cleanup()
{
    form.reset();
    holder.reset();
    board.reset();
    dialogs.reset();
}

void TestUdpPortStatus::makeWindow()
{
    form = std::make_unique<TForm1>(*dialogs);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestUdpPortStatus::typeBoardAddress()
{
    form->Edit1->setText(QString::number(board->localPort()));
    form->Edit2->setText(QStringLiteral("127"));
    form->Edit3->setText(QStringLiteral("0"));
    form->Edit4->setText(QStringLiteral("0"));
    form->Edit5->setText(QStringLiteral("1"));
}

void TestUdpPortStatus::heldPortIsSaidUntilASendGetsIt()
{
    holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, 5002, QUdpSocket::DontShareAddress));
    makeWindow();
    QVERIFY(dialogs->shown.empty());
    QCOMPARE(form->statusReport().text(), kPortHeld);
    auto* shown = form->StatusBar1->findChild<QLabel*>(QStringLiteral("statusText"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->accessibleName(), kPortHeld);

    // Sending works meanwhile, from a port the system picks; the bar stays.
    typeBoardAddress();
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(board->waitForReadyRead(2000));
    QVERIFY(board->receiveDatagram().senderPort() != 5002);
    QVERIFY(dialogs->shown.empty());
    QCOMPARE(form->statusReport().text(), kPortHeld);

    // The other program ends: the next press takes the port and the bar clears.
    holder.reset();
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(board->waitForReadyRead(2000));
    QCOMPARE(board->receiveDatagram().senderPort(), 5002);
    QVERIFY(form->statusReport().text().isEmpty());
    QCOMPARE(form->Memo2->lines(),
        QStringList({ "Sending Data", "Data sent.", "Sending Data", "Data sent." }));

    // The board's answer now reaches the window.
    board->writeDatagram(QByteArray(80, '\0'), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 1);
    QCOMPARE(form->Label1->caption(), QStringLiteral("0"));
}

void TestUdpPortStatus::heldPortIsSaidUntilTheRetryGetsIt()
{
    holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, 5002, QUdpSocket::DontShareAddress));
    makeWindow();
    QCOMPARE(form->statusReport().text(), kPortHeld);
    QVERIFY(form->boardLink().retrying());
    // The window's own interval is seconds; a short one keeps the test short.
    form->boardLink().setRetryInterval(20ms);
    holder.reset();
    QTRY_VERIFY(form->statusReport().text().isEmpty());
    QVERIFY(!form->boardLink().retrying());
    QCOMPARE(form->NMUDP1->boundPort(), 5002);
}

void TestUdpPortStatus::failedSendNamesItsCause_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("lastPart");
    QTest::addColumn<QString>("status");
    QTest::newRow("empty port") << ""
                                << "1"
                                << "UDP SEND failed: port: '' is not a valid integer value";
    QTest::newRow("empty address part") << "8000"
                                        << ""
                                        << "UDP SEND failed: Invalid host";
    QTest::newRow("address 0.0.0.0") << "8000"
                                     << "0"
                                     << "UDP SEND failed: cannot send to 0.0.0.0";
}

void TestUdpPortStatus::failedSendNamesItsCause()
{
    QFETCH(QString, port);
    QFETCH(QString, lastPart);
    QFETCH(QString, status);
    makeWindow();
    QVERIFY(form->statusReport().text().isEmpty());
    // With its port, the window runs no retry timer: idle stays idle.
    QVERIFY(!form->boardLink().retrying());
    typeBoardAddress();
    form->Edit1->setText(port);
    form->Edit5->setText(lastPart);
    if (lastPart == QLatin1String("0"))
        form->Edit2->setText(QStringLiteral("0"));
    dialogs->answerCancel();
    // The reason goes to the link's logging category as well.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QRegularExpression::escape(status.mid(status.indexOf(u':') + 2))));
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);

    QCOMPARE(dialogs->messages(), QStringList { "SEND UDP ERROR!!" });
    QCOMPARE(form->statusReport().text(), status);
    // The box gives the bar's reason as its detail text.
    QCOMPARE(dialogs->shown.back().detail, status);

    // A send that goes out clears it.
    typeBoardAddress();
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(board->waitForReadyRead(2000));
    QVERIFY(form->statusReport().text().isEmpty());
}

QTEST_MAIN(TestUdpPortStatus)
#include "test_udp_port_status.moc"
