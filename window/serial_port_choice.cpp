// The port choice's devices: which device each of COM1..COM4 opens, the
// context menu that picks it (the mouse's right button, the Menu key or
// Shift+F10 on a choice, Ctrl+Shift+P anywhere in the window), and "Close
// port", which releases an open port as a lost device does.
#include "Unit1.h"

#include "port_device_menu.h"
#include "serial_trace.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRadioButton>

void TForm1::bindPortChoice()
{
    m_portMenu = new zuvezuz::PortDeviceMenu(
        [this] { return zuvezuz::serial::listSerialDevices(m_deviceFolders); }, this);
    connect(m_portMenu, &zuvezuz::PortDeviceMenu::devicePicked, this, &TForm1::pickPortDevice);
    connect(m_portMenu, &zuvezuz::PortDeviceMenu::otherRequested, this, &TForm1::askForPortDevice);
    connect(
        m_portMenu, &zuvezuz::PortDeviceMenu::closePortRequested, this, &TForm1::closeSerialPort);

    // A disabled widget takes no events of its own, but its filters see them:
    // "Close port" is reached while an open port keeps the choice disabled.
    RadioGroup1->installEventFilter(this);
    for (int index = 0; index < zuvezuz::serial::kPortChoiceCount; ++index)
        if (QRadioButton* choice = RadioGroup1->button(index))
            choice->installEventFilter(this);

    // The keyboard's way in while the choice is disabled and cannot take the focus.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const int index = std::max(0, RadioGroup1->itemIndex());
        QWidget* anchor = RadioGroup1->button(index);
        if (!anchor)
            anchor = RadioGroup1;
        showPortMenu(index, anchor->mapToGlobal(anchor->rect().center()));
    });
}

int TForm1::portChoiceOf(const QObject* watched) const
{
    if (watched == RadioGroup1)
        return std::max(0, RadioGroup1->itemIndex());
    for (int index = 0; index < zuvezuz::serial::kPortChoiceCount; ++index)
        if (watched == RadioGroup1->button(index))
            return index;
    return -1;
}

bool TForm1::handlePortChoiceEvent(int choice, QWidget& widget, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu) {
        // Some platforms follow the Menu key with a context menu event of
        // their own: the menu is open already then.
        const auto* request = static_cast<QContextMenuEvent*>(e);
        if (!m_portMenu->isVisible())
            showPortMenu(choice,
                request->reason() == QContextMenuEvent::Keyboard
                    ? widget.mapToGlobal(widget.rect().center())
                    : request->globalPos());
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool menuKey = key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (menuKey) {
            showPortMenu(choice, widget.mapToGlobal(widget.rect().center()));
            return true;
        }
    }
    return false;
}

void TForm1::showPortMenu(int index, const QPoint& globalPos)
{
    const std::optional<std::string> device = m_portDevices.devicePath(index);
    if (!device)
        return;
    m_portMenu->prepare(index, QString::fromStdString(*device), hComm->isOpen());
    m_portMenu->popup(globalPos);
}

void TForm1::showPortDevices()
{
    // Each choice's tool tip names the device it opens, so an operator can
    // tell which adapter COM1 is on this machine.
    for (int index = 0; index < zuvezuz::serial::kPortChoiceCount; ++index) {
        QRadioButton* choice = RadioGroup1->button(index);
        if (!choice)
            continue;
        const QString device = QString::fromStdString(m_portDevices.devicePath(index).value_or(""));
        choice->setToolTip(device);
        choice->setAccessibleDescription(QStringLiteral("Opens %1").arg(device));
    }
}

void TForm1::pickPortDevice(int index, const QString& path)
{
    m_portDevices.pick(index, path.toStdString());
    // A device picked for a choice is meant to be used: the choice is taken too.
    RadioGroup1->setItemIndex(index);
    showPortDevices();
}

void TForm1::askForPortDevice(int index)
{
    QString path = QString::fromStdString(m_portDevices.devicePath(index).value_or(""));
    if (!dialogs().inputQuery(
            QStringLiteral("COM%1").arg(index + 1), QStringLiteral("Device path:"), path))
        return;
    path = path.trimmed();
    if (path.isEmpty())
        return;
    if (!path.startsWith(QLatin1Char('/'))) {
        dialogs().showMessage(QStringLiteral("A device path starts with /"));
        return;
    }
    pickPortDevice(index, path);
}

void TForm1::closeSerialPort()
{
    if (!hComm->isOpen())
        return;
    const QString line
        = QStringLiteral("%1 (%2) closed").arg(m_serialPortName, hComm->devicePath());
    ReceiveThrd = nullptr;
    // What the monitor had read is shown before the line that says so.
    hComm->close();
    qCInfo(zuvezuz::serial::lcSerialTrace, "%s", qUtf8Printable(line));
    statusReport().clear(zuvezuz::StatusTopic::SerialPort);
    serialPortEnded(line);
}
