// What the window keeps between runs, against real settings files: a round
// trip, values of other groups left alone, a damaged or unreadable file, and
// values that are not of their kind.
#include <QtTest>

#include "window_settings.h"

#include <QSettings>

using zuvezuz::loadWindowSettings;
using zuvezuz::saveWindowSettings;
using zuvezuz::SettingsLoad;
using zuvezuz::WindowSettings;

namespace {

// Checks how window settings are loaded and saved, using real INI files. init() hands each case a
// fresh path; the case puts bytes or a folder there, or leaves it empty, then loads and compares
// the settings, the dropped keys and the note for the user. Saving is tested by a round trip and
// by a path that cannot be written. A failed QVERIFY in writeFile returns from writeFile alone:
// the case is marked as failed, but its caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The store ends with the call, so a test looks at the returned result and holds no QSettings open
// on the path.
SettingsLoad loadFrom(const QString& path)
{
    QSettings store(path, QSettings::IniFormat);
    return loadWindowSettings(store);
}

} // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot before each test function, and again before each data row.
    void init()
    {
        // A file of its own per case: Qt keeps a file's contents cached by its path.
        QVERIFY(dir_.isValid());
        // Rows of one function share its name, so the counter keeps their paths apart. The path is
        // only composed here and nothing is created, which noFileGivesTheDefaultsQuietly() depends
        // on.
        path_ = dir_.filePath(
            QStringLiteral("%1-%2.conf").arg(QTest::currentTestFunction()).arg(++case_));
    }

    void roundTripKeepsOtherGroups();
    void noFileGivesTheDefaultsQuietly();
    void damagedOrUnreadableFile_data();
    void damagedOrUnreadableFile();
    void valuesNotOfTheirKind_data();
    void valuesNotOfTheirKind();
    void unwritableFileIsSaid();

private:
    QTemporaryDir dir_;
    QString path_;
    int case_ = 0;
};

void TestWindowSettings::roundTripKeepsOtherGroups()
{
    // A foreign group is planted first, to be looked up again after the save.
    writeFile(path_, "[trends]\ngeometry=kept\n");
    WindowSettings settings;
    // Edit1 has five characters and gets the text " $5": the leading space has to survive the file
    // as well.
    for (const QString& name : WindowSettings::fieldNames())
        settings.fieldTexts.insert(name, QStringLiteral(" $%1").arg(name.size()));
    // The whole maps are compared below, so the key has to come back with an empty text and not go
    // missing.
    settings.fieldTexts.insert(QStringLiteral("Edit1"), QString()); // an emptied field
    settings.portChoice = 2;
    // Devices as each system names them.
#ifdef _WIN32
    settings.portDevices = { QStringLiteral("\\\\.\\COM7"), QString(), QStringLiteral("COM12"),
        QStringLiteral("\\\\.\\a port with space") };
#else
    settings.portDevices
        = { QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50-if00-port0"), QString(),
              QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/pts/12 with space") };
#endif
    // The length is given because the bytes contain zeros, and a plain C string would end at the
    // first one.
    settings.geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
    {
        // The block ends this store before the file is loaded. QSettings objects alive together on
        // one path share their contents in memory.
        QSettings store(path_, QSettings::IniFormat);
        QVERIFY(saveWindowSettings(store, settings));
    }

    const SettingsLoad load = loadFrom(path_);
    QVERIFY(!load.unreadable);
    QCOMPARE(load.dropped, QStringList());
    QCOMPARE(load.note(path_), QString());
    QCOMPARE(load.settings.fieldTexts, settings.fieldTexts);
    QCOMPARE(load.settings.portChoice, 2);
    QCOMPARE(load.settings.portDevices, settings.portDevices);
    QCOMPARE(load.settings.geometry, settings.geometry);
    QSettings other(path_, QSettings::IniFormat);
    QCOMPARE(other.value("trends/geometry").toString(), QString("kept"));
}

void TestWindowSettings::noFileGivesTheDefaultsQuietly()
{
    const SettingsLoad load = loadFrom(path_);
    QVERIFY(!load.unreadable);
    QVERIFY(load.settings.fieldTexts.isEmpty());
    // With no stored choice the value is -1, which cannot be mistaken for a slot number.
    QCOMPARE(load.settings.portChoice, -1);
    QCOMPARE(load.settings.portDevices, (std::array<QString, 4> {}));
    QVERIFY(load.settings.geometry.isEmpty());
    QCOMPARE(load.note(path_), QString());
    // Reading makes no file.
    QVERIFY(!QFile::exists(path_));
}

void TestWindowSettings::damagedOrUnreadableFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::newRow("section header cut") << QByteArray("[fields\nEdit1=5\n") << false;
    // Thirteen bytes, counted out because of the NUL among them.
    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe\x00garbage\n", 13) << false;
    QTest::newRow("NUL blocks left by a crash") << QByteArray(4096, '\0') << false;
    // The last byte opens a two-byte UTF-8 character whose second byte is absent.
    QTest::newRow("cut inside a character") << QByteArray("[fields]\nEdit1=5\xc3") << false;
    QTest::newRow("a folder in the file's place") << QByteArray() << true;
}

void TestWindowSettings::damagedOrUnreadableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    if (folder)
        QVERIFY(QDir().mkpath(path_));
    else
        writeFile(path_, content);

    const SettingsLoad load = loadFrom(path_);
    QVERIFY(load.unreadable);
    // Everything at its default, even what could be read.
    QVERIFY(load.settings.fieldTexts.isEmpty());
    QCOMPARE(load.settings.portChoice, -1);
    QCOMPARE(load.note(path_),
        QStringLiteral("Settings file %1 is damaged or cannot be read: the defaults are used")
            .arg(path_));
}

void TestWindowSettings::valuesNotOfTheirKind_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::newRow("field text too long")
        << QByteArray("[fields]\nEdit2=") + QByteArray(33, '1') << "fields/Edit2";
    // The file holds a backslash and a t, which QSettings turns into a tab on reading.
    QTest::newRow("control character") << QByteArray("[fields]\nEdit3=1\\t2") << "fields/Edit3";
    // QSettings splits an unquoted value at its commas, so this arrives as a string list.
    QTest::newRow("a list, not a text")
        << QByteArray("[fields]\nedit_MAC_0=1, 2") << "fields/edit_MAC_0";
    QTest::newRow("a byte array, not a text")
        << QByteArray("[fields]\nedit_IP_0=@ByteArray(1)") << "fields/edit_IP_0";
    // There are four device slots; counted from 0, choice 4 is the first one past the end.
    QTest::newRow("choice out of range") << QByteArray("[serial]\nchoice=4") << "serial/choice";
    QTest::newRow("choice not a number") << QByteArray("[serial]\nchoice=COM1") << "serial/choice";
    QTest::newRow("device not an absolute path")
        << QByteArray("[serial]\nCOM2=ttyUSB0") << "serial/COM2";
    // Without the @ByteArray(...) wrapper QSettings reads a text, the reverse of the edit_IP_0
    // row.
    QTest::newRow("geometry as a text")
        << QByteArray("[window]\ngeometry=100x200") << "window/geometry";
}

void TestWindowSettings::valuesNotOfTheirKind()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    // A sound value beside the unsound one is still taken.
    writeFile(path_, line + "\n\n[fields]\nEdit5=77\n");

    const SettingsLoad load = loadFrom(path_);
    QVERIFY(!load.unreadable);
    QCOMPARE(load.dropped, QStringList { key });
    // Rows about a field put a second [fields] header into the file, and Edit5 has to be found
    // under it all the same.
    QCOMPARE(load.settings.fieldTexts.value("Edit5"), QString("77"));
    // Takes the part after the slash, so fields/Edit2 is looked up as Edit2.
    QVERIFY(!load.settings.fieldTexts.contains(key.section('/', 1)));
    QCOMPARE(load.settings.portChoice, -1);
    QCOMPARE(load.settings.portDevices, (std::array<QString, 4> {}));
    QVERIFY(load.settings.geometry.isEmpty());
    QCOMPARE(load.note(path_),
        QStringLiteral("Settings file %1: defaults used for %2 (not valid)").arg(path_, key));
}

void TestWindowSettings::unwritableFileIsSaid()
{
    // A folder cannot be opened as a file whatever rights the user has, so this holds for root
    // too.
    QVERIFY(QDir().mkpath(path_));
    QSettings store(path_, QSettings::IniFormat);
    QVERIFY(!saveWindowSettings(store, WindowSettings {}));
    // The failed save must not have put a file in the folder's place.
    QVERIFY(QFileInfo(path_).isDir());
}

QTEST_GUILESS_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
