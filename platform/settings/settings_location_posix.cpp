// On POSIX systems Qt's native format is a text file under
// $XDG_CONFIG_HOME, by default ~/.config/zuvezuz/zuvezuz.conf.
#include "settings_location.h"

#include <QStandardPaths>

namespace zuvezuz {

std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(
        QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
}

// $XDG_RUNTIME_DIR, emptied when the user's last session ends.
QString runtimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

QString settingsFileShown() { return QStringLiteral("~/.config/zuvezuz/zuvezuz.conf"); }

} // namespace zuvezuz
