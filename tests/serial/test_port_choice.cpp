// The device behind COM1..COM4 in the real window: the port choice's context
// menu from a fake device tree (symlinks to pseudo-terminals), reached by
// the mouse and the keyboard, following devices that come and go; a picked
// device opened by SET EEPROM; "Close port", after which zuvezuzctl opens
// the same device; and an adapter that comes back under another name.
#include <QtTest>

#include "RecThrd.h"
#include "Unit1.h"
#include "announcer.h"
#include "assistive_tools.h"
#include "fake_device_tree.h"
#include "pty_pair.h"
#include "scripted_dialogs.h"
#include "serial_panel/port_device_menu.h"

#include <QAccessible>
#include <QProcess>
#include <QRadioButton>

#include <csignal>

using zuvezuz::PortDeviceMenu;
using zuvezuz::ScriptedDialogs;

namespace {

const QByteArray kDefaultFrame = QByteArray::fromHex("01330AD004140AD004141F402020202020");
const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

QStringList itemTexts(const PortDeviceMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.deviceActions())
        texts << action->text();
    return texts;
}

QAction* itemFor(const PortDeviceMenu& menu, const std::string& path)
{
    for (QAction* action : menu.deviceActions())
        if (action->text().startsWith(QString::fromStdString(path)))
            return action;
    return nullptr;
}

// Opened from the keyboard, the menu is named by its heading and an item
// that can be chosen has the focus: a reader says both at once.
void expectFocusInMenu(PortDeviceMenu& menu, const QString& heading, const QAction* item)
{
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&menu);
    QCOMPARE(access->text(QAccessible::Name), heading);
    QAccessibleInterface* focus = nullptr;
    for (int i = 0; i < access->childCount(); ++i)
        if (QAccessibleInterface* child = access->child(i); child && child->state().focused)
            focus = child;
    QVERIFY(focus);
    QCOMPARE(focus->text(QAccessible::Name), item->text());
    QVERIFY(!focus->state().disabled);
}

// A screen reader listens while one of these lives (what is announced is
// the announcer's last announcement).
class Reader {
public:
    Reader() : m_old(zuvezuz::installAssistiveListener([](QAccessibleEvent*) {})) { }
    ~Reader() { zuvezuz::installAssistiveListener(m_old); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

private:
    zuvezuz::AssistiveListener m_old;
};

} // namespace

class TestPortChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void menuListsTheDevicesAndFollowsThem();
    void keyboardReachesTheMenu();
    void pickedDeviceThenClosePortFreesItForZuvezuzctl();
    void adapterBackUnderAnotherName();
    void otherAsksForAPath();

private:
    void rightClick(int choice);
    void press() { form_->bSET_EEPROM->click(); }
    PortDeviceMenu& menu() { return form_->portMenu(); }

    FakeDeviceTree tree_;
    PtyPair ptyA_, ptyB_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

void TestPortChoice::init()
{
    for (const char* each : { "ZUVEZUZ_COM1", "ZUVEZUZ_COM2", "ZUVEZUZ_COM3", "ZUVEZUZ_COM4" })
        qunsetenv(each);
    QVERIFY(tree_.ok() && ptyA_.ok() && ptyB_.ok());
    QVERIFY(tree_.addNode("ttyUSB0", ptyA_.slavePath().toStdString()));
    QVERIFY(tree_.addById(kFtdi, "ttyUSB0"));
    QVERIFY(tree_.describeUsb("ttyUSB0", "1-1", "FTDI", "FT232R USB UART"));
    dialogs_.shown.clear();
    form_ = std::make_unique<TForm1>(dialogs_);
    form_->setDeviceFolders(tree_.folders());
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestPortChoice::cleanup()
{
    form_.reset();
    QVERIFY(!ReceiveThrd);
    tree_.remove(tree_.node("ttyACM0"));
    tree_.remove(tree_.node("ttyUSB1"));
}

// A press of the right button as the windowing system delivers it, so the
// menu comes as it does for the operator, also on a disabled choice.
void TestPortChoice::rightClick(int choice)
{
    QRadioButton* button = form_->RadioGroup1->button(choice);
    const QPoint at = button->mapTo(form_.get(), button->rect().center());
    QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, at);
    QTRY_VERIFY(menu().isVisible());
}

void TestPortChoice::menuListsTheDevicesAndFollowsThem()
{
    QVERIFY(!menu().isWatching());
    rightClick(1);
    QCOMPARE(menu().choice(), 1);
    QCOMPARE(menu().actions().first()->text(), QString("Device for COM2"));
    // COM2's default device is not in the fake tree; it is shown all the same.
    const QString stable = QString::fromStdString(tree_.byId(kFtdi));
    const QString plain = QString::fromStdString(tree_.node("ttyUSB0"));
    const QString defaultItem
        = QFileInfo::exists("/dev/ttyS1") ? "/dev/ttyS1" : "/dev/ttyS1 (not present)";
    QCOMPARE(itemTexts(menu()),
        (QStringList { defaultItem, stable + " (" + plain + ", FTDI FT232R USB UART)" }));
    QVERIFY(menu().deviceActions().first()->isChecked());
    QVERIFY(menu().otherAction()->isEnabled());
    QVERIFY(!menu().closePortAction()->isEnabled());

    // Plugged in while the menu is open: it shows up without reopening.
    QVERIFY(menu().isWatching());
    QVERIFY(tree_.addNode("ttyACM0", ptyB_.slavePath().toStdString()));
    QTRY_VERIFY(itemTexts(menu()).contains(QString::fromStdString(tree_.node("ttyACM0"))));
    // Unplugged: the adapter's node and stable name go.
    QVERIFY(tree_.remove(tree_.node("ttyUSB0")));
    QTRY_COMPARE(itemTexts(menu()),
        (QStringList { defaultItem, QString::fromStdString(tree_.node("ttyACM0")) }));
    menu().hide();
    QVERIFY(!menu().isWatching());
    QVERIFY(tree_.addNode("ttyUSB0", ptyA_.slavePath().toStdString()));
}

void TestPortChoice::keyboardReachesTheMenu()
{
    // The Menu key and Shift+F10 on the focused choice, as the windowing
    // system delivers them: the menu opens once, not once per path.
    QSignalSpy opened(&menu(), &QMenu::aboutToShow);
    QRadioButton* com1 = form_->RadioGroup1->button(0);
    com1->setFocus();
    for (const auto& [key, modifiers] : { std::pair { Qt::Key_Menu, Qt::KeyboardModifiers() },
             std::pair { Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier) } }) {
        QTest::keyClick(form_->windowHandle(), key, modifiers);
        QTRY_VERIFY(menu().isVisible());
        QCOMPARE(menu().choice(), 0);
        expectFocusInMenu(
            menu(), QStringLiteral("Device for COM1"), menu().deviceActions().first());
        QTest::qWait(50);
        QCOMPARE(opened.size(), 1);
        menu().hide();
        opened.clear();
    }
    // Ctrl+Shift+P from anywhere in the window, for the chosen item.
    form_->RadioGroup1->setItemIndex(2);
    form_->Edit1->setFocus();
    QTest::keyClick(form_->windowHandle(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(menu().isVisible());
    QCOMPARE(menu().choice(), 2);
    expectFocusInMenu(menu(), QStringLiteral("Device for COM3"), menu().deviceActions().first());
    menu().hide();
}

void TestPortChoice::pickedDeviceThenClosePortFreesItForZuvezuzctl()
{
    const std::string stable = tree_.byId(kFtdi);
    rightClick(1);
    QAction* item = itemFor(menu(), stable);
    QVERIFY(item);
    item->trigger();
    menu().hide();
    // The pick takes the choice, and the choice names its device.
    QCOMPARE(form_->RadioGroup1->itemIndex(), 1);
    QRadioButton* com2 = form_->RadioGroup1->button(1);
    QCOMPARE(com2->toolTip(), QString::fromStdString(stable));
    QCOMPARE(QAccessible::queryAccessibleInterface(com2)->text(QAccessible::Description),
        QString::fromStdString("Opens " + stable));

    press();
    QCOMPARE(dialogs_.messages(), QStringList { "COM2 Init OK" });
    QCOMPARE(ptyA_.read(17), kDefaultFrame);
    QVERIFY(!form_->RadioGroup1->isEnabled());
    QVERIFY(ptyA_.write("AB"));
    QTRY_VERIFY(form_->Memo1->text().endsWith("A 0x41 B 0x42 "));

    // The port is held: another program cannot have it.
    QProcess held;
    held.start(QStringLiteral(ZUVEZUZCTL), { "monitor", QString::fromStdString(stable) });
    QVERIFY(held.waitForFinished(10000));
    QCOMPARE(held.exitCode(), 69);

    // The choice is disabled, its menu still opens: only "Close port" is
    // on, and from the keyboard it has the focus.
    form_->showPortMenu(1, {}, true);
    expectFocusInMenu(menu(), QStringLiteral("Device for COM2"), menu().closePortAction());
    menu().hide();
    rightClick(1);
    QVERIFY(menu().closePortAction()->isEnabled());
    QVERIFY(!menu().otherAction()->isEnabled());
    for (const QAction* action : menu().deviceActions())
        QVERIFY(!action->isEnabled());
    const Reader reader;
    menu().closePortAction()->trigger();
    menu().hide();
    // Said wherever the focus is, not only in Memo1.
    QTRY_COMPARE(form_->statusReport().announcer().lastAnnouncement(),
        QString::fromStdString("COM2 (" + stable + ") closed"));

    QVERIFY(!ReceiveThrd);
    QVERIFY(form_->RadioGroup1->isEnabled());
    QVERIFY2(form_->Memo1->text().endsWith(
                 QString::fromStdString("A 0x41 B 0x42 \r\nCOM2 (" + stable + ") closed\r\n")),
        qPrintable(form_->Memo1->text()));
    QCOMPARE(form_->statusReport().text(), QString());

    // Released: zuvezuzctl opens the same device and shows what arrives.
    QProcess monitor;
    monitor.start(QStringLiteral(ZUVEZUZCTL), { "monitor", QString::fromStdString(stable) });
    QVERIFY(monitor.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (ptyA_.write("C"), out += monitor.readAllStandardOutput()).contains("C 0x43"), 10000);
    ::kill(pid_t(monitor.processId()), SIGINT);
    QVERIFY(monitor.waitForFinished(10000));
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.exitCode(), 0);

    // And the window opens it again afterwards, with a fresh monitor.
    press();
    QCOMPARE(dialogs_.messages(), (QStringList { "COM2 Init OK", "COM2 Init OK" }));
    QCOMPARE(ptyA_.read(17), kDefaultFrame);
    QVERIFY(ReceiveThrd);
}

void TestPortChoice::adapterBackUnderAnotherName()
{
    rightClick(0);
    itemFor(menu(), tree_.byId(kFtdi))->trigger();
    menu().hide();
    press();
    QCOMPARE(ptyA_.read(17), kDefaultFrame);
    form_->closeSerialPort();

    // Unplugged and plugged in again: now ttyUSB1, on another line; the
    // stable name follows it, so the same choice reaches it.
    QVERIFY(tree_.remove(tree_.node("ttyUSB0")));
    QVERIFY(tree_.addNode("ttyUSB1", ptyB_.slavePath().toStdString()));
    QVERIFY(tree_.addById(kFtdi, "ttyUSB1"));
    press();
    QCOMPARE(ptyB_.read(17), kDefaultFrame);
    QCOMPARE(ptyA_.read(1, 100), QByteArray());
    QVERIFY(tree_.addNode("ttyUSB0", ptyA_.slavePath().toStdString()));
    QVERIFY(tree_.addById(kFtdi, "ttyUSB0"));
}

void TestPortChoice::otherAsksForAPath()
{
    const QString pty = QString::fromLatin1(ptyB_.slavePath());
    rightClick(3);
    dialogs_.answerOk("  " + pty + " ");
    menu().otherAction()->trigger();
    menu().hide();
    QCOMPARE(dialogs_.shown.back().caption, QString("COM4"));
    QCOMPARE(dialogs_.shown.back().initialValue, QString("/dev/ttyS3"));
    QCOMPARE(form_->RadioGroup1->button(3)->toolTip(), pty);
    QCOMPARE(form_->RadioGroup1->itemIndex(), 3);

    // Not a path, or cancelled: nothing changes.
    dialogs_.answerOk("ttyUSB0");
    form_->showPortMenu(3, {});
    menu().otherAction()->trigger();
    QCOMPARE(dialogs_.messages(), QStringList { "A device path starts with /" });
    dialogs_.answerCancel();
    menu().otherAction()->trigger();
    menu().hide();
    QCOMPARE(form_->RadioGroup1->button(3)->toolTip(), pty);

    press();
    QCOMPARE(ptyB_.read(17), kDefaultFrame);
}

QTEST_MAIN(TestPortChoice)
#include "test_port_choice.moc"
