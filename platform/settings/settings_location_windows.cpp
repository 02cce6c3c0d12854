// On Windows an INI file in the user's roaming application data,
// %APPDATA%\zuvezuz\zuvezuz.ini, rather than Qt's native registry keys: one
// file the operator can read, copy to another PC or delete, and one whose
// damage the window can tell and report, as on Linux.
#include "settings_location.h"

#include <QDir>
#include <QStandardPaths>

namespace zuvezuz {

std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
        QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
}

// Qt's runtime location on Windows is the home folder itself: the program's
// own folder in %LOCALAPPDATA% instead, which is not carried between PCs.
QString runtimeFolder()
{
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty())
        return {};
    const QString folder = QDir(local).filePath(QString::fromLatin1(kSettingsApplication));
    return QDir().mkpath(folder) ? folder : QString();
}

QString settingsFileShown() { return QStringLiteral("%APPDATA%\\zuvezuz\\zuvezuz.ini"); }

} // namespace zuvezuz
