#pragma once
// A full disk for tests: a tmpfs of a few pages mounted in a private mount
// namespace of the test process, so nothing outside the test sees it.
// Needs the right to make a mount namespace (root, as the suite runs).

#include <QString>

#ifdef _WIN32

namespace zuvezuz::test {

// Windows has no disk a test can make this small on the fly: the full-disk
// cases skip there.
inline bool mountTinyDisk(const QString&, int, QString& why)
{
    why = QStringLiteral("no tiny disk on Windows");
    return false;
}

inline void unmountTinyDisk(const QString&) { }

} // namespace zuvezuz::test

#else

#include <sched.h>
#include <sys/mount.h>

namespace zuvezuz::test {

// Mounts a tmpfs of `bytes` on `folder`; false with the reason in `why`.
// unmountTinyDisk() lets the folder be removed again.
inline bool mountTinyDisk(const QString& folder, int bytes, QString& why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        why = QStringLiteral("no private mount namespace: %1").arg(qt_error_string(errno));
        return false;
    }
    // Mounts made here must not travel back to the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0,
               QByteArray("size=" + QByteArray::number(bytes)).constData())
            != 0) {
        why = QStringLiteral("tmpfs not mounted: %1").arg(qt_error_string(errno));
        return false;
    }
    return true;
}

inline void unmountTinyDisk(const QString& folder)
{
    ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
}

} // namespace zuvezuz::test

#endif
