#pragma once
// The file behind the logs' older text: an unlinked temporary file under the
// user's cache folder, so it is gone however the program ends. Blocks are
// only ever added at its end; a block that changes is written again.
// The system's calls live in store_file_<system>.cpp, which also says where
// the cache folder is; the bookkeeping and the operator's messages here are
// the same on every system.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zuvezuz {

// One store file; each system derives the part that writes and reads.
class MemoStoreFile {
public:
    // Where the files go (on POSIX: $XDG_CACHE_HOME/zuvezuz, else
    // ~/.cache/zuvezuz, else $TMPDIR or /tmp when there is no home folder).
    [[nodiscard]] static QString folder();
    // A new file in folder(), made when missing; null with the reason in
    // `problem` ("cannot write in FOLDER (REASON)").
    [[nodiscard]] static std::shared_ptr<MemoStoreFile> create(QString& problem);

    virtual ~MemoStoreFile() = default;
    MemoStoreFile(const MemoStoreFile&) = delete;
    MemoStoreFile& operator=(const MemoStoreFile&) = delete;

    // Adds `bytes` at the end; false with the reason in `problem` (a full disk).
    [[nodiscard]] bool append(const std::string& bytes, std::int64_t& offset, QString& problem);
    // Reads an extent written before; safe from any thread.
    [[nodiscard]] bool read(std::int64_t offset, std::size_t bytes, std::string& out) const;
    // Bytes written so far (main thread).
    [[nodiscard]] std::int64_t size() const { return m_size; }

protected:
    MemoStoreFile() = default;

    // The system's part: all of `bytes` at `offset` (a short write is a full
    // disk), and all of an extent read back; false with the system's reason.
    [[nodiscard]] virtual bool writeAt(
        const std::string& bytes, std::int64_t offset, QString& reason)
        = 0;
    [[nodiscard]] virtual bool readAt(
        std::int64_t offset, std::size_t bytes, std::string& out, QString& reason) const = 0;

private:
    // An unlinked file in `folder`, which it makes when missing; null with
    // the system's reason.
    [[nodiscard]] static std::unique_ptr<MemoStoreFile> openIn(
        const QString& folder, QString& reason);

    QString m_folder;
    std::int64_t m_size = 0;
};

} // namespace zuvezuz
