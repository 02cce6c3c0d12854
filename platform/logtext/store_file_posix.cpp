/*
 * Opens, writes and reads the store file with POSIX calls. openIn makes the folder, gets a
 * descriptor from openUnlinked and hands it to a PosixStoreFile, which closes it in its
 * destructor. Reads and writes pass their own offset, so they share no file position and a read
 * can run beside a write.
 */
#include "store_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuvezuz {

namespace {

    QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    // An unlinked file from the start where the file system allows it; a
    // named one unlinked at once otherwise.
    int openUnlinked(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        const int descriptor
            = ::open(path.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        // These three errors can mean that O_TMPFILE is not supported here, so a named file is
        // tried next. Another error, such as EACCES, goes back at once with errno set for openIn.
        if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return descriptor;
        QByteArray name = path + "/zuvezuz-log-XXXXXX";
        // mkostemp fills in the X's in place, so unlink gets the real name.
        const int named = ::mkostemp(name.data(), O_CLOEXEC);
        if (named >= 0)
            ::unlink(name.constData());
        return named;
    }

    // The store file on a descriptor, written and read with pwrite and pread.
    class PosixStoreFile final : public MemoStoreFile {
    public:
        explicit PosixStoreFile(int descriptor) : m_descriptor(descriptor) { }
        ~PosixStoreFile() final { ::close(m_descriptor); }

    protected:
        bool writeAt(const std::string& bytes, std::int64_t offset, QString& problem) final
        {
            // pwrite may take only part of the bytes: if it takes 4096 of 10000, the next turn
            // writes the other 5904 at offset + 4096.
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t put = ::pwrite(
                    m_descriptor, bytes.data() + done, bytes.size() - done, off_t(offset + done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    // A short write is a full disk.
                    problem = reason(put < 0 ? errno : ENOSPC);
                    return false;
                }
                done += std::size_t(put);
            }
            return true;
        }

        bool readAt(
            std::int64_t offset, std::size_t bytes, std::string& out, QString& problem) const final
        {
            // On failure `out` keeps this full length, though only its first `done` bytes were
            // read.
            out.resize(bytes);
            std::size_t done = 0;
            while (done < bytes) {
                const ssize_t got
                    = ::pread(m_descriptor, out.data() + done, bytes - done, off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                // pread returns 0 at the end of the file without setting errno, so that case has
                // its own text.
                if (got <= 0) {
                    problem = got < 0 ? reason(errno) : QStringLiteral("end of file");
                    return false;
                }
                done += std::size_t(got);
            }
            return true;
        }

    private:
        int m_descriptor;
    };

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

std::unique_ptr<MemoStoreFile> MemoStoreFile::openIn(const QString& folder, QString& problem)
{
    if (!QDir().mkpath(folder)) {
        // mkpath gives no error code, so mkdir is tried for its errno. EEXIST means that something
        // such as a plain file holds the path, and is reported as ENOTDIR.
        const int error = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? 0 : errno;
        problem = reason(error == 0 || error == EEXIST ? ENOTDIR : error);
        return nullptr;
    }
    const int descriptor = openUnlinked(folder);
    if (descriptor < 0) {
        problem = reason(errno);
        return nullptr;
    }
    return std::make_unique<PosixStoreFile>(descriptor);
}

} // namespace zuvezuz
