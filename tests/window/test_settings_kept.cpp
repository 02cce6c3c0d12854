// The window's settings across a restart: what the operator left is there at
// the next start (fields, the chosen port and its device, the window's
// place); a stored text the field would refuse, or a damaged file, gives the
// description's values and a note in the status bar, never a box.
#include <QtTest>

#include "Unit1.h"
#include "scripted_dialogs.h"
#include "serial_panel/port_device_menu.h"

#include <QRadioButton>

using zuvezuz::ScriptedDialogs;
using zuvezuz::WindowSettings;

namespace {

// A device picked with "Other…", and the system's own device of COM1.
#ifdef _WIN32
const QString kPickedDevice = QStringLiteral("\\\\.\\COM7");
const QString kFirstSystemDevice = QStringLiteral("\\\\.\\COM1");
#else
const QString kPickedDevice
    = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50-if00-port0");
const QString kFirstSystemDevice = QStringLiteral("/dev/ttyS0");
#endif

QMap<QString, QString> fieldTexts(const TForm1& form)
{
    QMap<QString, QString> texts;
    for (const QString& name : WindowSettings::fieldNames())
        texts.insert(name, form.findChild<zuvezuz::Edit*>(name)->text());
    return texts;
}

} // namespace

class TestSettingsKept : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restartRestoresWhatWasLeft();
    void storedTextsAFieldRefusesAreNotRestored();
    void damagedFileStartsWithTheDefaults();

private:
    std::unique_ptr<TForm1> start();
    void writeFile(const QByteArray& bytes);

    QTemporaryDir dir_;
    QString path_;
    int case_ = 0;
    ScriptedDialogs dialogs_;
    // The texts of a window started without any stored settings.
    QMap<QString, QString> designed_;
};

void TestSettingsKept::initTestCase()
{
    for (const char* each : { "ZUVEZUZ_COM1", "ZUVEZUZ_COM2", "ZUVEZUZ_COM3", "ZUVEZUZ_COM4" })
        qunsetenv(each);
    TForm1 plain(dialogs_);
    designed_ = fieldTexts(plain);
    QCOMPARE(designed_.value("Edit2"), QString("10"));
    QCOMPARE(designed_.value("Edit1"), QString("8000"));
}

void TestSettingsKept::init()
{
    QVERIFY(dir_.isValid());
    // A file of its own per case: Qt keeps a file's contents cached by its path.
    path_ = dir_.filePath(QStringLiteral("zuvezuz-%1.conf").arg(++case_));
    dialogs_.shown.clear();
}

void TestSettingsKept::cleanup() { QCOMPARE(dialogs_.shown.size(), size_t(0)); }

std::unique_ptr<TForm1> TestSettingsKept::start()
{
    auto form = std::make_unique<TForm1>(dialogs_);
    form->keepSettingsIn(std::make_unique<QSettings>(path_, QSettings::IniFormat));
    return form;
}

void TestSettingsKept::writeFile(const QByteArray& bytes)
{
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestSettingsKept::restartRestoresWhatWasLeft()
{
    QMap<QString, QString> left;
    QPoint place;
    {
        std::unique_ptr<TForm1> form = start();
        // A fresh user: the description's texts, exactly, and no note.
        QCOMPARE(fieldTexts(*form), designed_);
        QCOMPARE(form->statusReport().text(), QString());

        form->Edit2->setText("127");
        form->Edit5->setText("  $1");
        form->edit_MAC_5->setText("0x2A");
        form->edit_PortNumber->setText(QString());
        dialogs_.answerOk(kPickedDevice);
        form->showPortMenu(2, {});
        form->portMenu().otherAction()->trigger();
        form->portMenu().hide();
        dialogs_.shown.clear();
        form->show();
        form->move(form->pos() + QPoint(37, 23));
        place = form->pos();
        left = fieldTexts(*form);
        form->close();
    }
    std::unique_ptr<TForm1> form = start();
    QCOMPARE(fieldTexts(*form), left);
    QCOMPARE(form->Edit2->text(), QString("127"));
    QCOMPARE(form->RadioGroup1->itemIndex(), 2);
    QCOMPARE(form->RadioGroup1->button(2)->toolTip(), kPickedDevice);
    QCOMPARE(form->RadioGroup1->button(0)->toolTip(), kFirstSystemDevice);
    form->show();
    QTRY_COMPARE(form->pos(), place);
    QCOMPARE(form->statusReport().text(), QString());
}

void TestSettingsKept::storedTextsAFieldRefusesAreNotRestored()
{
    writeFile("[fields]\nEdit1=9000\nEdit2=300\nEdit3=abc\nEdit4=1\n[serial]\nchoice=9\n");
    std::unique_ptr<TForm1> form = start();
    QMap<QString, QString> expected = designed_;
    expected["Edit4"] = "1";
    QCOMPARE(fieldTexts(*form), expected);
    QCOMPARE(form->RadioGroup1->itemIndex(), 0);
    QCOMPARE(form->statusReport().text(),
        QStringLiteral("Settings file %1: defaults used for serial/choice, fields/Edit1, "
                       "fields/Edit2, fields/Edit3 (not valid)")
            .arg(path_));
}

void TestSettingsKept::damagedFileStartsWithTheDefaults()
{
    writeFile(QByteArray("[fields]\nEdit2=127\n") + QByteArray(512, '\0'));
    {
        std::unique_ptr<TForm1> form = start();
        QCOMPARE(fieldTexts(*form), designed_);
        QCOMPARE(form->statusReport().text(),
            QStringLiteral("Settings file %1 is damaged or cannot be read: the defaults are used")
                .arg(path_));
        form->close();
    }
    // The file written at the end is sound again.
    std::unique_ptr<TForm1> form = start();
    QCOMPARE(form->statusReport().text(), QString());
    QCOMPARE(fieldTexts(*form), designed_);
}

QTEST_MAIN(TestSettingsKept)
#include "test_settings_kept.moc"
