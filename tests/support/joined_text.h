#pragma once
// What a log's text must read after appends of any mix of line breaks.

#include <QString>

namespace zuvezuz {

// Any break (CR LF, lone CR, lone LF) written as CR LF: the joined text.
inline QString joined(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

} // namespace zuvezuz
