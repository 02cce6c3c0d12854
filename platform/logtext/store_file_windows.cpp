// The store file on Windows: a file opened with FILE_FLAG_DELETE_ON_CLOSE,
// which the system deletes when its last handle closes, also when the
// process is ended from outside or crashes; no other program may open it.
// In the user's local application data (not carried between PCs), else in
// the temporary folder.
#include "store_file.h"

#include "windows_text.h"

#include <QDir>
#include <QStandardPaths>

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace zuvezuz {

namespace {

    QString reason(DWORD error) { return QString::fromStdString(systemMessage(error)); }

    // Positional reads and writes need no shared file pointer: the readers
    // on other threads and the writer never disturb each other.
    OVERLAPPED at(std::int64_t offset)
    {
        OVERLAPPED where {};
        where.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
        where.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
        return where;
    }

    constexpr DWORD kLargestCall = 1u << 30;

    class WindowsStoreFile final : public MemoStoreFile {
    public:
        explicit WindowsStoreFile(HANDLE file) : m_file(file) { }
        ~WindowsStoreFile() final { ::CloseHandle(m_file); }

    protected:
        bool writeAt(const std::string& bytes, std::int64_t offset, QString& problem) final
        {
            std::size_t done = 0;
            while (done < bytes.size()) {
                OVERLAPPED where = at(offset + std::int64_t(done));
                DWORD put = 0;
                const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, kLargestCall));
                if (!::WriteFile(m_file, bytes.data() + done, chunk, &put, &where)) {
                    problem = reason(::GetLastError());
                    return false;
                }
                if (put == 0) {
                    // A short write is a full disk.
                    problem = reason(ERROR_DISK_FULL);
                    return false;
                }
                done += put;
            }
            return true;
        }

        bool readAt(std::int64_t offset, std::size_t bytes, std::string& out,
            QString& problem) const final
        {
            out.resize(bytes);
            std::size_t done = 0;
            while (done < bytes) {
                OVERLAPPED where = at(offset + std::int64_t(done));
                DWORD got = 0;
                const DWORD chunk = DWORD(std::min<std::size_t>(bytes - done, kLargestCall));
                if (!::ReadFile(m_file, out.data() + done, chunk, &got, &where)) {
                    const DWORD error = ::GetLastError();
                    problem = error == ERROR_HANDLE_EOF ? QStringLiteral("end of file") : reason(error);
                    return false;
                }
                if (got == 0) {
                    problem = QStringLiteral("end of file");
                    return false;
                }
                done += got;
            }
            return true;
        }

    private:
        HANDLE m_file;
    };

    // A name no other file has: this process, a count, and the time.
    std::wstring newName(const QString& folder)
    {
        static std::atomic<unsigned> count { 0 };
        const QString name = QStringLiteral("zuvezuz-log-%1-%2-%3.tmp")
                                 .arg(::GetCurrentProcessId())
                                 .arg(count.fetch_add(1))
                                 .arg(::GetTickCount64());
        return QDir::toNativeSeparators(QDir(folder).filePath(name)).toStdWString();
    }

} // namespace

QString MemoStoreFile::folder()
{
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!local.isEmpty())
        return QDir(local).filePath(QStringLiteral("zuvezuz"));
    return QDir::tempPath();
}

std::unique_ptr<MemoStoreFile> MemoStoreFile::openIn(const QString& folder, QString& problem)
{
    if (!QDir().mkpath(folder)) {
        const std::wstring name = QDir::toNativeSeparators(folder).toStdWString();
        const DWORD error = ::CreateDirectoryW(name.c_str(), nullptr) ? 0 : ::GetLastError();
        problem = reason(error == 0 || error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
        return nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const HANDLE file = ::CreateFileW(newName(folder).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
            nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
                | FILE_FLAG_DELETE_ON_CLOSE,
            nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return std::make_unique<WindowsStoreFile>(file);
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            problem = reason(error);
            return nullptr;
        }
    }
    problem = reason(ERROR_FILE_EXISTS);
    return nullptr;
}

} // namespace zuvezuz
