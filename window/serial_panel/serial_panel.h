#pragma once
// The window's serial part as one object: it owns the configuration port
// (hComm) with the receive monitor's hand-over, the port choice with its
// devices and menu, and "Close port". It shows nothing itself: the dump,
// Label10's captions, the boxes and the status bar's conditions arrive as
// signals on the window's thread, in the order they happened, and the
// window only puts them where they belong.

#include "configuration_port.h"
#include "serial_panel/port_chooser.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class QWidget;

namespace zuvezuz {

class RadioGroup;

class SerialPanel final : public QObject {
    Q_OBJECT
public:
    // `portChoice` is the window's COM1..COM4 choice; the device menu and
    // its shortcut live in `window`, which outlives this object.
    SerialPanel(RadioGroup& portChoice, QWidget& window, QObject* parent = nullptr);
    // Emits nothing: the window may be half gone by then.
    ~SerialPanel() override;
    SerialPanel(const SerialPanel&) = delete;
    SerialPanel& operator=(const SerialPanel&) = delete;

    [[nodiscard]] PortChooser& portChoice() const { return *m_chooser; }
    [[nodiscard]] bool isOpen() const { return hComm->isOpen(); }
    // The running receive monitor, null when none.
    [[nodiscard]] TReceiveThrd* monitor() const { return hComm->monitor(); }

    // A press of SET EEPROM, step by step.
    // The port can no longer be chosen; the caption says "Sending data".
    void beginSend();
    // Opens `name` ("COM1".."COM4", "ERROR") on the choice's device; the
    // status bar's port condition says why it failed, or is cleared.
    PortOpenResult open(const QString& name);
    // After a failed open: the box with its cause, the stored caption again,
    // and the choice free, so the operator may pick another port.
    void openFailed();
    // After an open: the " Init OK" box, the records' events (a box for each
    // that could not be made) and the receive monitor.
    void startOpenedPort();
    PortWriteResult write(std::span<const std::uint8_t> bytes);
    // The caption after the write: "Data send.", or the stored one when the
    // write failed (its failure has been shown).
    void endSend(bool written);
    // A field did not convert: the port closes with its monitor, the choice
    // is free again and the caption no longer claims a send; the next press
    // opens the port afresh.
    void closeAfterFieldFailure();

    // "Close port": stops the monitor and releases the device, as a lost
    // device does, and frees the port choice again.
    void closePort();
    // The window closes: the monitor's wait ends, DTR drops, whatever is
    // pending is aborted, and the monitor is joined; nothing follows.
    void shutDown();

Q_SIGNALS:
    // Bytes the monitor read and their dump text (Memo1's text).
    void received(const QByteArray& bytes, const QString& dumpText);
    // The port ended (lost, or closed by the operator): a line of its own
    // for the dump.
    void portEnded(const QString& line);
    // Label10's caption: news of the serial link, or back to the stored one.
    void captionChanged(const QString& caption);
    void captionRestored();
    // Modal boxes, one text and OK; the second with its cause under it.
    void message(const QString& text);
    void messageWithDetail(const QString& text, const QString& detail);
    // The status bar's passing message about the port's open or write, and
    // its lasting condition of a lost device; an empty text clears either.
    void portCondition(const QString& text);
    void deviceCondition(const QString& text);
    // The receive monitor started or ended (null).
    void monitorChanged(TReceiveThrd* monitor);
    // "Other…" in the menu: the operator is to be asked for a device path,
    // and the answer given to portChoice().takeTypedPath().
    void devicePathWanted(int index, const QString& current);

private:
    void bindPortEvents();
    void writeFailed(const QString& devicePath, int error);
    void deviceLost(const QString& devicePath, int error);
    void ended(const QString& line);

    // The configuration port; closed until the first SET EEPROM.
    std::unique_ptr<ConfigurationPort> hComm;
    std::unique_ptr<PortChooser> m_chooser;
    // The port name of the last open, for the texts that name it.
    QString m_portName;
    // Why the last open failed, for the box that says so.
    QString m_openProblem;
};

} // namespace zuvezuz
