#include "copy_number.h"

#include <QDir>
#include <QLockFile>

namespace zuvezuz {

CopyNumber::CopyNumber(const QString& folder, int highest)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (int number = 1; number <= highest; ++number) {
        auto lock = std::make_unique<QLockFile>(
            dir.filePath(QStringLiteral("zuvezuz-copy-%1.lock").arg(number)));
        // A lock left by a copy that is gone is taken over at once; one a
        // running copy holds never turns stale, however long it runs.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_number = number;
            return;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return; // the folder cannot be written: no number
    }
}

CopyNumber::~CopyNumber() = default;

QString titleOfCopy(const QString& title, int copy)
{
    return copy <= 1 ? title : QStringLiteral("%1 (%2)").arg(title).arg(copy);
}

} // namespace zuvezuz
