#pragma once
// Where the window's values are kept between runs: the user's settings of
// organisation and application "zuvezuz", in the place and form that this
// system keeps a user's settings in. Each system chooses its own in a file
// of its own.

#include <QSettings>

#include <memory>

namespace zuvezuz {

// The organisation and application names the settings are kept under.
inline constexpr char kSettingsOrganisation[] = "zuvezuz";
inline constexpr char kSettingsApplication[] = "zuvezuz";

// The user's settings store, opened (a file that does not exist yet is made
// when the settings are first saved).
[[nodiscard]] std::unique_ptr<QSettings> openUserSettings();

// The folder for what lasts only while a copy of the program runs (the
// locks that number the copies): the user's runtime folder; on Windows the
// program's folder in the user's local application data, made when missing.
// Empty when there is none.
[[nodiscard]] QString runtimeFolder();

// Where that store is, as --help and the manual name it for any user.
[[nodiscard]] QString settingsFileShown();

} // namespace zuvezuz
