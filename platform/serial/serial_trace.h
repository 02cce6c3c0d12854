#pragma once
// The logging category for serial trace lines (write totals, pending reads).
// Off by default: enable with QT_LOGGING_RULES="zuvezuz.serial.debug=true".

#include <QLoggingCategory>

namespace zuvezuz::serial {
Q_DECLARE_LOGGING_CATEGORY(lcSerialTrace)
} // namespace zuvezuz::serial
