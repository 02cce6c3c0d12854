#pragma once
// The decimal separator of the operator's regional settings, for the volt
// texts the windows show (the main window's fields and the trends' texts).

#include <QString>

namespace zuvezuz {

// The system locale's separator, as the environment (LC_ALL, LC_NUMERIC,
// LANG) gave it at start; the same one the status display uses. "." when no
// locale is set.
[[nodiscard]] QString decimalSeparator();

} // namespace zuvezuz
