// The real window under a flood of datagrams of every length from many
// senders on loopback: a press of UDP SEND is handled while the flood goes
// on, and afterwards every datagram that the kernel delivered to the socket
// has its line in Memo3, in the order each sender sent them.
#include <QtTest>

#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "Unit1.h"
#include "scripted_dialogs.h"
#include "udp_flood.h"

#include <chrono>
#include <map>

namespace {

constexpr int kSenders = 48;
// Where the flood ends if the press never gets through before.
constexpr int kMostDatagrams = 60000;
// How long the flood goes on after the press.
constexpr int kDatagramsAfterPress = 3000;

const QString kTooLong = QStringLiteral("Buffer too small for data");

// A press as the platform delivers it: through the event queue, behind
// whatever the loop has still to do.
void postClick(QWidget* button)
{
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button,
        new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier));
    QCoreApplication::postEvent(button,
        new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier));
}

quint16 portOfLine(const QString& line)
{
    const qsizetype from = line.indexOf(QLatin1String(":Port:")) + 6;
    return quint16(line.mid(from, line.indexOf(u' ', from) - from).toUInt());
}

} // namespace

class TestUdpFlood : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressDuringFloodAndNoLineLost();
};

void TestUdpFlood::pressDuringFloodAndNoLineLost()
{
    zuvezuz::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    QVERIFY2(form.NMUDP1->boundPort() == 5002,
        "the window could not bind port 5002; run the suite in its own network namespace");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The press sends a command to a board on loopback.
    QUdpSocket board;
    QVERIFY(board.bind(QHostAddress::LocalHost, 8000));
    form.Edit2->setText(QStringLiteral("127"));
    form.Edit3->setText(QStringLiteral("0"));
    form.Edit4->setText(QStringLiteral("0"));
    form.Edit5->setText(QStringLiteral("1"));
    form.Memo2->clear();

    const std::uint32_t seed = std::uint32_t(QRandomGenerator::global()->generate());
    qInfo("flood seed %u", seed);
    UdpFlood flood(kSenders, seed);
    QVERIFY(flood.ok());

    bool pressHandled = false;
    bool floodRunningAtPress = false;
    int loggedAtPress = 0;
    int sentAtPress = 0;
    connect(form.bUDPSEND, &QAbstractButton::clicked, this, [&] {
        pressHandled = true;
        floodRunningAtPress = flood.running();
        loggedAtPress = form.Memo3->lineCount();
        sentAtPress = flood.sentCount();
    });

    flood.start(kMostDatagrams);
    QTRY_VERIFY_WITH_TIMEOUT(form.Memo3->lineCount() > 1000, 60000);
    const auto pressed = std::chrono::steady_clock::now();
    const int loggedBeforePress = form.Memo3->lineCount();
    postClick(form.bUDPSEND);
    QTRY_VERIFY_WITH_TIMEOUT(pressHandled, 120000);
    const auto handled = std::chrono::steady_clock::now();
    qInfo("press handled after %lld ms, %d lines logged meanwhile, %d datagrams sent by then",
        qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(handled - pressed).count()),
        loggedAtPress - loggedBeforePress, sentAtPress);
    // Not held up until the flood had been drained: it went on after the press.
    QVERIFY2(floodRunningAtPress, "the press waited for the whole flood");
    QTRY_VERIFY_WITH_TIMEOUT(flood.sentCount() >= sentAtPress + kDatagramsAfterPress, 60000);
    flood.stop();

    QCOMPARE(form.Memo2->lines(), QStringList({ "Sending Data", "Data sent." }));
    QVERIFY(board.waitForReadyRead(5000));
    QCOMPARE(board.receiveDatagram().data().size(), 80);

    // Every datagram the socket got is in the log; the kernel counts those
    // it had to drop because the socket's buffer was full.
    const std::vector<UdpFlood::Sent>& sent = flood.sent();
    const auto expectedLines = [&] {
        const std::optional<std::uint64_t> drops = form.NMUDP1->kernelDrops();
        return drops ? qsizetype(sent.size()) - qsizetype(*drops) : qsizetype(-1);
    };
    QTRY_COMPARE_WITH_TIMEOUT(qsizetype(form.Memo3->lineCount()), expectedLines(), 120000);
    QTest::qWait(100);
    const QStringList lines = form.Memo3->lines();
    QCOMPARE(lines.size(), expectedLines());
    qInfo("%zu datagrams sent, %lld dropped by the kernel", sent.size(),
        qlonglong(qsizetype(sent.size()) - lines.size()));

    // Each sender's lines are its own, in its order, with only dropped ones
    // missing; the "too long" lines stand in for as many long datagrams.
    std::map<quint16, std::vector<const UdpFlood::Sent*>> bySender;
    qsizetype tooLongSent = 0;
    for (const UdpFlood::Sent& datagram : sent) {
        if (datagram.tooLong)
            ++tooLongSent;
        else
            bySender[datagram.port].push_back(&datagram);
    }
    std::map<quint16, std::size_t> nextOfSender;
    qsizetype tooLongLogged = 0;
    for (const QString& line : lines) {
        if (line == kTooLong) {
            ++tooLongLogged;
            continue;
        }
        const quint16 port = portOfLine(line);
        const auto& ownLines = bySender[port];
        std::size_t& next = nextOfSender[port];
        while (next < ownLines.size() && ownLines[next]->line != line)
            ++next;
        QVERIFY2(next < ownLines.size(), qPrintable("a line no datagram explains: " + line));
        ++next;
    }
    QVERIFY(tooLongLogged <= tooLongSent);
    if (lines.size() == qsizetype(sent.size()))
        QCOMPARE(tooLongLogged, tooLongSent);
}

QTEST_MAIN(TestUdpFlood)
#include "test_udp_flood.moc"
