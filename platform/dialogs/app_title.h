#pragma once
// The application's title and the error-box text rule.

#include <QString>

namespace zuvezuz {

// The program file's name without folder and extension, its first letter
// kept and every later letter lower-cased ("/usr/bin/ZuveZuz" -> "Zuvezuz").
[[nodiscard]] QString titleFromProgramPath(const QString& programPath);

// The title of the running program (from its own file name).
[[nodiscard]] QString applicationTitle();

// The text of the error box for an exception message: a full stop is added
// when the message is not empty and its last character sorts above ".".
[[nodiscard]] QString errorBoxText(const QString& message);

} // namespace zuvezuz
