#include "decimal_separator.h"

#include <QLocale>

#include <string>

namespace zuvezuz {

QString decimalSeparator() { return QLocale::system().decimalPoint(); }

QString withDecimalSeparator(const std::string& text)
{
    // Some locales' separator is not one byte, so it is put in as text.
    QString shown = QString::fromStdString(text);
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    if (point >= 0)
        shown.replace(point, 1, decimalSeparator());
    return shown;
}

} // namespace zuvezuz
