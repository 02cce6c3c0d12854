#include "store_file.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMemoStore, "zuvezuz.memostore", QtInfoMsg)

namespace zuvezuz {

namespace {

    QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    QString cannotWrite(const QString& folder, int error)
    {
        return QStringLiteral("Log store: cannot write in %1 (%2); the logs keep their newest "
                              "text in memory")
            .arg(QDir::toNativeSeparators(folder), reason(error));
    }

    // An unlinked file from the start where the file system allows it; a
    // named one unlinked at once otherwise.
    int openUnlinked(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        const int descriptor
            = ::open(path.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return descriptor;
        QByteArray name = path + "/zuvezuz-log-XXXXXX";
        const int named = ::mkostemp(name.data(), O_CLOEXEC);
        if (named >= 0)
            ::unlink(name.constData());
        return named;
    }

} // namespace

QString MemoStoreFile::folder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty())
        return QDir(cache).filePath(QStringLiteral("zuvezuz"));
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return QDir(home).filePath(QStringLiteral(".cache/zuvezuz"));
    const QString temporary = qEnvironmentVariable("TMPDIR");
    return temporary.isEmpty() ? QStringLiteral("/tmp") : temporary;
}

std::shared_ptr<MemoStoreFile> MemoStoreFile::create(QString& problem)
{
    const QString where = folder();
    if (!QDir().mkpath(where)) {
        const int error = ::mkdir(QFile::encodeName(where).constData(), 0700) == 0 ? 0 : errno;
        problem = cannotWrite(where, error == 0 || error == EEXIST ? ENOTDIR : error);
        qCWarning(lcMemoStore, "%s", qUtf8Printable(problem));
        return nullptr;
    }
    const int descriptor = openUnlinked(where);
    if (descriptor < 0) {
        problem = cannotWrite(where, errno);
        qCWarning(lcMemoStore, "%s", qUtf8Printable(problem));
        return nullptr;
    }
    return std::shared_ptr<MemoStoreFile>(new MemoStoreFile(descriptor, where));
}

MemoStoreFile::MemoStoreFile(int descriptor, QString folder)
    : m_descriptor(descriptor), m_folder(std::move(folder))
{
}

MemoStoreFile::~MemoStoreFile() { ::close(m_descriptor); }

bool MemoStoreFile::append(const std::string& bytes, std::int64_t& offset, QString& problem)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(
            m_descriptor, bytes.data() + done, bytes.size() - done, off_t(m_size + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A short write is a full disk; the part written is never read.
            problem = cannotWrite(m_folder, put < 0 ? errno : ENOSPC);
            qCWarning(lcMemoStore, "%s", qUtf8Printable(problem));
            return false;
        }
        done += std::size_t(put);
    }
    offset = m_size;
    m_size += std::int64_t(bytes.size());
    return true;
}

bool MemoStoreFile::read(std::int64_t offset, std::size_t bytes, std::string& out) const
{
    out.resize(bytes);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got
            = ::pread(m_descriptor, out.data() + done, bytes - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            qCWarning(lcMemoStore, "log store: read of %zu bytes at %lld failed: %s", bytes,
                qlonglong(offset), got < 0 ? std::strerror(errno) : "end of file");
            return false;
        }
        done += std::size_t(got);
    }
    return true;
}

} // namespace zuvezuz
