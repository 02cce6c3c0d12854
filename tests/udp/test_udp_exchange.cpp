// The UDP exchange end to end: the real window on the offscreen platform,
// scripted modal boxes, and a plain socket (or the board simulator) playing
// the board at 127.0.0.1:8000.
#include <QtTest>

#include <QLocale>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "Unit1.h"
#include "frame_pacer.h"
#include "scripted_dialogs.h"
#include "status_edge_cases.h"
#include "udp_side.h"

using namespace zuvezuz;
using status_cases::kLogFromBoard;
using status_cases::zerosWith;

namespace {

constexpr quint16 kBoardPort = 8000;

// Labels in the order of the expected captions: outputs, inputs, ADC count,
// volts, days, hours, minutes, seconds, error 1, error 2, control.
QList<Label*> statusLabels(const TForm1& form)
{
    return { form.Label1, form.Label2, form.Label3, form.Label4, form.Label5, form.Label6,
        form.Label7, form.Label8, form.Label9, form.Label17, form.Label38, form.Label37,
        form.Label36, form.Label35, form.Label12, form.Label32, form.Label43 };
}

QStringList captionsOf(const TForm1& form)
{
    QStringList captions;
    for (const Label* label : statusLabels(form))
        captions << label->caption();
    return captions;
}

// Counts the paints of each label and keeps the text each one last painted.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(const QList<Label*>& labels)
    {
        for (Label* label : labels)
            label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) final
    {
        if (e->type() == QEvent::Paint) {
            ++paints[watched];
            painted[watched] = static_cast<QLabel*>(watched)->text();
        }
        return false;
    }
    QHash<const QObject*, int> paints;
    QHash<const QObject*, QString> painted;
};

// Expected captions as written in the tables: volts with a '.', which the
// window shows with the locale's separator.
QStringList captions(const char* spaced)
{
    QStringList list = QString::fromUtf8(spaced).split(u' ');
    list[9].replace(u'.', QLocale::system().decimalPoint());
    return list;
}

} // namespace

class TestUdpExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void pressSendsTheCommand_data();
    void pressSendsTheCommand();
    void emptyPortSendsNothing();
    void emptyAddressPartAsksForAHost_data();
    void emptyAddressPartAsksForAHost();
    void answerFillsEveryLabel_data();
    void answerFillsEveryLabel();
    void voltsUseTheLocaleSeparator();
    void noByteBreaksTheLogLine();
    void burstEndsWithTheLastValuesPaintedOncePerFrame();
    void roundTripWithTheBoardSimulator();

private:
    void sendToWindow(const QByteArray& datagram);
    // Every datagram the board got, once it has at least `expected`.
    QList<QNetworkDatagram> boardReceived(int expected = 1);

    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QUdpSocket> board;
};

void TestUdpExchange::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    form = std::make_unique<TForm1>(*dialogs);
    QVERIFY2(form->NMUDP1->boundPort() == 5002,
        "the window could not bind port 5002; run the suite in its own network namespace");
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    board = std::make_unique<QUdpSocket>();
    QVERIFY(board->bind(QHostAddress::LocalHost, kBoardPort));
    form->Edit2->setText(QStringLiteral("127"));
    form->Edit3->setText(QStringLiteral("0"));
    form->Edit4->setText(QStringLiteral("0"));
    form->Edit5->setText(QStringLiteral("1"));
}

void TestUdpExchange::cleanup()
{
    board.reset();
    form.reset();
    dialogs.reset();
}

void TestUdpExchange::sendToWindow(const QByteArray& datagram)
{
    QCOMPARE(board->writeDatagram(datagram, QHostAddress::LocalHost, 5002), datagram.size());
}

QList<QNetworkDatagram> TestUdpExchange::boardReceived(int expected)
{
    QList<QNetworkDatagram> received;
    QDeadlineTimer deadline(5000);
    do {
        while (board->hasPendingDatagrams())
            received << board->receiveDatagram();
    } while (received.size() < expected && !deadline.hasExpired() && (QTest::qWait(5), true));
    return received;
}

void TestUdpExchange::pressSendsTheCommand_data()
{
    QTest::addColumn<QStringList>("addressParts");

    QTest::newRow("dotted address") << QStringList { "127", "0", "0", "1" };
    // Joined as typed; the link reads leading zeros by the dotted notation's rules.
    QTest::newRow("leading zeros") << QStringList { "127", "000", "00", "01" };
}

void TestUdpExchange::pressSendsTheCommand()
{
    QFETCH(QStringList, addressParts);
    form->Edit2->setText(addressParts[0]);
    form->Edit3->setText(addressParts[1]);
    form->Edit4->setText(addressParts[2]);
    form->Edit5->setText(addressParts[3]);
    form->UpDown2->setPosition(1);
    form->UpDown6->setPosition(2);
    form->UpDown9->setPosition(3);
    form->UpDown10->setPosition(4);
    form->UpDown11->setPosition(255);
    form->UpDown1->setPosition(100);
    const QStringList untouched = { form->Label12->caption(), form->Label32->caption(),
        form->Label35->caption(), form->Label36->caption(), form->Label37->caption(),
        form->Label38->caption(), form->Label43->caption() };

    // Two presses without a change send two equal datagrams.
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);

    const QByteArray expected = QByteArray::fromHex("01020304 00000000 00000000 00000000"
                                                    "00000000 00000000 00000000 00000000"
                                                    "00000000 00000000 00000000 00000000"
                                                    "46474849 4A4B4C4D 4E4F5051 00000000"
                                                    "0000FF00 00000000 0000004C 4D4E4F64");
    const QList<QNetworkDatagram> received = boardReceived(2);
    QCOMPARE(received.size(), 2);
    for (const QNetworkDatagram& datagram : received) {
        QCOMPARE(datagram.data().toHex(' '), expected.toHex(' '));
        QCOMPARE(datagram.senderPort(), 5002);
        QCOMPARE(datagram.senderAddress(), QHostAddress(QHostAddress::LocalHost));
    }

    QCOMPARE(form->NMUDP1->RemoteHost, addressParts.join(u'.'));
    QCOMPARE(form->NMUDP1->RemotePort, 8000);
    QCOMPARE(form->Memo2->lines(),
        QStringList({ "Sending Data", "Data sent.", "Sending Data", "Data sent." }));
    QVERIFY(dialogs->shown.empty());
    for (const Label* label : { form->Label1, form->Label2, form->Label3, form->Label4,
             form->Label5, form->Label6, form->Label7, form->Label8, form->Label9, form->Label17 })
        QCOMPARE(label->caption(), QStringLiteral("xx"));
    QCOMPARE((QStringList { form->Label12->caption(), form->Label32->caption(),
                 form->Label35->caption(), form->Label36->caption(), form->Label37->caption(),
                 form->Label38->caption(), form->Label43->caption() }),
        untouched);
}

void TestUdpExchange::emptyPortSendsNothing()
{
    form->NMUDP1->RemoteHost = QStringLiteral("192.0.2.9");
    form->NMUDP1->RemotePort = 7000;
    form->Edit1->setText(QString());
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);

    QCOMPARE(dialogs->messages(), QStringList { "SEND UDP ERROR!!" });
    QCOMPARE(form->NMUDP1->RemoteHost, QStringLiteral("192.0.2.9"));
    QCOMPARE(form->NMUDP1->RemotePort, 7000);
    QCOMPARE(form->Memo2->lineCount(), 0);
    QCOMPARE(form->Label1->caption(), QStringLiteral("xx"));
    QCOMPARE(form->Label17->caption(), QStringLiteral("xx"));

    // Had the failed press sent anything, it would arrive before this one.
    form->Edit1->setText(QStringLiteral("8000"));
    form->UpDown1->setPosition(42);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    const QList<QNetworkDatagram> received = boardReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.front().data().at(79), char(42));
}

void TestUdpExchange::emptyAddressPartAsksForAHost_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("answered with 127.0.0.1") << true;
    QTest::newRow("cancelled") << false;
}

void TestUdpExchange::emptyAddressPartAsksForAHost()
{
    QFETCH(bool, answer);
    form->Edit5->setText(QString());
    if (answer)
        dialogs->answerOk(QStringLiteral("127.0.0.1"));
    else
        dialogs->answerCancel();
    form->UpDown1->setPosition(7);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);

    QCOMPARE(dialogs->shown.size(), size_t(answer ? 1 : 2));
    QCOMPARE(dialogs->shown.front().kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(dialogs->shown.front().initialValue, QStringLiteral("127.0.0."));
    if (answer) {
        // The link tries the host given in the input box once more.
        QVERIFY(dialogs->messages().isEmpty());
        QCOMPARE(form->Memo2->lines(), QStringList({ "Sending Data", "Data sent." }));
        const QList<QNetworkDatagram> received = boardReceived();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.front().data().at(79), char(7));
        return;
    }
    QCOMPARE(dialogs->messages(), QStringList { "SEND UDP ERROR!!" });
    QCOMPARE(form->Memo2->lineCount(), 0);

    // The next press sends to the address fields again.
    form->Edit5->setText(QStringLiteral("1"));
    form->UpDown1->setPosition(8);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    const QList<QNetworkDatagram> received = boardReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.front().data().at(79), char(8));
}

void TestUdpExchange::answerFillsEveryLabel_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("logLine");

    // A rejected datagram leaves the values of the FF datagram before it.
    const char* afterFF = "255 255 255 255 255 255 255 255 255 4.998 49710 6 28 15 255 255 255";
    for (const status_cases::StatusCase& row : status_cases::statusCases())
        QTest::newRow(row.name) << row.datagram << captions(*row.captions ? row.captions : afterFF)
                                << row.logLine;
}

void TestUdpExchange::answerFillsEveryLabel()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, captions);
    QFETCH(QString, logLine);

    // First a datagram of FF bytes: nothing of it may show through a later
    // short datagram, and a rejected one must leave its values in place.
    sendToWindow(QByteArray(80, '\xFF'));
    sendToWindow(datagram);
    QTRY_COMPARE(form->Memo3->lineCount(), 2);

    QCOMPARE(captionsOf(*form), captions);
    QCOMPARE(form->Memo3->lines().at(0), kLogFromBoard + "80  :" + QString(80, u'\u00FF'));
    QCOMPARE(form->Memo3->lines().at(1), logLine);
}

void TestUdpExchange::voltsUseTheLocaleSeparator()
{
    const QString separator = QLocale::system().decimalPoint();
    if (separator == QLatin1String("."))
        QSKIP("the locale's decimal separator is '.'; run with LC_ALL=de_DE.UTF-8");
    sendToWindow(zerosWith(64, "\xFF"));
    QTRY_COMPARE(form->Label17->caption(), QStringLiteral("4") + separator + "998");
}

void TestUdpExchange::noByteBreaksTheLogLine()
{
    for (int byte = 1; byte < 256; ++byte)
        sendToWindow(QByteArray(1, char(byte)) + "|");
    QTRY_COMPARE(form->Memo3->lineCount(), 255);
    // Lines that arrive in a stream reach the view too, not only the memo's text.
    QTRY_COMPARE(form->Memo3->shownLineCount(), 256);

    // Laid out as the memo lays out its lines, wide enough for any of them:
    // a line that still takes two rows was broken by a byte.
    const QStringList lines = form->Memo3->lines();
    for (int byte = 1; byte < 256; ++byte) {
        const QString& line = lines[byte - 1];
        QVERIFY2(line.startsWith(kLogFromBoard + "2  :") && line.endsWith(u'|'),
            qPrintable(QString::number(byte)));
        QVERIFY2(Memo::rowsOf(line, 4000) == 1, qPrintable(QString::number(byte)));
    }
}

void TestUdpExchange::burstEndsWithTheLastValuesPaintedOncePerFrame()
{
    const QList<Label*> labels = statusLabels(*form);
    PaintRecorder recorder(labels);
    QCoreApplication::processEvents();
    recorder.paints.clear();

    // One datagram a turn of the event loop, every value changing each time,
    // as a board reporting far faster than the screen refreshes.
    constexpr int burst = 300;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < burst; ++i) {
        sendToWindow(QByteArray(80, char(20 + i % 200)));
        QDeadlineTimer deadline(5000);
        while (form->Memo3->lineCount() < i + 1 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QCOMPARE(form->Memo3->lineCount(), i + 1);
    }
    // Then the last one, written from the layout's table.
    const QByteArray last
        = QByteArray::fromHex("01020304" + QByteArray(24, '0') + "05060708" + QByteArray(88, '0')
            + "33000000"
              "CD5F0100"
              "090A"
            + QByteArray(10, '0') + "0B");
    QCOMPARE(last.size(), 80);
    sendToWindow(last);
    QTRY_COMPARE(form->Memo3->lineCount(), burst + 1);
    const double burstMs = double(clock.elapsed());

    // Every caption is current at once...
    QCOMPARE(captionsOf(*form), captions("1 2 3 4 5 6 7 8 51 0.9996 1 1 1 1 9 10 11"));
    // ...and the next frame shows it.
    const std::uint64_t frame = FramePacer::instance().framesShown();
    QDeadlineTimer nextFrame(2000);
    while (FramePacer::instance().framesShown() == frame && !nextFrame.hasExpired())
        QCoreApplication::processEvents();
    for (const Label* label : labels) {
        QCOMPARE(label->text(), label->caption());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->caption()));
    }
    for (Label* label : labels)
        QTRY_COMPARE(recorder.painted.value(label), label->caption());

    // At most one paint per frame during the burst, with room for the frames
    // at its start and end.
    const int allowed = int(burstMs / FramePacer::intervalMs) + 3;
    for (const Label* label : labels)
        QVERIFY2(recorder.paints.value(label) <= allowed,
            qPrintable(QStringLiteral("%1 painted %2 times in %3 ms")
                           .arg(label->objectName())
                           .arg(recorder.paints.value(label))
                           .arg(burstMs)));
}

void TestUdpExchange::roundTripWithTheBoardSimulator()
{
    board.reset(); // the simulator takes the board's port
    sim::BoardState simulated(sim::BoardSettings { .plcTimeOffset = 90061 });
    sim::UdpSide side(simulated, sim::UdpSideSettings {});
    QString error;
    QVERIFY2(side.start(error), qPrintable(error));

    form->UpDown2->setPosition(1);
    form->UpDown6->setPosition(2);
    form->UpDown9->setPosition(3);
    form->UpDown10->setPosition(4);
    form->UpDown1->setPosition(99);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);

    QTRY_COMPARE(form->Memo3->lineCount(), 1);
    QCOMPARE(form->Memo3->lines().front(), kLogFromBoard + "80  :\u2401\u2402\u2403\u2404");
    const QStringList shown = captionsOf(*form);
    QCOMPARE(shown.mid(0, 4), QStringList({ "1", "2", "3", "4" }));
    QCOMPARE(shown.mid(10, 3), QStringList({ "1", "1", "1" })); // days, hours, minutes
    QCOMPARE(shown.at(16), QStringLiteral("99"));
    for (const QString& caption : shown) {
        bool isNumber = false;
        caption.toDouble(&isNumber);
        QVERIFY2(
            isNumber || caption.contains(QLocale::system().decimalPoint()), qPrintable(caption));
    }
}

QTEST_MAIN(TestUdpExchange)
#include "test_udp_exchange.moc"
