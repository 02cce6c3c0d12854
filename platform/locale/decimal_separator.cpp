/*
 * Takes the decimal point from QLocale::system(), not from the application's default QLocale.
 */
#include "decimal_separator.h"

#include <QLocale>

namespace zuvezuz {

QString decimalSeparator() { return QLocale::system().decimalPoint(); }

} // namespace zuvezuz
