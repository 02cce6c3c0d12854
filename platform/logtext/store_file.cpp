/*
 * Does the bookkeeping of an append-only store file on top of the system's calls. create opens the
 * file through openIn; append writes at the end and hands back the offset, which the caller keeps
 * with the length, since read needs both. Write problems go to the log and to the caller, read
 * problems to the log alone.
 */
#include "store_file.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMemoStore, "zuvezuz.memostore", QtInfoMsg)

namespace zuvezuz {

namespace {

    QString cannotWrite(const QString& folder, const QString& reason)
    {
        const QString problem
            = QStringLiteral("Log store: cannot write in %1 (%2); the logs keep their newest "
                             "text in memory")
                  .arg(QDir::toNativeSeparators(folder), reason);
        // Passed through %s, so a percent sign in a folder name stays plain text.
        qCWarning(lcMemoStore, "%s", qUtf8Printable(problem));
        return problem;
    }

} // namespace

std::shared_ptr<MemoStoreFile> MemoStoreFile::create(QString& problem)
{
    const QString where = folder();
    QString reason;
    std::unique_ptr<MemoStoreFile> file = openIn(where, reason);
    if (!file) {
        problem = cannotWrite(where, reason);
        return nullptr;
    }
    file->m_folder = where;
    return std::shared_ptr<MemoStoreFile>(std::move(file));
}

bool MemoStoreFile::append(const std::string& bytes, std::int64_t& offset, QString& problem)
{
    QString reason;
    if (!writeAt(bytes, m_size, reason)) {
        // The part written is never read.
        problem = cannotWrite(m_folder, reason);
        return false;
    }
    offset = m_size;
    // Grows only after a full write, so a failed append leaves the offset for the next one. At
    // size 100, 20 bytes get offset 100 and the size becomes 120.
    m_size += std::int64_t(bytes.size());
    return true;
}

bool MemoStoreFile::read(std::int64_t offset, std::size_t bytes, std::string& out) const
{
    QString reason;
    if (readAt(offset, bytes, out, reason))
        return true;
    qCWarning(lcMemoStore, "log store: read of %zu bytes at %lld failed: %s", bytes,
        qlonglong(offset), qUtf8Printable(reason));
    return false;
}

} // namespace zuvezuz
