/*
 * Loads the window's values from a QSettings store and saves them back, checking them on the way
 * in. Loading first judges the store as a whole, by its status and the raw bytes of its file, and
 * gives up with the defaults if either is bad. After that it goes key by key, so one bad value
 * costs only itself and is listed in dropped, from which note() makes the status line. Loading and
 * saving share the key constants and portDeviceKey(), so a changed key must suit both and orphans
 * what was stored under the old one.
 */
#include "window_settings.h"

#include "port_names.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace zuvezuz {

namespace {

    const QString kFieldGroup = QStringLiteral("fields/");
    const QString kPortChoiceKey = QStringLiteral("serial/choice");
    const QString kGeometryKey = QStringLiteral("window/geometry");
    const QString kOnlyBoardKey = QStringLiteral("udp/onlyBoard");
    // "255.255.255.255:65535".
    constexpr qsizetype kLongestSender = 21;

    // Indexes count from 0 and keys from 1: index 1 is kept under "serial/COM2".
    QString portDeviceKey(int index) { return QStringLiteral("serial/COM%1").arg(index + 1); }

    // Longer than any number a field takes, with room for leading spaces.
    constexpr qsizetype kLongestFieldText = 32;
    // PATH_MAX.
    constexpr qsizetype kLongestDevicePath = 4096;

    // The type is tested before any conversion: an INI entry with unquoted commas comes back as a
    // string list and is refused. Tabs and line breaks count as control characters. With longest 0
    // only an empty string passes.
    bool isPlainText(const QVariant& value, qsizetype longest)
    {
        if (value.metaType().id() != QMetaType::QString)
            return false;
        const QString text = value.toString();
        return text.size() <= longest && std::none_of(text.begin(), text.end(), [](QChar c) {
            return c.category() == QChar::Other_Control;
        });
    }

    // A device as the system names them: /dev/... here, \\.\COM5 on Windows.
    bool isDevicePath(const QVariant& value)
    {
        return isPlainText(value, kLongestDevicePath)
            && serial::isDeviceName(value.toString().toStdString());
    }

    // Qt's reader passes over almost anything (it stops only at a section
    // header without its bracket): a file it cannot open reads as empty,
    // and so do the blocks of NUL bytes a crash can leave. A settings file
    // is short UTF-8 text; anything else is taken as damaged.
    constexpr qint64 kLargestFile = 1 << 20;

    bool fileSound(const QString& path)
    {
        QFile file(path);
        // No file yet is the normal state before the first save, so it counts as sound.
        if (!file.exists())
            return true;
        // The size is tested before readAll(), so an oversized file is never pulled into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
            return false;
        const QByteArray bytes = file.readAll();
        if (bytes.contains('\0'))
            return false;
        // Stateless makes a sequence cut off at the end of the file an error too. The decoder
        // works only when its result is converted to a QString, so that conversion must come
        // before hasError().
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(utf8(bytes));
        return !utf8.hasError();
    }

} // namespace

const QList<QString>& WindowSettings::fieldNames()
{
    static const QList<QString> names {
        QStringLiteral("Edit1"),
        QStringLiteral("Edit2"),
        QStringLiteral("Edit3"),
        QStringLiteral("Edit4"),
        QStringLiteral("Edit5"),
        QStringLiteral("edit_MAC_0"),
        QStringLiteral("edit_MAC_1"),
        QStringLiteral("edit_MAC_2"),
        QStringLiteral("edit_MAC_3"),
        QStringLiteral("edit_MAC_4"),
        QStringLiteral("edit_MAC_5"),
        QStringLiteral("edit_IP_0"),
        QStringLiteral("edit_IP_1"),
        QStringLiteral("edit_IP_2"),
        QStringLiteral("edit_IP_3"),
        QStringLiteral("edit_PortNumber"),
    };
    return names;
}

SettingsLoad loadWindowSettings(QSettings& store)
{
    SettingsLoad load;
    // Returning here leaves dropped empty and each setting at its default.
    if (store.status() != QSettings::NoError || !fileSound(store.fileName())) {
        load.unreadable = true;
        return load;
    }

    QStringList& dropped = load.dropped;
    WindowSettings& settings = load.settings;
    for (const QString& name : WindowSettings::fieldNames()) {
        const QString key = kFieldGroup + name;
        if (!store.contains(key))
            continue;
        const QVariant value = store.value(key);
        if (isPlainText(value, kLongestFieldText))
            settings.fieldTexts.insert(name, value.toString());
        else
            dropped << key;
    }
    if (store.contains(kPortChoiceKey)) {
        // With four devices the choices 0 to 3 are taken; 4, -1 or text that is no number is
        // dropped.
        bool isNumber = false;
        const int choice = store.value(kPortChoiceKey).toInt(&isNumber);
        if (isNumber && choice >= 0 && choice < int(settings.portDevices.size()))
            settings.portChoice = choice;
        else
            dropped << kPortChoiceKey;
    }
    for (int index = 0; index < int(settings.portDevices.size()); ++index) {
        const QString key = portDeviceKey(index);
        if (!store.contains(key))
            continue;
        const QVariant value = store.value(key);
        // saveWindowSettings() writes an empty text for a port without a device, so that value is
        // passed over without being reported.
        if (isDevicePath(value))
            settings.portDevices[std::size_t(index)] = value.toString();
        else if (!isPlainText(value, 0)) // an empty text is the default
            dropped << key;
    }
    if (store.contains(kOnlyBoardKey)) {
        const QVariant value = store.value(kOnlyBoardKey);
        if (isPlainText(value, kLongestSender))
            settings.onlyBoard = value.toString();
        else
            dropped << kOnlyBoardKey;
    }
    if (store.contains(kGeometryKey)) {
        const QVariant value = store.value(kGeometryKey);
        if (value.metaType().id() == QMetaType::QByteArray)
            settings.geometry = value.toByteArray();
        else
            dropped << kGeometryKey;
    }
    return load;
}

// Unreadable comes first, since nothing was examined key by key then. Two dropped keys read as
// "defaults used for fields/Edit1, serial/COM2 (not valid)".
QString SettingsLoad::note(const QString& fileName) const
{
    if (unreadable)
        return QStringLiteral(
            "Settings file %1 is damaged or cannot be read: the defaults are used")
            .arg(fileName);
    if (!dropped.isEmpty())
        return QStringLiteral("Settings file %1: defaults used for %2 (not valid)")
            .arg(fileName, dropped.join(QStringLiteral(", ")));
    return {};
}

bool saveWindowSettings(QSettings& store, const WindowSettings& settings)
{
    // A field missing from the map is not removed from the store: its earlier text stays.
    for (auto field = settings.fieldTexts.cbegin(); field != settings.fieldTexts.cend(); ++field)
        store.setValue(kFieldGroup + field.key(), field.value());
    // An unset choice is removed rather than stored as -1, which the next load would report as not
    // valid.
    if (settings.portChoice >= 0)
        store.setValue(kPortChoiceKey, settings.portChoice);
    else
        store.remove(kPortChoiceKey);
    for (int index = 0; index < int(settings.portDevices.size()); ++index)
        store.setValue(portDeviceKey(index), settings.portDevices[std::size_t(index)]);
    if (settings.onlyBoard.isEmpty())
        store.remove(kOnlyBoardKey);
    else
        store.setValue(kOnlyBoardKey, settings.onlyBoard);
    if (settings.geometry.isEmpty())
        store.remove(kGeometryKey);
    else
        store.setValue(kGeometryKey, settings.geometry);
    // setValue() reports nothing itself, so the result is known only after sync(). The status
    // keeps the first error met, so an earlier one also gives false.
    store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace zuvezuz
