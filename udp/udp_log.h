#pragma once
// The logging category of the board's UDP link: why a send failed, why the
// status port could not be had.

#include <QLoggingCategory>

namespace zuvezuz {
Q_DECLARE_LOGGING_CATEGORY(lcUdp)
} // namespace zuvezuz
