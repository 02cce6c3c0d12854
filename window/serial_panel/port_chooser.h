#pragma once
// The port choice COM1..COM4 and the device behind each choice: as picked
// in its context menu, remembered from the last run or set by ZUVEZUZ_COMn,
// named in the choice's tool tip. The menu is reached by the mouse's right
// button, the Menu key or Shift+F10 on a choice, and Ctrl+Shift+P anywhere
// in the window (the way in while an open port keeps the choice disabled).

#include "device_list.h"
#include "port_names.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QEvent;
class QPoint;
class QWidget;

namespace zuvezuz {

class PortDeviceMenu;
class RadioGroup;

class PortChooser final : public QObject {
    Q_OBJECT
public:
    // `choice` is the window's radio group; the menu and its shortcut live in
    // `window`, which outlives this object. `portOpen` tells the menu whether
    // only "Close port" may be offered.
    PortChooser(RadioGroup& choice, QWidget& window, std::function<bool()> portOpen,
        QObject* parent = nullptr);
    ~PortChooser() override;

    [[nodiscard]] RadioGroup& choice() const { return m_choice; }
    // "COM1".."COM4" for the chosen item, "ERROR" for none.
    [[nodiscard]] QString chosenPortName() const;

    [[nodiscard]] const serial::PortDevices& devices() const { return m_devices; }
    // A device kept from the last run for choice `index`.
    void remember(int index, const std::string& path);
    // Where the menu looks for devices (tests give a tree of their own).
    void setDeviceFolders(const serial::DeviceFolders& folders) { m_folders = folders; }

    [[nodiscard]] PortDeviceMenu& menu() const { return *m_menu; }
    // Opens the menu for choice `index` (0 for COM1) at `globalPos`; opened
    // from the keyboard, its first item that can be chosen is active.
    void showMenu(int index, const QPoint& globalPos, bool fromKeyboard = false);
    // The path the operator typed after "Other…": trimmed; an empty one
    // changes nothing, one that does not start with / is refused.
    void takeTypedPath(int index, const QString& typed);

Q_SIGNALS:
    void closePortRequested();
    // "Other…": the operator is to be asked for a path, starting from `current`.
    void devicePathWanted(int index, const QString& current);
    void message(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) final;

private:
    void pick(int index, const QString& path);
    void showDevices();
    [[nodiscard]] int choiceOf(const QObject* watched) const;
    [[nodiscard]] bool handleChoiceEvent(int index, QWidget& widget, QEvent* e);

    RadioGroup& m_choice;
    std::function<bool()> m_portOpen;
    serial::PortDevices m_devices;
    serial::DeviceFolders m_folders;
    // Goes before the window does (it is one of the window's children).
    std::unique_ptr<PortDeviceMenu> m_menu;
};

} // namespace zuvezuz
