// The serial devices the port choice's menu lists, from a fake device tree
// of symlinks to pseudo-terminals; and the device behind each choice: the
// operator's pick, ZUVEZUZ_COMn, the remembered device, the default.
#include <QtTest>

#include "device_list.h"
#include "fake_device_tree.h"
#include "port_names.h"
#include "pty_pair.h"

using zuvezuz::serial::listSerialDevices;
using zuvezuz::serial::PortDevices;
using zuvezuz::serial::SerialDevice;

namespace {

// Flattens a list to one line of text per device, so a single QCOMPARE checks fields, count and
// order together, and a failure prints both lists in readable form.
QString describe(const std::vector<SerialDevice>& devices)
{
    QStringList lines;
    for (const SerialDevice& d : devices)
        lines << QString::fromStdString(d.path + " | " + d.plainPath + " | " + d.description);
    return lines.join('\n');
}

} // namespace

// Choices are counted from 0 here: index 1 is COM2 and its default is /dev/ttyS1, index 3 is COM4.
class TestPortDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listFromAFakeTree();
    void missingFoldersListNothing();
    void deviceBehindAChoice_data();
    void deviceBehindAChoice();
    void choicesByName();
};

void TestPortDevices::listFromAFakeTree()
{
    FakeDeviceTree tree;
    // Several nodes share one pseudo-terminal on purpose: each node must be listed in its own
    // right, even when others lead to the same device.
    PtyPair a, b, c;
    QVERIFY(tree.ok() && a.ok() && b.ok() && c.ok());
    const std::string ptyA = a.slavePath().toStdString();
    const std::string ptyB = b.slavePath().toStdString();
    const std::string ptyC = c.slavePath().toStdString();

    // ttyUSB10 is there for the order: nodes sort by number, so it comes after ttyUSB2, where
    // plain text order would put it before.
    for (const char* name : { "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10" })
        QVERIFY(tree.addNode(name, ptyA));
    QVERIFY(tree.addNode("ttyUSB3", "/dev/zuvezuz-gone")); // a node whose device went
    QVERIFY(tree.addNode("ttyUSBx", ptyA)); // no number: no serial node
    QVERIFY(tree.addNode("tty0", ptyA)); // a console, not a serial port
    QVERIFY(tree.addNode("ttyACM0", ptyB));
    // These three differ only in port type: ttyS0 has a non-zero one and is listed, ttyS1 has 0
    // and is left out, ttyS2 gets none at all and is still listed.
    for (const char* name : { "ttyS0", "ttyS1", "ttyS2" })
        QVERIFY(tree.addNode(name, ptyC));
    tree.setPortType("ttyS0", "4");
    tree.setPortType("ttyS1", "0"); // a node with no UART behind it
    // Linked before the FTDI name but expected after it, so the order in which links were made
    // must not show in the list.
    QVERIFY(
        tree.addById("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB1"));
    QVERIFY(tree.addById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0"));
    QVERIFY(tree.addById("usb-FTDI_gone-if00-port0", "ttyUSB9")); // a stale link
    // The last text equals the product, so it is not repeated in parentheses: the description
    // stays "FTDI FT232R USB UART".
    QVERIFY(tree.describeUsb("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "FT232R USB UART"));
    // The product already begins with the maker's name, which is therefore not put in front again;
    // the last text differs from the product and follows in parentheses.
    QVERIFY(tree.describeUsb(
        "ttyUSB2", "1-3", "Silicon Labs", "Silicon Labs CP2102 USB to UART", "CP2102 Interface"));
    QVERIFY(tree.describeUsb("ttyACM0", "1-2", "Arduino (www.arduino.cc)", "Arduino Uno"));

    // Each entry holds the path to open, the plain node and the description. Without a stable name
    // the first two are equal. The order is ttyUSB by number, then ttyACM, then ttyS.
    const std::vector<SerialDevice> expected {
        { tree.byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"), tree.node("ttyUSB0"),
            "FTDI FT232R USB UART" },
        { tree.byId("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"),
            tree.node("ttyUSB1"), "" },
        { tree.node("ttyUSB2"), tree.node("ttyUSB2"),
            "Silicon Labs CP2102 USB to UART (CP2102 Interface)" },
        { tree.node("ttyUSB10"), tree.node("ttyUSB10"), "" },
        { tree.node("ttyACM0"), tree.node("ttyACM0"), "Arduino (www.arduino.cc) Arduino Uno" },
        { tree.node("ttyS0"), tree.node("ttyS0"), "" },
        { tree.node("ttyS2"), tree.node("ttyS2"), "" },
    };
    QCOMPARE(describe(listSerialDevices(tree.folders())), describe(expected));

    // An adapter unplugged: its node goes, and with it its stable name.
    QVERIFY(tree.remove(tree.node("ttyUSB1")));
    // Index 1 is the Prolific adapter on ttyUSB1; the other entries must keep their content and
    // their order.
    std::vector<SerialDevice> afterUnplug = expected;
    afterUnplug.erase(afterUnplug.begin() + 1);
    QCOMPARE(describe(listSerialDevices(tree.folders())), describe(afterUnplug));
}

void TestPortDevices::missingFoldersListNothing()
{
    QVERIFY(listSerialDevices({ "/zuvezuz-none/dev", "/zuvezuz-none/by-id", "/zuvezuz-none/sys" })
                .empty());
    // A tree with devices but no sysfs still lists them, without descriptions.
    FakeDeviceTree tree;
    PtyPair a;
    QVERIFY(tree.addNode("ttyUSB0", a.slavePath().toStdString()));
    QVERIFY(tree.addById("usb-x-if00-port0", "ttyUSB0"));
    auto folders = tree.folders();
    folders.sysClassTty = "/zuvezuz-none/sys";
    // The stable name is still found, since it comes from the by-id folder; only the description
    // depends on sysfs.
    QCOMPARE(describe(listSerialDevices(folders)),
        describe({ { tree.byId("usb-x-if00-port0"), tree.node("ttyUSB0"), "" } }));
}

void TestPortDevices::deviceBehindAChoice_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("picked"); // null: no pick
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("keeps");

    // A null QString means that pick() is not called, while "" is a pick of the empty path. The
    // two give different results, so they must not be interchanged in the rows.
    const QString none;
    QTest::newRow("default") << ""
                             << "" << none << "/dev/ttyS1"
                             << "";
    QTest::newRow("remembered") << "/dev/serial/by-id/usb-a"
                                << "" << none << "/dev/serial/by-id/usb-a"
                                << "/dev/serial/by-id/usb-a";
    QTest::newRow("variable overrides for the run, is never kept")
        << "/dev/serial/by-id/usb-a"
        << "/dev/pts/7" << none << "/dev/pts/7"
        << "/dev/serial/by-id/usb-a";
    QTest::newRow("a pick beats the variable and is kept") << "/dev/serial/by-id/usb-a"
                                                           << "/dev/pts/7"
                                                           << "/dev/ttyACM0"
                                                           << "/dev/ttyACM0"
                                                           << "/dev/ttyACM0";
    // The empty pick also clears the remembered path, hence the empty last column.
    QTest::newRow("an empty pick is the default, whatever the variable")
        << "/dev/serial/by-id/usb-a"
        << "/dev/pts/7"
        << ""
        << "/dev/ttyS1"
        << "";
}

void TestPortDevices::deviceBehindAChoice()
{
    QFETCH(QString, remembered);
    QFETCH(QString, variable);
    QFETCH(QString, picked);
    QFETCH(QString, opens);
    QFETCH(QString, keeps);

    // Rows with an empty text leave the variable set but empty, which must count the same as not
    // set.
    qputenv("ZUVEZUZ_COM2", variable.toUtf8());
    PortDevices devices;
    devices.remember(1, remembered.toStdString());
    if (!picked.isNull())
        devices.pick(1, picked.toStdString());
    // A choice without a device would show as "?" in the failure message instead of reading an
    // empty optional.
    QCOMPARE(QString::fromStdString(devices.devicePath(1).value_or("?")), opens);
    QCOMPARE(QString::fromStdString(devices.remembered(1)), keeps);
    // The other choices are untouched.
    QCOMPARE(QString::fromStdString(devices.devicePath(2).value_or("?")),
        qEnvironmentVariableIsEmpty("ZUVEZUZ_COM3") ? QString("/dev/ttyS2")
                                                    : qEnvironmentVariable("ZUVEZUZ_COM3"));
    qunsetenv("ZUVEZUZ_COM2");
}

void TestPortDevices::choicesByName()
{
    qunsetenv("ZUVEZUZ_COM4");
    PortDevices devices;
    devices.pick(3, "/dev/ttyUSB4");
    // A remembered device read after a pick does not undo the pick.
    devices.remember(3, "/dev/ttyUSB9");
    QCOMPARE(devices.devicePath("COM4").value_or("?"), std::string("/dev/ttyUSB4"));
    // Names match exactly and with case: "com4" fails although "COM4" works, and a device path is
    // not taken as a name.
    for (const char* name : { "ERROR", "COM5", "com4", "/dev/ttyS3" })
        QVERIFY2(!devices.devicePath(name), name);
    // The nearest indexes outside the valid 0 to 3. For these devicePath() gives no value, while
    // remembered() gives an empty string.
    for (const int index : { -1, 4 }) {
        QVERIFY(!devices.devicePath(index));
        devices.pick(index, "/dev/ttyUSB0"); // ignored, no crash
        QCOMPARE(devices.remembered(index), std::string());
    }
}

QTEST_GUILESS_MAIN(TestPortDevices)
#include "test_port_devices.moc"
