#include "serial_panel/port_chooser.h"

#include "announcer.h"
#include "port_choice.h"
#include "radio_group.h"
#include "serial_panel/port_device_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

namespace zuvezuz {

PortChooser::PortChooser(
    RadioGroup& choice, QWidget& window, std::function<bool()> portOpen, QObject* parent)
    : QObject(parent), m_choice(choice), m_portOpen(std::move(portOpen)),
      m_menu(std::make_unique<PortDeviceMenu>(
          [this] { return serial::listSerialDevices(m_folders); }, &window))
{
    connect(m_menu.get(), &PortDeviceMenu::devicePicked, this, &PortChooser::pick);
    connect(m_menu.get(), &PortDeviceMenu::otherRequested, this, [this](int index) {
        Q_EMIT devicePathWanted(
            index, QString::fromStdString(m_devices.devicePath(index).value_or("")));
    });
    connect(
        m_menu.get(), &PortDeviceMenu::closePortRequested, this, &PortChooser::closePortRequested);

    // A disabled widget takes no events of its own, but its filters see them:
    // "Close port" is reached while an open port keeps the choice disabled.
    m_choice.installEventFilter(this);
    for (int index = 0; index < serial::kPortChoiceCount; ++index)
        if (QRadioButton* button = m_choice.button(index))
            button->installEventFilter(this);

    // The keyboard's way in while the choice is disabled and cannot take the focus.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    window.addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const int index = std::max(0, m_choice.itemIndex());
        QWidget* anchor = m_choice.button(index);
        if (!anchor)
            anchor = &m_choice;
        showMenu(index, anchor->mapToGlobal(anchor->rect().center()), true);
    });
    showDevices();
}

PortChooser::~PortChooser() = default;

QString PortChooser::chosenPortName() const
{
    return QString::fromStdString(portNameForChoice(m_choice.itemIndex()));
}

void PortChooser::remember(int index, const std::string& path)
{
    m_devices.remember(index, path);
    showDevices();
}

int PortChooser::choiceOf(const QObject* watched) const
{
    if (watched == &m_choice)
        return std::max(0, m_choice.itemIndex());
    for (int index = 0; index < serial::kPortChoiceCount; ++index)
        if (watched == m_choice.button(index))
            return index;
    return -1;
}

bool PortChooser::eventFilter(QObject* watched, QEvent* e)
{
    if (const int index = choiceOf(watched); index >= 0)
        if (handleChoiceEvent(index, *static_cast<QWidget*>(watched), e))
            return true;
    return QObject::eventFilter(watched, e);
}

bool PortChooser::handleChoiceEvent(int index, QWidget& widget, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu) {
        // Some platforms follow the Menu key with a context menu event of
        // their own: the menu is open already then.
        const auto* request = static_cast<QContextMenuEvent*>(e);
        const bool fromKeyboard = request->reason() == QContextMenuEvent::Keyboard;
        if (!m_menu->isVisible())
            showMenu(index,
                fromKeyboard ? widget.mapToGlobal(widget.rect().center()) : request->globalPos(),
                fromKeyboard);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool menuKey = key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (menuKey) {
            showMenu(index, widget.mapToGlobal(widget.rect().center()), true);
            return true;
        }
    }
    return false;
}

void PortChooser::showMenu(int index, const QPoint& globalPos, bool fromKeyboard)
{
    const std::optional<std::string> device = m_devices.devicePath(index);
    if (!device)
        return;
    m_menu->prepare(index, QString::fromStdString(*device), m_portOpen());
    m_menu->popup(globalPos);
    // The focus goes into the menu at once: a screen reader says where it
    // is (the menu's heading, then its item) without waiting for an arrow key.
    if (fromKeyboard) {
        windowAnnouncer(&m_choice).announceNow(m_menu->title());
        m_menu->activateFirstItem();
    }
}

void PortChooser::showDevices()
{
    // Each choice's tool tip names the device it opens, so an operator can
    // tell which adapter COM1 is on this machine.
    for (int index = 0; index < serial::kPortChoiceCount; ++index) {
        QRadioButton* button = m_choice.button(index);
        if (!button)
            continue;
        const QString device = QString::fromStdString(m_devices.devicePath(index).value_or(""));
        button->setToolTip(device);
        button->setAccessibleDescription(QStringLiteral("Opens %1").arg(device));
    }
}

void PortChooser::pick(int index, const QString& path)
{
    m_devices.pick(index, path.toStdString());
    // A device picked for a choice is meant to be used: the choice is taken too.
    m_choice.setItemIndex(index);
    showDevices();
}

void PortChooser::takeTypedPath(int index, const QString& typed)
{
    const QString path = typed.trimmed();
    if (path.isEmpty())
        return;
    if (!serial::isDeviceName(path.toStdString())) {
        Q_EMIT message(QString::fromLatin1(serial::deviceNameRule()));
        return;
    }
    pick(index, path);
}

} // namespace zuvezuz
