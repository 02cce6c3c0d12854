#pragma once
// The port choice's context menu for one of COM1..COM4: the serial devices
// present, by their stable names with the plain name and the adapter's
// description, "Other…" for a path, and "Close port". While it is open it
// looks for devices that came or went twice a second; closed, it costs
// nothing.

#include "device_list.h"

#include <QBasicTimer>
#include <QList>
#include <QMenu>
#include <QString>

#include <functional>
#include <vector>

class QAction;

namespace zuvezuz {

class PortDeviceMenu final : public QMenu {
    Q_OBJECT
public:
    using Lister = std::function<std::vector<serial::SerialDevice>()>;
    explicit PortDeviceMenu(Lister lister, QWidget* parent = nullptr);

    // Fills the menu for choice `index` (0 for COM1), whose device is
    // `current`. While a port is open the choice stays as it is: only
    // "Close port" is enabled then.
    void prepare(int index, const QString& current, bool portOpen);

    // Makes the first item that can be chosen the active one (a menu opened
    // from the keyboard).
    void activateFirstItem();

    [[nodiscard]] int choice() const { return m_index; }
    [[nodiscard]] const QList<QAction*>& deviceActions() const { return m_deviceActions; }
    [[nodiscard]] QAction* otherAction() const { return m_other; }
    [[nodiscard]] QAction* closePortAction() const { return m_close; }
    // Whether the menu is looking for devices now (only while it is shown).
    [[nodiscard]] bool isWatching() const { return m_poll.isActive(); }

    // The text of a device's item.
    [[nodiscard]] static QString itemText(const serial::SerialDevice& device);

Q_SIGNALS:
    void devicePicked(int index, const QString& path);
    void otherRequested(int index);
    void closePortRequested();

protected:
    void timerEvent(QTimerEvent* event) final;

private:
    void refresh();
    void rebuildDeviceItems();

    Lister m_lister;
    std::vector<serial::SerialDevice> m_devices;
    QList<QAction*> m_deviceActions;
    QAction* m_header;
    QAction* m_devicesEnd;
    QAction* m_other;
    QAction* m_close;
    QBasicTimer m_poll;
    int m_index = 0;
    QString m_current;
    bool m_portOpen = false;
};

} // namespace zuvezuz
