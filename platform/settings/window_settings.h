#pragma once
// What the window keeps between runs, and how it is read back from Qt's
// settings store: the texts of the address, port and EEPROM settings
// fields, the chosen serial port and the device behind each choice, and
// the window's place. A file that is damaged or cannot be read gives the
// defaults and a note, never a failure. No widgets: the window maps these
// values onto its components.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

class QSettings;

namespace zuvezuz {

struct WindowSettings {
    // The entry fields whose texts are kept, by their component names.
    static const QList<QString>& fieldNames();

    // Field texts by component name; a field not here keeps its text from
    // the window's description.
    QMap<QString, QString> fieldTexts;
    // The chosen "Serial Port" item (0..3); -1 keeps the description's.
    int portChoice = -1;
    // The device behind COM1..COM4; empty for the default.
    std::array<QString, 4> portDevices;
    // The window's place as QWidget::saveGeometry gives it; empty for the
    // designed place.
    QByteArray geometry;
    // "HOST:PORT" of the one sender the displays show; empty for the newest.
    QString onlyBoard;
};

struct SettingsLoad {
    WindowSettings settings;
    // The file could not be read or parsed: every value is its default.
    bool unreadable = false;
    // The keys whose values were not of their kind and were left at their
    // defaults ("fields/Edit1", "serial/COM2").
    QStringList dropped;
    // One line for the status bar; empty when everything read was sound.
    [[nodiscard]] QString note(const QString& fileName) const;
};

// Reads the window's values. A file that cannot be read or parsed gives the
// defaults; a value that is not of its kind (a field text too long or with
// control characters, a choice out of range, a device not named as the
// system names devices) is dropped.
[[nodiscard]] SettingsLoad loadWindowSettings(QSettings& store);

// Writes the window's values and flushes the file; the values of other
// groups in the same file stay. False when the file cannot be written.
[[nodiscard]] bool saveWindowSettings(QSettings& store, const WindowSettings& settings);

} // namespace zuvezuz
