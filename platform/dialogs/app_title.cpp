/*
 * Makes the caption and the closing full stop that the message boxes show.
 */
#include "app_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zuvezuz {

QString titleFromProgramPath(const QString& programPath)
{
    const QString name = QFileInfo(programPath).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() { return titleFromProgramPath(QCoreApplication::applicationFilePath()); }

QString errorBoxText(const QString& message)
{
    // 't' sorts above '.', so "Disk lost" gains a stop; '!' and ')' sort below it and gain none.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace zuvezuz
