#pragma once
// The file behind the logs' older text: an unlinked temporary file under the
// user's cache folder, so it is gone however the program ends. Blocks are
// only ever added at its end; a block that changes is written again.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace zuvezuz {

class MemoStoreFile {
public:
    // Where the files go: $XDG_CACHE_HOME/zuvezuz, else ~/.cache/zuvezuz, else
    // $TMPDIR (or /tmp) when there is no home folder.
    [[nodiscard]] static QString folder();
    // A new file in folder(), made when missing; null with the reason in
    // `problem` ("cannot write in FOLDER (REASON)").
    [[nodiscard]] static std::shared_ptr<MemoStoreFile> create(QString& problem);

    ~MemoStoreFile();
    MemoStoreFile(const MemoStoreFile&) = delete;
    MemoStoreFile& operator=(const MemoStoreFile&) = delete;

    // Adds `bytes` at the end; false with the reason in `problem` (a full disk).
    [[nodiscard]] bool append(const std::string& bytes, std::int64_t& offset, QString& problem);
    // Reads an extent written before; safe from any thread.
    [[nodiscard]] bool read(std::int64_t offset, std::size_t bytes, std::string& out) const;
    // Bytes written so far (main thread).
    [[nodiscard]] std::int64_t size() const { return m_size; }

private:
    MemoStoreFile(int descriptor, QString folder);

    int m_descriptor;
    QString m_folder;
    std::int64_t m_size = 0;
};

} // namespace zuvezuz
