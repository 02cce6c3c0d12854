#include "serial_trace.h"

namespace zuvezuz::serial {
Q_LOGGING_CATEGORY(lcSerialTrace, "zuvezuz.serial", QtWarningMsg)
} // namespace zuvezuz::serial
