/*
 * Offers the serial devices for one port choice in a popup and reports what was picked by signal;
 * it opens and closes no port itself. prepare() comes before the popup, since it stores the index,
 * path and open flag that the items and signals use. While shown, a timer lists the devices again
 * and rebuilds their items only when the list differs. The other items last as long as the menu.
 */
#include "serial_panel/port_device_menu.h"

#include <QAction>
#include <QFileInfo>
#include <QTimerEvent>

#include <algorithm>

namespace zuvezuz {

namespace {

    // Often enough that an adapter plugged in while the menu is open shows
    // up at once to the eye; a listing reads a few small folders.
    constexpr int kPollIntervalMs = 500;

} // namespace

PortDeviceMenu::PortDeviceMenu(Lister lister, QWidget* parent)
    : QMenu(parent), m_lister(std::move(lister))
{
    setObjectName(QStringLiteral("portDeviceMenu"));
    m_header = addSection(QString());
    // Device items are inserted before this separator, so they stay between the heading and
    // "Other…" however often they are rebuilt.
    m_devicesEnd = addSeparator();
    m_other = addAction(QStringLiteral("Other…"));
    addSeparator();
    m_close = addAction(QStringLiteral("Close port"));
    // The index is read when the item is triggered, so one connection serves whichever choice
    // prepare() set last.
    connect(m_other, &QAction::triggered, this, [this] { Q_EMIT otherRequested(m_index); });
    connect(m_close, &QAction::triggered, this, [this] { Q_EMIT closePortRequested(); });
    // The list from prepare() may be out of date by the time the menu shows, so it is checked
    // again before polling starts.
    connect(this, &QMenu::aboutToShow, this, [this] {
        refresh();
        m_poll.start(kPollIntervalMs, this);
    });
    connect(this, &QMenu::aboutToHide, this, [this] { m_poll.stop(); });
}

// A path /dev/a with plain path /dev/b and description "X" gives "/dev/a (/dev/b, X)"; without
// either detail the path stands alone.
QString PortDeviceMenu::itemText(const serial::SerialDevice& device)
{
    QStringList details;
    if (device.plainPath != device.path)
        details << QString::fromStdString(device.plainPath);
    if (!device.description.empty())
        details << QString::fromStdString(device.description);
    const QString path = QString::fromStdString(device.path);
    return details.isEmpty()
        ? path
        : QStringLiteral("%1 (%2)").arg(path, details.join(QStringLiteral(", ")));
}

void PortDeviceMenu::prepare(int index, const QString& current, bool portOpen)
{
    m_index = index;
    m_current = current;
    m_portOpen = portOpen;
    const QString heading = QStringLiteral("Device for COM%1").arg(index + 1);
    m_header->setText(heading);
    // The menu is named by its heading: a reader says it with the first item.
    setTitle(heading);
    setAccessibleName(heading);
    m_other->setEnabled(!portOpen);
    m_close->setEnabled(portOpen);
    // Rebuilt without comparing: the current device or the open flag may have changed though the
    // list has not.
    m_devices = m_lister();
    rebuildDeviceItems();
}

void PortDeviceMenu::activateFirstItem()
{
    // The heading is a separator and is skipped. With a port open the devices and "Other…" are
    // disabled, which leaves "Close port".
    const QList<QAction*> items = actions();
    const auto usable = std::find_if(items.begin(), items.end(),
        [](const QAction* item) { return item->isEnabled() && !item->isSeparator(); });
    if (usable != items.end())
        setActiveAction(*usable);
}

void PortDeviceMenu::timerEvent(QTimerEvent* event)
{
    // QMenu runs timers of its own, so other ids must reach the base class.
    if (event->timerId() == m_poll.timerId())
        refresh();
    else
        QMenu::timerEvent(event);
}

void PortDeviceMenu::refresh()
{
    std::vector<serial::SerialDevice> devices = m_lister();
    // Replacing the items under an open menu would drop the highlight, so an equal list leaves
    // them alone.
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    rebuildDeviceItems();
}

void PortDeviceMenu::rebuildDeviceItems()
{
    for (QAction* action : std::as_const(m_deviceActions)) {
        removeAction(action);
        // Deletion waits for the event loop, in case the action is still delivering its signal.
        action->deleteLater();
    }
    m_deviceActions.clear();

    auto addDevice = [this](const QString& path, const QString& text) {
        auto* action = new QAction(text, this);
        action->setCheckable(true);
        action->setChecked(path == m_current);
        action->setEnabled(!m_portOpen);
        connect(action, &QAction::triggered, this,
            [this, path] { Q_EMIT devicePicked(m_index, path); });
        insertAction(m_devicesEnd, action);
        m_deviceActions.append(action);
    };
    // The device the choice opens now stays visible even when it is not
    // present (unplugged, or a path typed under "Other…").
    const bool currentListed
        = std::any_of(m_devices.begin(), m_devices.end(), [this](const serial::SerialDevice& d) {
              return QString::fromStdString(d.path) == m_current;
          });
    // An empty current path adds no item. An unlisted path that exists, such as a typed one,
    // appears without "(not present)".
    if (!currentListed && !m_current.isEmpty())
        addDevice(m_current,
            QFileInfo::exists(m_current) ? m_current
                                         : QStringLiteral("%1 (not present)").arg(m_current));
    for (const serial::SerialDevice& device : m_devices)
        addDevice(QString::fromStdString(device.path), itemText(device));
}

} // namespace zuvezuz
