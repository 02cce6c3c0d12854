// The main window against its designed description: components, places,
// texts, limits, fonts, tab order and bindings; its bottom-aligned parts,
// the first activation and the UDP link's four small handlers.
#include <QtTest>

#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "Unit1.h"
#include "memo_find_bar.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>
#include "scripted_dialogs.h"

using namespace zuvezuz;

namespace {

// Positive values are pixel sizes that everyComponentAsDesigned compares directly. Log is negative
// so that it stays distinct from Window: both stand for 11 pixels, but Log also asks for the
// fixed-pitch family. Up-down rows use 0, which skips the size check and still has the family
// checked.
enum Font { Window = 11, Large = 13, Log = -11 };

// One row per designed component. The two trailing members have defaults, so a row only spells out
// a limit where its kind has one: an edit row adds one number, an up-down row writes 0 for
// maxLength to reach max.
struct Component {
    // The object name, which is also the key for findChild, so it has to be unique within the
    // window.
    const char* name;
    const char* kind;
    // Object name of the direct parent. The coordinates below are relative to it, so edit_IP_0 at
    // 14, 44 is measured from the corner of GroupBox1, not from the window.
    const char* parent;
    // For labels w is not compared, because a label's width follows its caption; the other kinds
    // must match all four numbers.
    int x, y, w, h;
    // What the component shows at the start: a label's caption, the content of an edit or memo,
    // the text of a button or the title of a group. It is not compared for up-downs and the status
    // bar.
    const char* text;
    int font;
    int maxLength = 0; // entry fields
    int max = 0; // up-downs
};

// The designed window, written from its description table.
const Component components[] = {
    { "Label14", "label", "client", 10, 16, 222, 16,
        "OUTPUTS: 0...........................................31", Large },
    { "Label1", "label", "client", 80, 40, 15, 16, "0X", Large },
    { "Label2", "label", "client", 128, 40, 15, 16, "0X", Large },
    { "Label3", "label", "client", 168, 40, 15, 16, "0X", Large },
    { "Label4", "label", "client", 216, 40, 15, 16, "0X", Large },
    { "UpDown2", "updown", "client", 80, 64, 16, 24, "", 0, 0, 255 },
    { "UpDown6", "updown", "client", 128, 64, 16, 24, "", 0, 0, 255 },
    { "UpDown9", "updown", "client", 168, 64, 16, 24, "", 0, 0, 255 },
    { "UpDown10", "updown", "client", 216, 64, 16, 24, "", 0, 0, 255 },
    { "Label15", "label", "client", 10, 112, 221, 16,
        "INPUTS:     0............................................31", Large },
    { "Label5", "label", "client", 80, 136, 15, 16, "0X", Large },
    { "Label6", "label", "client", 128, 136, 15, 16, "0X", Large },
    { "Label7", "label", "client", 168, 136, 15, 16, "0X", Large },
    { "Label8", "label", "client", 216, 136, 15, 16, "0X", Large },
    { "Label28", "label", "client", 10, 168, 121, 16, "PWM Analog output:", Large },
    { "UpDown11", "updown", "client", 8, 192, 16, 24, "", 0, 0, 255 },
    { "Label27", "label", "client", 32, 200, 38, 16, "Value:", Large },
    { "Label13", "label", "client", 80, 200, 13, 16, "0x", Large },
    { "Label18", "label", "client", 120, 200, 38, 16, "VOLT:", Large },
    { "Label20", "label", "client", 160, 200, 14, 16, "00", Large },
    { "Label29", "label", "client", 10, 232, 105, 16, "ADC Analog input", Large },
    { "Label30", "label", "client", 8, 256, 38, 16, "Value:", Large },
    { "Label9", "label", "client", 72, 256, 15, 16, "0X", Large },
    { "Label31", "label", "client", 112, 256, 26, 16, "Volt:", Large },
    { "Label17", "label", "client", 144, 256, 14, 16, "00", Large },
    { "Label19", "label", "client", 10, 280, 52, 16, "ERROR:", Large },
    { "Label12", "label", "client", 72, 280, 15, 16, "0X", Large },
    { "Label32", "label", "client", 112, 280, 15, 16, "0X", Large },
    { "Label33", "label", "client", 8, 304, 130, 16, "CONTROL byte send:", Large },
    { "UpDown1", "updown", "client", 144, 298, 16, 24, "", 0, 0, 100 },
    { "Label34", "label", "client", 176, 304, 7, 16, "0", Large },
    { "Label42", "label", "client", 8, 328, 156, 16, "CONTROL byte received::", Large },
    { "Label43", "label", "client", 176, 328, 24, 16, "xxxx", Large },
    { "Label11", "label", "client", 464, 280, 49, 13, "PLC Time:", Window },
    { "Label16", "label", "client", 528, 256, 117, 13, "Day     Hour     min    sec", Window },
    { "Label38", "label", "client", 528, 280, 15, 13, "xxx", Window },
    { "Label37", "label", "client", 560, 280, 15, 13, "xxx", Window },
    { "Label36", "label", "client", 600, 280, 15, 13, "xxx", Window },
    { "Label35", "label", "client", 632, 280, 15, 13, "xxx", Window },
    { "Memo3", "memo", "client", 256, 8, 401, 89, "", Log },
    { "bUDPSEND", "button", "client", 256, 104, 75, 25, "UDP SEND", Window },
    { "Button3", "button", "client", 368, 104, 73, 25, "Clear", Window },
    { "Label26", "label", "client", 488, 112, 54, 13, "UDP status", Window },
    { "Memo2", "memo", "client", 488, 128, 170, 105, "", Log },
    { "Label24", "label", "client", 248, 181, 75, 16, "Port number:", Large },
    { "Edit1", "edit", "client", 328, 177, 40, 21, "8000", Window, 4 },
    { "Label25", "label", "client", 248, 208, 68, 16, "IP address:", Large },
    { "Edit2", "edit", "client", 328, 204, 35, 21, "10", Window, 3 },
    { "Edit3", "edit", "client", 368, 204, 35, 21, "208", Window, 3 },
    { "Edit4", "edit", "client", 408, 204, 35, 21, "4", Window, 3 },
    { "Edit5", "edit", "client", 448, 204, 35, 21, "20", Window, 3 },
    { "GroupBox1", "group", "client", 8, 360, 553, 185, "SETTINGS  for the ORNA_ETH server.",
        Window },
    { "Label22", "label", "GroupBox1", 15, 28, 50, 13, "IP address", Window },
    { "edit_IP_0", "edit", "GroupBox1", 14, 44, 35, 21, "10", Window, 3 },
    { "edit_IP_1", "edit", "GroupBox1", 54, 44, 35, 21, "208", Window, 3 },
    { "edit_IP_2", "edit", "GroupBox1", 94, 44, 35, 21, "4", Window, 3 },
    { "edit_IP_3", "edit", "GroupBox1", 134, 44, 35, 21, "20", Window, 3 },
    { "Label23", "label", "GroupBox1", 15, 76, 82, 13, "UDP port number", Window },
    { "edit_PortNumber", "edit", "GroupBox1", 14, 92, 35, 21, "8000", Window, 4 },
    { "Label21", "label", "GroupBox1", 14, 120, 67, 13, "MAC engine   ", Window },
    { "edit_MAC_0", "edit", "GroupBox1", 14, 136, 35, 21, "1", Window, 3 },
    { "edit_MAC_1", "edit", "GroupBox1", 54, 136, 35, 21, "51", Window, 3 },
    { "edit_MAC_2", "edit", "GroupBox1", 94, 136, 35, 21, "10", Window, 3 },
    { "edit_MAC_3", "edit", "GroupBox1", 134, 136, 35, 21, "208", Window, 3 },
    { "edit_MAC_4", "edit", "GroupBox1", 174, 136, 35, 21, "4", Window, 3 },
    { "edit_MAC_5", "edit", "GroupBox1", 214, 136, 35, 21, "20", Window, 3 },
    { "RadioGroup1", "radio", "GroupBox1", 288, 40, 97, 105, "Serial Port", Window },
    { "Label10", "label", "GroupBox1", 400, 48, 24, 16, "xxxx", Large },
    { "bSET_EEPROM", "button", "GroupBox1", 400, 112, 89, 25, "SET EEPROM", Window },
    { "Memo1", "memo", "client", 0, 552, 748, 170, "Memo1\r\n", Log },
    { "StatusBar1", "status", "Form1", 0, 722, 748, 19, "", Window },
};

// The Tab cycle from the first tab stop back to it: the designed chain,
// then the up-downs in the order of their designed tab places.
const char* const designedTabCycle[] = { "Button3", "Memo2", "Memo3", "Edit1", "Edit2", "Edit3",
    "Edit4", "Edit5", "bUDPSEND", "edit_MAC_0", "edit_MAC_1", "edit_MAC_2", "edit_MAC_3",
    "edit_MAC_4", "edit_MAC_5", "edit_IP_0", "edit_IP_1", "edit_IP_2", "edit_IP_3",
    "edit_PortNumber", "bSET_EEPROM", "COM1", "Memo1", "UpDown2", "UpDown6", "UpDown9", "UpDown10",
    "UpDown11", "UpDown1", "Button3" };

// Maps an object to the kind names used in the component table. The first cast that fits wins, so
// a specific class has to be asked before a class it may derive from; RadioGroup therefore stands
// ahead of QGroupBox.
QString kindOf(QObject* object)
{
    if (qobject_cast<Label*>(object))
        return "label";
    if (qobject_cast<Edit*>(object))
        return "edit";
    if (qobject_cast<UpDown*>(object))
        return "updown";
    if (qobject_cast<Button*>(object))
        return "button";
    if (qobject_cast<Memo*>(object))
        return "memo";
    if (qobject_cast<RadioGroup*>(object))
        return "radio";
    if (qobject_cast<QStatusBar*>(object))
        return "status";
    if (qobject_cast<QGroupBox*>(object))
        return "group";
    // None of the table's kinds is spelled like this, so a plain Qt widget drops out of the kind
    // filters below, and a failed comparison prints its real class name.
    return object->metaObject()->className();
}

// Names the focused widget the way designedTabCycle does. Without any focus it gives "(none)", so
// a lost focus shows up as a readable mismatch in the list of visited names.
QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "(none)";
    // A radio button is known by its text, since the tab table lists the button's "COM1" and not
    // the group that holds it.
    if (auto* radio = qobject_cast<QRadioButton*>(focus))
        return radio->text();
    return focus->objectName();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init before and cleanup
// after each test and each data row. Every case therefore starts with a newly built window that is
// not shown yet, and may freely change settings, unbind handlers or destroy the window. A slot
// ending in _data is not a test but fills the rows for the slot of the same name.
class TestWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void windowItself();
    void everyComponentAsDesigned();
    void onlyTheDesignedComponents();
    void fontsFallBackToFacesFoundHere();
    void everyHandlerIsBound();
    void form1IsTheWindowWhileItLives();
    void form1IsNullAfterAFailedBuild();
    void tabCycle_data();
    void tabCycle();
    void bottomComponentsFollowTheBottomEdge();
    void labelGrowsWithoutMovingAnything();
    void accessibleNames();
    void findBarHidesNoControl();

    void linkTakesItsStoredValues();
    void activationAppliesLinkSettingsOnce();
    void minimisedStartActivatesWhenRestored();

    void statusAndDataSendLogToMemo2();
    void invalidHostAsksForAHost_data();
    void invalidHostAsksForAHost();
    void bufferInvalidShowsItsMessage();
    void sendThroughTheLinkLogsBothLines();

private:
    // Declared ahead of form because members are destroyed in reverse order: the window was given
    // a reference to these dialogs and must go first.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // Activation is granted by the window system some time after the request, so this waits for
    // it. QVERIFY leaves only the function it stands in: a failure is recorded here, but the
    // calling test carries on with its next line.
    void showAndActivate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
};

void TestWindow::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    // A binding the description names but the window lacks shows up as a
    // warning from QObject::connect.
    QTest::failOnWarning(QRegularExpression("QObject::connect"));
    // Built after failOnWarning is set, so warnings raised while the constructor connects its
    // signals already count as failures.
    form = std::make_unique<TForm1>(*dialogs);
}

void TestWindow::cleanup()
{
    // The window goes before the dialogs it refers to. A test may have reset it already, and
    // resetting an empty pointer does nothing.
    form.reset();
    dialogs.reset();
}

void TestWindow::windowItself()
{
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("ZUVEZUZ CONTROLLER"));
    // Qt hands back the application name as long as no display name was set. A display name would
    // be appended to window titles on some platforms and spoil the designed title.
    QVERIFY(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
    QCOMPARE(form->pos(), QPoint(308, 142));
    // The height is the 722 pixels of the client area plus the 19 of the status bar.
    QCOMPARE(form->size(), QSize(748, 741));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    QVERIFY(form->StatusBar1->focusPolicy() == Qt::NoFocus);
    // The window is not shown here, so there is no application-wide focus yet. The form's own
    // focusWidget tells which child will receive it, and tabCycle relies on that being Button3.
    QCOMPARE(form->focusWidget(), form->Button3);
}

// Walks the table and looks each row up in the window; onlyTheDesignedComponents checks the
// opposite direction. The checks common to all kinds come first, then those of the row's kind. The
// first mismatch ends the test, so later rows are not examined.
void TestWindow::everyComponentAsDesigned()
{
    form->show();
    // Showing the window posts layout and resize events; they have to be delivered before the
    // geometries are read.
    QCoreApplication::processEvents();
    for (const Component& c : components) {
        const QString name = QString::fromLatin1(c.name);
        auto* widget = form->findChild<QWidget*>(name);
        // Stops the test at a name that was not found, before the pointer is used below.
        QVERIFY2(widget, c.name);
        QCOMPARE(kindOf(widget), QString::fromLatin1(c.kind));
        QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        const QString text = QString::fromLatin1(c.text);

        if (auto* label = qobject_cast<Label*>(widget)) {
            // Labels keep place and height; their width fits the caption.
            QCOMPARE(label->pos(), QPoint(c.x, c.y));
            QCOMPARE(label->height(), c.h);
            QCOMPARE(label->caption(), text);
            QCOMPARE(label->text(), text);
            // Example: Label34 is designed 7 pixels wide for "0". It may be wider than that but
            // never narrower than its text measures in the font in use.
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(text), c.name);
        } else {
            QCOMPARE(widget->geometry(), QRect(c.x, c.y, c.w, c.h));
        }
        if (c.font > 0)
            QCOMPARE(widget->font().pixelSize(), c.font);
        else if (c.font == Log)
            QCOMPARE(widget->font().pixelSize(), 11);
        // family() is the name that was asked for, whether or not such a font is installed. The
        // face it resolves to is the subject of fontsFallBackToFacesFoundHere.
        QCOMPARE(widget->font().family(),
            c.font == Log ? QStringLiteral("Courier New") : QStringLiteral("MS Sans Serif"));

        if (auto* edit = qobject_cast<Edit*>(widget)) {
            QCOMPARE(edit->text(), text);
            // The limit on typing: 4 characters for the two port fields, 3 for each part of an IP
            // or MAC address.
            QCOMPARE(edit->maxTypedLength(), c.maxLength);
            QCOMPARE(edit->focusPolicy(), Qt::StrongFocus);
        } else if (auto* upDown = qobject_cast<UpDown*>(widget)) {
            QCOMPARE(upDown->min(), 0);
            QCOMPARE(upDown->max(), c.max);
            QCOMPARE(upDown->position(), 0);
            // A tab stop, unlike the design: the outputs must be reachable
            // from the keyboard.
            QCOMPARE(upDown->focusPolicy(), Qt::StrongFocus);
        } else if (auto* button = qobject_cast<Button*>(widget)) {
            QCOMPARE(button->text(), text);
            QVERIFY(!button->isDefault() && !button->autoDefault());
        } else if (auto* memo = qobject_cast<Memo*>(widget)) {
            // Memo1 is expected to hold "Memo1" followed by CR LF, so the line ends are part of
            // the comparison; the other two logs start empty.
            QCOMPARE(memo->text(), text);
            // Without this an editable text widget takes Tab as a character, and the walk in
            // tabCycle would stop inside the log.
            QVERIFY(memo->tabChangesFocus());
        } else if (auto* radio = qobject_cast<RadioGroup*>(widget)) {
            // RadioGroup is asked before QGroupBox here too, so that its items and chosen index
            // are checked and not just a title.
            QCOMPARE(radio->title(), text);
            QCOMPARE(radio->items(), QStringList({ "COM1", "COM2", "COM3", "COM4" }));
            QCOMPARE(radio->itemIndex(), 0);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QCOMPARE(group->title(), text);
            QCOMPARE(group->focusPolicy(), Qt::NoFocus);
        }
    }
}

// Catches a component added to the window without a row in the table. Widgets that Qt creates for
// itself, such as scroll bars and viewports, are left out by their kind.
void TestWindow::onlyTheDesignedComponents()
{
    QSet<QString> designed;
    for (const Component& c : components)
        designed.insert(QString::fromLatin1(c.name));
    const auto all = form->findChildren<QWidget*>();
    QSet<QString> found;
    for (QWidget* widget : all) {
        const QString kind = kindOf(widget);
        if (kind == "label" || kind == "edit" || kind == "updown" || kind == "button"
            || kind == "memo" || kind == "radio" || kind == "status" || kind == "group")
            found.insert(widget->objectName());
    }
    // Comparing sets makes the order of creation irrelevant.
    QCOMPARE(found, designed);
    // With the UDP link, the 72 components.
    QCOMPARE(found.size() + 1, 72);
    // The link is the one designed component that is not a widget; it accounts for the 1 added to
    // the 71 rows above.
    QVERIFY(form->NMUDP1);
}

// QFontInfo reports the face actually chosen, in contrast to the requested name. The expected
// names depend on the fonts installed where the test runs, so another set of fonts needs other
// names here.
void TestWindow::fontsFallBackToFacesFoundHere()
{
    QCOMPARE(QFontInfo(form->Memo1->font()).family(), QStringLiteral("Liberation Mono"));
    QCOMPARE(QFontInfo(form->Label14->font()).family(), QStringLiteral("FreeSans"));
    QCOMPARE(QFontInfo(form->Edit1->font()).family(), QStringLiteral("FreeSans"));
}

void TestWindow::everyHandlerIsBound()
{
    // Each component event reaches exactly the handler named after the
    // component and the event: disconnecting that pair succeeds once.
    auto unbind = [&](QObject* sender, const QString& signal, const QString& handler) {
        // The string form of disconnect expects the code that SIGNAL() and SLOT() put in front: 2
        // for a signal, 1 for a slot. For Button3 the pair becomes "2OnClick(QObject*)" and
        // "1Button3Click(QObject*)".
        const QByteArray sig = "2" + signal.toLatin1();
        const QByteArray slot = "1" + handler.toLatin1();
        // Returns true only if a connection was really removed, which makes it a probe for the
        // binding. It also uses the binding up, so the window cannot be used for events
        // afterwards.
        return QObject::disconnect(sender, sig.constData(), form.get(), slot.constData());
    };
    auto expectBound = [&](QObject* sender, const QString& signal, const QString& handler) {
        QVERIFY2(unbind(sender, signal, handler), qPrintable(handler));
        QVERIFY2(!unbind(sender, signal, handler), qPrintable(handler + " bound twice"));
    };
    for (QObject* button : { form->Button3, form->bUDPSEND, form->bSET_EEPROM })
        expectBound(button, "OnClick(QObject*)", button->objectName() + "Click(QObject*)");
    const auto upDowns = form->findChildren<UpDown*>();
    // The count guards the loop: with an empty list the loop would check nothing and still pass.
    QCOMPARE(upDowns.size(), 6);
    // The signatures are matched as text, so the button type has to carry its namespace exactly as
    // declared.
    for (UpDown* upDown : upDowns)
        expectBound(upDown, "OnClick(QObject*,zuvezuz::UDBtnType)",
            upDown->objectName() + "Click(QObject*,zuvezuz::UDBtnType)");
    const auto edits = form->findChildren<Edit*>();
    QCOMPARE(edits.size(), 16);
    for (Edit* edit : edits)
        expectBound(edit, "OnChange(QObject*)", edit->objectName() + "Change(QObject*)");

    // The UDP link's five events are bound in code.
    QVERIFY(form->NMUDP1->OnDataReceived && form->NMUDP1->OnDataSend && form->NMUDP1->OnStatus
        && form->NMUDP1->OnInvalidHost && form->NMUDP1->OnBufferInvalid);
}

void TestWindow::form1IsTheWindowWhileItLives()
{
    QCOMPARE(Form1, form.get());
    // Building the window alone must not start the receiving thread.
    QVERIFY(ReceiveThrd == nullptr);
    // Destroys the window in the middle of the test, so the null below has to come from its
    // destruction.
    form.reset();
    QVERIFY(Form1 == nullptr);
}

void TestWindow::form1IsNullAfterAFailedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime checks memory through a pipe of its own; with
    // every descriptor taken it reports a fault that is not there.
    QSKIP("needs spare file descriptors under the sanitizers");
#endif
    // With every file descriptor taken, the UDP link cannot make its socket
    // and the window's building throws.
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights. The cap of
    // 1024 keeps the loop below short, and the minimum leaves an already smaller limit alone.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    // Opens until the system refuses. Each descriptor is remembered so that it can be given back.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        held.push_back(fd);
    // A failing check returns from the function at once. The guard hands back the descriptors and
    // the limit on that path too; otherwise the tests that follow would find no descriptor free.
    auto release = qScopeGuard([&] {
        for (int fd : held)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
    });

    ScriptedDialogs otherDialogs;
    // The window from init is still alive, so Form1 was set before this line. C++ does not run the
    // destructor of an object whose constructor throws, so clearing Form1 cannot be left to
    // TForm1's destructor.
    QVERIFY_THROWS_EXCEPTION(UdpSockError, TForm1 failed(otherDialogs));
    QVERIFY(Form1 == nullptr);
}

// Only the chosen button of a radio group is a tab stop. The second row proves that the stop moves
// with the choice and the rest of the cycle stays as it is.
void TestWindow::tabCycle_data()
{
    QTest::addColumn<int>("itemIndex");
    QTest::newRow("COM1 chosen") << 0;
    QTest::newRow("COM3 chosen") << 2;
}

void TestWindow::tabCycle()
{
    QFETCH(int, itemIndex);
    // The index counts from 0 and the names from 1: index 2 is COM3, hence the + 1 when the
    // expected list is built.
    form->RadioGroup1->setItemIndex(itemIndex);
    showAndActivate(form.get());
    QCOMPARE(focusName(), QStringLiteral("Button3"));

    QStringList expected;
    for (const char* name : designedTabCycle)
        expected << (QByteArray(name) == "COM1" ? QStringLiteral("COM%1").arg(itemIndex + 1)
                                                : QString::fromLatin1(name));
    QStringList visited { focusName() };
    // The table has 30 entries with Button3 at both ends, so 29 key presses visit all 29 stops and
    // return to the start.
    for (int i = 1; i < int(std::size(designedTabCycle)); ++i) {
        // The key goes to whichever widget has the focus at that moment, so each step starts where
        // the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, expected);

    // Shift+Tab walks the same cycle backwards.
    QStringList backwards { focusName() };
    for (int i = 1; i < int(std::size(designedTabCycle)); ++i) {
        // Qt reports Shift+Tab as the key Backtab, with the Shift modifier still set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backwards << focusName();
    }
    // The list begins and ends with Button3, so reversed it still starts where the focus now is.
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(backwards, expected);
}

void TestWindow::bottomComponentsFollowTheBottomEdge()
{
    showAndActivate(form.get());
    const QRect edit1 = form->Edit1->geometry();
    const QRect group = form->GroupBox1->geometry();

    form->resize(1000, 900);
    // The status bar's top is 900 - 19 = 881. Layout follows the resize through the event loop, so
    // the value is polled.
    QTRY_COMPARE(form->StatusBar1->geometry(), QRect(0, 900 - 19, 1000, 19));
    // Memo1's own geometry is relative to the client area; it is mapped to window coordinates to
    // compare it with the window's bottom edge.
    const QPoint memoTopLeft = form->Memo1->mapTo(form.get(), QPoint(0, 0));
    // Top edge 900 - 19 - 170 = 711: the log keeps its height of 170, sits on the status bar and
    // takes the full width.
    QCOMPARE(QRect(memoTopLeft, form->Memo1->size()), QRect(0, 900 - 19 - 170, 1000, 170));
    QCOMPARE(form->Edit1->geometry(), edit1);
    QCOMPARE(form->GroupBox1->geometry(), group);
    QVERIFY(!form->clientArea->verticalScrollBar()->isVisible());

    // Smaller than the content: scroll bars, and nothing moves or shrinks.
    form->resize(500, 400);
    QTRY_VERIFY(form->clientArea->verticalScrollBar()->isVisible());
    QVERIFY(form->clientArea->horizontalScrollBar()->isVisible());
    // The content stops shrinking at its designed size; the height is Memo1's top of 552 plus its
    // 170.
    QCOMPARE(form->client->size(), QSize(748, 722));
    QCOMPARE(form->Memo1->geometry(), QRect(0, 552, 748, 170));
    QCOMPARE(form->Edit1->geometry(), edit1);
    // The status bar is not part of the scrolled content, so it follows the small window: top 400
    // - 19 = 381, width 500.
    QCOMPARE(form->StatusBar1->geometry(), QRect(0, 400 - 19, 500, 19));

    // Back at the designed size the content fits exactly, so the log returns to its place and no
    // scroll bar may stay behind.
    form->resize(748, 741);
    QTRY_COMPARE(form->Memo1->geometry(), QRect(0, 552, 748, 170));
    QTRY_VERIFY(!form->clientArea->verticalScrollBar()->isVisible());
}

void TestWindow::labelGrowsWithoutMovingAnything()
{
    form->show();
    QList<QRect> before;
    // The search goes through all levels, so the fields inside GroupBox1 are watched as well, each
    // in its own parent's coordinates.
    const auto widgets = form->client->findChildren<QWidget*>();
    for (QWidget* w : widgets)
        before << w->geometry();
    const QRect label1 = form->Label1->geometry();

    form->Label1->setCaption(QStringLiteral("255"));
    // Polled, so the event loop can bring the displayed text up to the caption before the width is
    // measured.
    QTRY_COMPARE(form->Label1->text(), QStringLiteral("255"));
    QVERIFY(form->Label1->width() > label1.width());
    QCOMPARE(form->Label1->pos(), label1.topLeft());
    QCOMPARE(form->Label1->height(), label1.height());
    // Relies on the widget list and the rectangles having the same order, index for index.
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i] != form->Label1)
            QCOMPARE(widgets[i]->geometry(), before[i]);
}

void TestWindow::accessibleNames()
{
    // The spoken numbers count from 1 while the object names count from 0: edit_IP_0 is part 1 and
    // edit_MAC_5 is byte 6.
    const QList<QPair<QWidget*, QString>> named = {
        { form->Edit1, "UDP port" },
        { form->Edit2, "UDP IP address, part 1" },
        { form->Edit5, "UDP IP address, part 4" },
        { form->edit_IP_0, "Board IP address, part 1" },
        { form->edit_PortNumber, "Board UDP port number" },
        { form->edit_MAC_5, "Board MAC address, byte 6" },
        { form->UpDown2, "Output byte 1" },
        { form->UpDown11, "PWM analog output value" },
        { form->UpDown1, "Control byte to send" },
        { form->bUDPSEND, "UDP send" },
        { form->Button3, "Clear the UDP logs" },
        { form->bSET_EEPROM, "Set EEPROM" },
        { form->Memo1, "Serial monitor" },
        { form->Memo2, "UDP status" },
        { form->Memo3, "Datagram log" },
        { form->RadioGroup1, "Serial port" },
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(ia);
        // Asked through the accessibility interface, the way a screen reader does, and not through
        // the widget's property.
        QCOMPARE(ia->text(QAccessible::Name), name);
    }
    // Every operable component has a name; none is left to guesswork.
    const auto all = form->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QString kind = kindOf(w);
        if (kind == "edit" || kind == "updown" || kind == "button" || kind == "memo")
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }

    // A data label is read by its text and described by what it shows.
    form->Label38->setCaption(QStringLiteral("12"));
    // The event loop does not run between the new caption and the query below, so the label is
    // updated by hand.
    form->Label38->repaintNow();
    QAccessibleInterface* days = QAccessible::queryAccessibleInterface(form->Label38);
    QCOMPARE(days->text(QAccessible::Name), QStringLiteral("12"));
    QCOMPARE(days->text(QAccessible::Description), QStringLiteral("PLC time, days"));
    for (zuvezuz::Label* label : { form->Label1, form->Label5, form->Label9, form->Label17,
             form->Label12, form->Label13, form->Label20, form->Label34, form->Label43,
             form->Label35, form->Label36, form->Label37, form->Label10 }) {
        QVERIFY2(!label->accessibleDescription().isEmpty(), qPrintable(label->objectName()));
        // A set name would take the place of the label's text, and a screen reader would announce
        // that fixed name instead of the current value. What the value means therefore belongs in
        // the description.
        QVERIFY(label->accessibleName().isEmpty());
    }
}

// Each log's find bar lies inside that log: no other control of the fixed
// layout goes under it, and a pattern's error is shown whole.
void TestWindow::findBarHidesNoControl()
{
    showAndActivate(form.get());
    for (Memo* memo : { form->Memo3, form->Memo2, form->Memo1 }) {
        // Remembered to prove at the end of the round that closing the bar gives the text its full
        // height back.
        const int textHeight = memo->viewport()->height();
        MemoFindBar* bar = memo->openFind();
        QVERIFY(bar->isVisible());
        // The bar, the log and the other controls have different parents, so all rectangles are
        // mapped to window coordinates before they are compared.
        const QRect barRect(bar->mapTo(form.get(), QPoint(0, 0)), bar->size());
        QVERIFY(QRect(memo->mapTo(form.get(), QPoint(0, 0)), memo->size()).contains(barRect));
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            // Leaves just the visible controls that can take the focus and lie outside this log.
            // The bar's own field and buttons are inside it and would otherwise count as covered.
            if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || widget == memo
                || memo->isAncestorOf(widget))
                continue;
            const QRect rect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
            QVERIFY2(!rect.intersects(barRect),
                qPrintable(memo->objectName() + " covers " + widget->objectName()));
        }
        // The log's text makes room: its lines end above the bar.
        QVERIFY(memo->viewport()->geometry().bottom() < bar->geometry().top());
        bar->regularExpression()->setChecked(true);
        // The opening parenthesis is never closed, which makes the text an invalid regular
        // expression.
        bar->field()->setText(QStringLiteral("missing (closing"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY(bar->status().startsWith(QLatin1String("bad pattern: ")));
        // The prefix "bad pattern: " takes 13 characters, so more than 30 in all means that at
        // least 18 are left for the reason.
        QVERIFY2(bar->status().size() > 30, qPrintable(bar->status()));
        auto* status = bar->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // The bar has several labels to choose from; the one whose text equals the status is the
        // one to measure. The check after the loop fails if none matched.
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == bar->status())
                status = label;
        QVERIFY(status && status->text() == bar->status());
        // heightForWidth gives the height the wrapped text needs at the present width. The label
        // must be at least that high and lie wholly inside the bar, or part of the message would
        // be cut off.
        QVERIFY2(status->height() >= status->heightForWidth(status->width())
                && QRect(QPoint(0, 0), bar->size()).contains(status->geometry()),
            qPrintable(memo->objectName()));
        bar->close();
        QCOMPARE(memo->viewport()->height(), textHeight);
    }
}

// Reads the link before the window is ever shown: these are the values from building, which the
// first activation then partly replaces. The local port is bound already at this point.
void TestWindow::linkTakesItsStoredValues()
{
    QCOMPARE(form->NMUDP1->RemoteHost, QStringLiteral("192.0.2.1"));
    QCOMPARE(form->NMUDP1->RemotePort, 8000);
    QCOMPARE(form->NMUDP1->LocalPort, 5002);
    QCOMPARE(form->NMUDP1->ReportLevel, 1);
    QCOMPARE(form->NMUDP1->boundPort(), 5002);
}

// The first activation replaces the remote host and raises ReportLevel from 1 to 8, while the port
// stays 8000. The test then writes values of its own and activates the window twice more; a
// repeated first-time setup would overwrite them.
void TestWindow::activationAppliesLinkSettingsOnce()
{
    showAndActivate(form.get());
    QCOMPARE(form->NMUDP1->RemoteHost, QStringLiteral("192.0.2.2"));
    QCOMPARE(form->NMUDP1->RemotePort, 8000);
    QCOMPARE(form->NMUDP1->ReportLevel, 8);

    // What later steps write must survive every later activation.
    form->NMUDP1->RemoteHost = QStringLiteral("10.208.4.20");
    form->NMUDP1->RemotePort = 7000;
    form->NMUDP1->ReportLevel = 2;

    // A second top-level window, needed so that the form can really lose the activation.
    QWidget other;
    other.resize(100, 100);
    auto switchAwayAndBack = [&] {
        showAndActivate(&other);
        QVERIFY(!form->isActiveWindow());
        showAndActivate(form.get());
    };
    // A modal box takes the activation and hands it back when it closes.
    dialogs->whileOpen = [&](const ScriptedDialogs::Box&) { switchAwayAndBack(); };
    dialogs->showMessage(QStringLiteral("Values not greater then 255!"));
    // Another program (window) takes the activation and gives it back.
    switchAwayAndBack();

    QCOMPARE(form->NMUDP1->RemoteHost, QStringLiteral("10.208.4.20"));
    QCOMPARE(form->NMUDP1->RemotePort, 7000);
    QCOMPARE(form->NMUDP1->ReportLevel, 2);
}

void TestWindow::minimisedStartActivatesWhenRestored()
{
    form->showMinimized();
    QCoreApplication::processEvents();
    // Leaves time for a stray activation to arrive; without the pause the check that ReportLevel
    // is still 1 would prove little.
    QTest::qWait(50);
    QCOMPARE(form->NMUDP1->ReportLevel, 1);
    form->showNormal();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The settings may be applied a little after the window counts as active, hence the polling.
    // Once the level has changed, the host can be compared directly.
    QTRY_COMPARE(form->NMUDP1->ReportLevel, 8);
    QCOMPARE(form->NMUDP1->RemoteHost, QStringLiteral("192.0.2.2"));
}

void TestWindow::statusAndDataSendLogToMemo2()
{
    // The handlers are called directly, so nothing is sent. A status text must reach the log as it
    // is, outer spaces included, whereas DataSend adds a fixed line of its own.
    form->NMUDP1Status(form->NMUDP1.get(), QStringLiteral("Sending Data"));
    form->NMUDP1DataSend(form->NMUDP1.get());
    form->NMUDP1Status(form->NMUDP1.get(), QStringLiteral("  any text, unchanged "));
    QCOMPARE(form->Memo2->lines(),
        QStringList({ "Sending Data", "Data sent.", "  any text, unchanged " }));
    QCOMPARE(form->Memo3->text(), QString());
}

void TestWindow::invalidHostAsksForAHost_data()
{
    // The rows separate the two results: handled follows the confirmation alone, the host follows
    // the answer. Confirming an unchanged or even an empty text still counts as handled;
    // cancelling leaves the host as it was.
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("hostAfter");
    QTest::newRow("confirmed with a new host") << true << "127.0.0.1"
                                               << "127.0.0.1";
    QTest::newRow("confirmed unchanged") << true << "10..4.20"
                                         << "10..4.20";
    QTest::newRow("confirmed empty") << true << ""
                                     << "";
    QTest::newRow("cancelled") << false << ""
                               << "10..4.20";
}

void TestWindow::invalidHostAsksForAHost()
{
    QFETCH(bool, confirm);
    QFETCH(QString, answer);
    QFETCH(QString, hostAfter);

    form->NMUDP1->RemoteHost = QStringLiteral("10..4.20");
    if (confirm)
        dialogs->answerOk(answer);
    else
        dialogs->answerCancel();
    // Passed by reference as the handler's result. It starts as false, so only the handler can
    // turn it true.
    bool handled = false;
    form->NMUDP1InvalidHost(handled);

    QCOMPARE(handled, confirm);
    QCOMPARE(form->NMUDP1->RemoteHost, hostAfter);
    // Exactly one box, so the answer is taken as given and not asked for again, even when it is
    // empty.
    QCOMPARE(dialogs->shown.size(), size_t(1));
    const ScriptedDialogs::Box& box = dialogs->shown.front();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(box.caption, QStringLiteral("Invalid host"));
    QCOMPARE(box.text, QStringLiteral("Specify valid hostname: "));
    // The prompt starts from the current host, so the user can correct it instead of typing it
    // anew.
    QCOMPARE(box.initialValue, QStringLiteral("10..4.20"));
}

void TestWindow::bufferInvalidShowsItsMessage()
{
    // Through the link: an empty buffer fails the send after the message.
    QVERIFY_THROWS_EXCEPTION(UdpSockError, form->NMUDP1->SendBuffer("", 0));
    QCOMPARE(dialogs->messages(), QStringList({ "Buffer Invalid: Buffer contains no data" }));

    bool handled = false;
    QByteArray buff;
    int length = 0;
    // Called directly this time, to see the flag itself. It stays false, and the message appears a
    // second time, which gives the 2 below.
    form->NMUDP1BufferInvalid(handled, buff, length);
    QVERIFY(!handled);
    QCOMPARE(dialogs->messages().size(), 2);
}

void TestWindow::sendThroughTheLinkLogsBothLines()
{
    QUdpSocket board;
    // Port 0 lets the system pick a free port; the link is pointed at it below through localPort.
    QVERIFY(board.bind(QHostAddress::LocalHost, 0));
    // The window has to be activated before the link is set up: the first activation writes the
    // remote host, and coming later it would replace the loopback address.
    showAndActivate(form.get());

    form->NMUDP1->RemoteHost = QStringLiteral("127.0.0.1");
    form->NMUDP1->RemotePort = board.localPort();
    const QByteArray datagram(80, '\x46');
    form->NMUDP1->SendBuffer(datagram.constData(), int(datagram.size()));
    // Both lines must be there as soon as SendBuffer returns, with no event loop in between: the
    // status first, then the line from DataSend.
    QCOMPARE(form->Memo2->lines(), QStringList({ "Sending Data", "Data sent." }));
    // The datagram travels through the system's network stack, so its arrival is waited for.
    QTRY_VERIFY(board.hasPendingDatagrams());
    QCOMPARE(board.receiveDatagram().data(), datagram);

    // A host that cannot be resolved, prompt cancelled: the send fails and
    // nothing more reaches the log.
    form->NMUDP1->RemoteHost = QStringLiteral("10..4.20");
    dialogs->answerCancel();
    QVERIFY_THROWS_EXCEPTION(
        UdpSockError, form->NMUDP1->SendBuffer(datagram.constData(), int(datagram.size())));
    QCOMPARE(dialogs->shown.size(), size_t(1));
    QCOMPARE(dialogs->shown.front().initialValue, QStringLiteral("10..4.20"));
    // Still the two lines of the first send, so the failed one logged neither a status nor a "Data
    // sent.".
    QCOMPARE(form->Memo2->lineCount(), 2);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
