// The status bar of the real window: a label that is always there, lasting
// conditions beside the newest passing message, the board's silence after
// a send, and news told to a screen reader politely. Also the announcer on
// its own and the title of a second copy. Binds UDP 5002 (the suite runs
// in a private network namespace).
#include <QtTest>

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "Unit1.h"
#include "announcer.h"
#include "assistive_tools.h"
#include "copy_number.h"
#include "scripted_dialogs.h"
#include "status_datagram.h"

#include <chrono>
#include <vector>

using namespace zuvezuz;
using namespace std::chrono_literals;

namespace {

struct Announcement {
    QObject* source;
    QString text;
};
std::vector<Announcement> announced;

void hear(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectShow)
        announced.push_back(
            { event->object(), event->accessibleInterface()->text(QAccessible::Name) });
}

// A screen reader listens while one of these lives.
class Reader {
public:
    Reader() : m_old(installAssistiveListener(hear)) { announced.clear(); }
    ~Reader() { installAssistiveListener(m_old); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

private:
    AssistiveListener m_old;
};

const QString kPortHeld = QStringLiteral("UDP port 5002 is in use by another program (Address "
                                         "already in use): status datagrams are not received");

// Whether a socket bound to 127.0.0.2 sends from there, as the systems do;
// Wine 8 sends from 127.0.0.1 whatever address a socket is bound to, so
// there a second board cannot be played from this program.
bool secondAddressSendsFromItself()
{
    QUdpSocket receiver;
    QUdpSocket sender;
    if (!receiver.bind(QHostAddress::LocalHost, 0)
        || !sender.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0))
        return false;
    sender.writeDatagram(QByteArray("probe"), QHostAddress::LocalHost, receiver.localPort());
    if (!receiver.waitForReadyRead(2000))
        return false;
    return receiver.receiveDatagram().senderAddress() == QHostAddress(QStringLiteral("127.0.0.2"));
}

} // namespace

class TestStatusBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void labelIsThereFromTheStart();
    void lastingConditionsStayBesideTheNewestMessage();
    void silenceAfterASendIsSaidUntilTheBoardAnswers();
    void answerAfterASendIsAnnounced();
    void boardOnScreenIsNamedAndCanBeKept();
    void newsIsAnnouncedOnceGathered();
    void announcerIsQuietWithNobodyListening();
    void secondCopyIsTitledSo();

private:
    void makeWindow();
    void typeBoardAddress();
    [[nodiscard]] QLabel* shownLabel() const;

    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QUdpSocket> board;
};

void TestStatusBar::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    board = std::make_unique<QUdpSocket>();
    QVERIFY(board->bind(QHostAddress::LocalHost, 8000));
}

void TestStatusBar::cleanup()
{
    form.reset();
    board.reset();
    dialogs.reset();
}

void TestStatusBar::makeWindow()
{
    form = std::make_unique<TForm1>(*dialogs);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestStatusBar::typeBoardAddress()
{
    form->Edit1->setText(QString::number(board->localPort()));
    form->Edit2->setText(QStringLiteral("127"));
    form->Edit3->setText(QStringLiteral("0"));
    form->Edit4->setText(QStringLiteral("0"));
    form->Edit5->setText(QStringLiteral("1"));
}

QLabel* TestStatusBar::shownLabel() const
{
    return form->StatusBar1->findChild<QLabel*>(QStringLiteral("statusText"));
}

void TestStatusBar::labelIsThereFromTheStart()
{
    makeWindow();
    QLabel* label = shownLabel();
    QVERIFY(label);
    // Empty, yet shown: a reader finds it and its later texts.
    QVERIFY(form->statusReport().text().isEmpty());
    QVERIFY(label->isVisible());
    QVERIFY(!QAccessible::queryAccessibleInterface(label)->state().invisible);
    form->statusReport().set(StatusTopic::UdpSend, QStringLiteral("UDP SEND failed: x"));
    form->statusReport().clear(StatusTopic::UdpSend);
    QVERIFY(label->isVisible());
}

// Port 5002 held elsewhere and the file log stopped, then a failed send:
// all three at once, the conditions first; each condition goes on its own.
void TestStatusBar::lastingConditionsStayBesideTheNewestMessage()
{
    auto holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, 5002, QUdpSocket::DontShareAddress));
    makeWindow();
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    form->setLogDirectory(dir.filePath("file"));
    const QString logStopped = form->statusReport().text(StatusTopic::FileLog);
    QVERIFY2(logStopped.startsWith("File log stopped"), qPrintable(logStopped));

    typeBoardAddress();
    form->Edit5->setText(QString());
    dialogs->answerCancel();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid host"));
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    const QString failed = QStringLiteral("UDP SEND failed: Invalid host");
    QCOMPARE(form->statusReport().text(), kPortHeld + ". " + logStopped + ". " + failed);
    QCOMPARE(shownLabel()->text(), form->statusReport().text());
    QCOMPARE(shownLabel()->accessibleName(), form->statusReport().text());
    // The box gives the same reason under its own text.
    QCOMPARE(dialogs->shown.back().text, QStringLiteral("SEND UDP ERROR!!"));
    QCOMPARE(dialogs->shown.back().detail, failed);

    // The port comes free: that condition goes, the rest stays.
    holder.reset();
    form->boardLink().setRetryInterval(20ms);
    QTRY_COMPARE(form->statusReport().text(), logStopped + ". " + failed);
    // A newer message takes the older one's place; the condition stays.
    form->statusReport().set(StatusTopic::SerialPort, QStringLiteral("COM1 (no device): gone"));
    QCOMPARE(form->statusReport().text(), logStopped + ". COM1 (no device): gone");
    form->statusReport().clear(StatusTopic::SerialPort);
    QCOMPARE(form->statusReport().text(), logStopped + ". " + failed);

    // A log store that cannot write and settings read with defaults last too:
    // a later message goes after them, never over them.
    const QString storeFailed = QStringLiteral("Log store in /x cannot be written");
    const QString settings = QStringLiteral("Settings file z.conf: defaults used for fields/Edit1");
    form->statusReport().set(StatusTopic::LogStore, storeFailed);
    form->statusReport().set(StatusTopic::Settings, settings);
    form->statusReport().set(StatusTopic::SerialPort, QStringLiteral("COM1 (no device): gone"));
    QCOMPARE(form->statusReport().text(),
        logStopped + ". " + storeFailed + ". " + settings + ". COM1 (no device): gone");
}

void TestStatusBar::silenceAfterASendIsSaidUntilTheBoardAnswers()
{
    makeWindow();
    typeBoardAddress();
    const QString silence
        = QStringLiteral("No answer from 127.0.0.1:%1 within 2 s").arg(board->localPort());
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(board->waitForReadyRead(2000));
    const QNetworkDatagram command = board->receiveDatagram();
    QVERIFY(form->answerWatch().waiting());
    QVERIFY(form->statusReport().text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(form->statusReport().text(), silence, 10000);
    // Nothing else about the send changed.
    QCOMPARE(form->Label1->caption(), QStringLiteral("xx"));
    QCOMPARE(form->Label17->caption(), QStringLiteral("xx"));
    QVERIFY(dialogs->shown.empty());

    // Another host's datagram does not end it; the addressed host's does.
    int lines = 0;
    if (secondAddressSendsFromItself()) {
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        other.writeDatagram(QByteArray(80, '\0'), QHostAddress::LocalHost, 5002);
        lines = 1;
        QTRY_COMPARE(form->Memo3->lineCount(), lines);
        QCOMPARE(form->statusReport().text(), silence);
    } else {
        qWarning("Wine: no datagram from a second address (it sends from 127.0.0.1)");
    }
    board->writeDatagram(QByteArray(80, '\0'), QHostAddress::LocalHost, 5002);
    lines += 1;
    QTRY_COMPARE(form->Memo3->lineCount(), lines);
    QVERIFY(form->statusReport().text().isEmpty());

    // Said again after a send without an answer, and gone at the next send.
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form->statusReport().text(), silence, 10000);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(form->statusReport().text().isEmpty());
    QVERIFY(form->answerWatch().waiting());
    // An answer in time leaves nothing to say.
    board->writeDatagram(QByteArray(80, '\0'), QHostAddress::LocalHost, 5002);
    QTRY_VERIFY(!form->answerWatch().waiting());
    QVERIFY(!form->answerWatch().silent());
    QVERIFY(form->statusReport().text().isEmpty());
}

// The board's answer fills the displays, which a reader does not watch: it
// is told in short, once per send, also when it comes late.
void TestStatusBar::answerAfterASendIsAnnounced()
{
    makeWindow();
    typeBoardAddress();
    const Reader reader;
    QByteArray answer(80, '\0');
    answer[qsizetype(kStatusAdc)] = char(126);
    QTest::mouseClick(form->bUDPSEND, Qt::LeftButton);
    QVERIFY(board->waitForReadyRead(2000));
    board->receiveDatagram();
    board->writeDatagram(answer, QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(announced.size(), std::size_t(1));
    QCOMPARE(announced[0].text, QStringLiteral("Answer from 127.0.0.1: ADC 126, 2.4696 V"));
    // The board's next status is no answer to anything.
    board->writeDatagram(answer, QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 2);
    QTest::qWait(int(Announcer::kSettle.count()) * 2);
    QCOMPARE(announced.size(), std::size_t(1));
}

void TestStatusBar::boardOnScreenIsNamedAndCanBeKept()
{
    if (!secondAddressSendsFromItself())
        QSKIP("Wine sends from 127.0.0.1 whatever address a socket is bound to: one board only");
    makeWindow();
    auto* field = form->StatusBar1->findChild<QLabel*>(QStringLiteral("shownBoard"));
    QVERIFY(field && field->isVisible());
    QVERIFY(field->text().isEmpty());
    QAction* only = form->shownBoard().onlyAction();
    QVERIFY(!only->isEnabled());
    const auto datagram = [](std::uint8_t input0) {
        QByteArray bytes(80, '\0');
        bytes[qsizetype(kStatusInputs)] = char(input0);
        return bytes;
    };
    const QString first = QStringLiteral("127.0.0.1:%1").arg(board->localPort());
    board->writeDatagram(datagram(11), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^Board %1, \\d\\.\\d s ago$")
                                    .arg(QRegularExpression::escape(first)))
                 .match(field->text())
                 .hasMatch(),
        qPrintable(field->text()));
    // The status bar's own messages stay in their label beside it.
    QVERIFY(form->statusReport().text().isEmpty());

    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const QString second = QStringLiteral("127.0.0.2:%1").arg(other.localPort());
    other.writeDatagram(datagram(22), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 2);
    QVERIFY2(field->text().startsWith(QStringLiteral("Boards: 2 answering; shown %1, ").arg(second)),
        qPrintable(field->text()));
    QCOMPARE(form->Label5->caption(), QStringLiteral("22"));

    // The log's menu offers to keep the displays on the board shown.
    QString offered;
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Show only %1").arg(second)) {
                offered = action->text();
                QVERIFY(!action->isChecked());
                menu->setActiveAction(action);
            }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(
        QContextMenuEvent::Keyboard, QPoint(10, 10), form->Memo3->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(form->Memo3, &event);
    QVERIFY(!offered.isEmpty());
    QVERIFY(only->isChecked());
    // The other board's datagrams are logged, not shown.
    board->writeDatagram(datagram(33), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 3);
    QCOMPARE(form->Label5->caption(), QStringLiteral("22"));
    QVERIFY2(field->text().startsWith(QStringLiteral("Board %1 only, ").arg(second)),
        qPrintable(field->text()));
    other.writeDatagram(datagram(44), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Label5->caption(), QStringLiteral("44"));
    // Kept with the other settings, and read back.
    QCOMPARE(form->currentSettings().onlyBoard, second);
    only->trigger();
    QVERIFY(form->currentSettings().onlyBoard.isEmpty());
    board->writeDatagram(datagram(55), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Label5->caption(), QStringLiteral("55"));

    QTemporaryDir folder;
    auto store = std::make_unique<QSettings>(folder.filePath("z.conf"), QSettings::IniFormat);
    store->setValue(QStringLiteral("udp/onlyBoard"), second);
    store->sync();
    form->keepSettingsIn(std::move(store));
    QCOMPARE(form->shownBoard().keptOn(), second);
    QVERIFY(only->isChecked());
    form->shownBoard().keepOn(QString());
    auto bad = std::make_unique<QSettings>(folder.filePath("bad.conf"), QSettings::IniFormat);
    bad->setValue(QStringLiteral("udp/onlyBoard"), QStringLiteral("board 7"));
    bad->sync();
    form->keepSettingsIn(std::move(bad));
    QVERIFY(form->shownBoard().keptOn().isEmpty());
    QVERIFY(form->statusReport().text().contains(QLatin1String("udp/onlyBoard")));
}

void TestStatusBar::newsIsAnnouncedOnceGathered()
{
    makeWindow();
    const Reader reader;
    Announcer& announcer = form->statusReport().announcer();
    QCOMPARE(QAccessible::queryAccessibleInterface(&announcer)->role(), QAccessible::Notification);
    // Two news of one topic and one of another, faster than the reader
    // could take them: one announcement, the newest of each.
    form->statusReport().set(StatusTopic::UdpSend, QStringLiteral("UDP SEND failed: a"));
    form->statusReport().set(StatusTopic::UdpSend, QStringLiteral("UDP SEND failed: b"));
    form->statusReport().set(StatusTopic::UdpAnswer, QStringLiteral("No answer"));
    QVERIFY(announced.empty());
    QTRY_COMPARE(announced.size(), std::size_t(1));
    QCOMPARE(announced[0].source, &announcer);
    QCOMPARE(announced[0].text, QStringLiteral("UDP SEND failed: b. No answer"));
    QCOMPARE(announcer.lastAnnouncement(), announced[0].text);
    // The bar's label still reads the whole state.
    QCOMPARE(shownLabel()->accessibleName(), QStringLiteral("No answer"));

    // A caption that comes back to its stored text takes its news back.
    announcer.announce(QStringLiteral("Label10"), QStringLiteral("Sending data"));
    announcer.withdraw(QStringLiteral("Label10"));
    QVERIFY(!announcer.waiting());
    announcer.announce(QStringLiteral("Label10"), QStringLiteral("EEPROM LOADED!"));
    QTRY_COMPARE(announced.size(), std::size_t(2));
    QCOMPARE(announced[1].text, QStringLiteral("EEPROM LOADED!"));
    // A text said again is no news.
    form->statusReport().set(StatusTopic::UdpAnswer, QStringLiteral("No answer"));
    QVERIFY(!announcer.waiting());
}

void TestStatusBar::announcerIsQuietWithNobodyListening()
{
    QVERIFY(!assistiveToolsListen());
    Announcer announcer;
    announcer.announce(QStringLiteral("Label10"), QStringLiteral("Data send."));
    QVERIFY(!announcer.waiting());
    QVERIFY(announcer.lastAnnouncement().isEmpty());
    QCOMPARE(joinAnnouncements({ "a", "b.", "", "c!", "d" }), QStringLiteral("a. b. c! d"));
}

void TestStatusBar::secondCopyIsTitledSo()
{
    QTemporaryDir runtime;
    const QString title = QStringLiteral("ZUVEZUZ CONTROLLER");
    auto first = std::make_unique<CopyNumber>(runtime.path());
    const CopyNumber second(runtime.path());
    QCOMPARE(first->number(), 1);
    QCOMPARE(second.number(), 2);
    QCOMPARE(titleOfCopy(title, first->number()), title);
    QCOMPARE(titleOfCopy(title, second.number()), QStringLiteral("ZUVEZUZ CONTROLLER (2)"));
    // The first copy ends: a copy started now is the first again.
    first.reset();
    const CopyNumber third(runtime.path());
    QCOMPARE(third.number(), 1);
    // With nowhere to keep a lock, the title stays as it is.
    const CopyNumber nowhere(runtime.filePath("missing/folder"));
    QCOMPARE(nowhere.number(), 0);
    QCOMPARE(titleOfCopy(title, nowhere.number()), title);
}

QTEST_MAIN(TestStatusBar)
#include "test_status_bar.moc"
