/*
 * Converts the blocks of a snapshot to UTF-8 on a helper thread while the calling thread writes
 * them out. The two meet in a small bounded queue: convert() pushes pieces and closes it with
 * finish(), and saveMemoSnapshot() pops until it is closed and drained. The target file changes
 * only at commit(), after the helper has been joined. The folder kept for the next save is
 * separate from this.
 */
#include "memo_save.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zuvezuz {

namespace {

    // One per process: the three logs share it, as one file box would.
    QString& savedFolder()
    {
        static QString folder;
        return folder;
    }

    // Pieces of UTF-8 on their way from the converting thread to the writer;
    // a few are enough to keep both busy and memory small.
    class PieceQueue {
    public:
        static constexpr std::size_t kDepth = 3;

        // False once the writer gave up: the producer stops.
        bool push(std::string piece)
        {
            std::unique_lock lock(m_mutex);
            // With three pieces waiting, a fourth push blocks until a pop, so conversion cannot
            // run far ahead of the disk.
            m_room.wait(lock, [this] { return m_pieces.size() < kDepth || m_abandoned; });
            if (m_abandoned)
                return false;
            m_pieces.push_back(std::move(piece));
            m_ready.notify_one();
            return true;
        }
        void finish()
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_ready.notify_one();
        }
        // False when there is nothing more.
        bool pop(std::string& piece)
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return !m_pieces.empty() || m_finished; });
            // Pieces queued before finish() are still handed out; false comes once the queue is
            // both finished and empty.
            if (m_pieces.empty())
                return false;
            piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            m_room.notify_one();
            return true;
        }
        void abandon()
        {
            const std::lock_guard lock(m_mutex);
            m_abandoned = true;
            m_room.notify_one();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_ready;
        std::condition_variable m_room;
        std::deque<std::string> m_pieces;
        bool m_finished = false;
        bool m_abandoned = false;
    };

    void convert(const MemoSnapshot& snapshot, PieceQueue& queue, SaveControl* control)
    {
        static const std::string joint = "\r\n";
        constexpr std::size_t pieceBytes = 1 << 20;
        std::string piece;
        // The size is checked after a whole block has gone in, so a piece can pass 1 MiB by a
        // block; the reserve leaves 512 KiB for that.
        piece.reserve(pieceBytes + 4 * MemoText::kBlockChars);
        bool first = true;
        for (std::size_t k = 0; k < snapshot.blocks.size(); ++k) {
            if (control && control->stop.load(std::memory_order_relaxed))
                break;
            const auto block = snapshot.load(k);
            block->appendUtf8(piece, 0, block->lines() - 1, joint, !first);
            first = false;
            if (control)
                control->blocksDone.fetch_add(1, std::memory_order_relaxed);
            // The last block flushes whatever has gathered, or a text under 1 MiB would never
            // reach the writer.
            if (piece.size() >= pieceBytes || k + 1 == snapshot.blocks.size()) {
                std::string full;
                full.reserve(pieceBytes + 4 * MemoText::kBlockChars);
                full.swap(piece);
                if (!queue.push(std::move(full)))
                    break;
            }
        }
        // Every way out of the loop ends here, since pop() would otherwise wait for ever.
        queue.finish();
    }

} // namespace

bool saveMemoSnapshot(
    const MemoSnapshot& snapshot, const QString& path, QString& error, SaveControl* control)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    PieceQueue queue;
    std::thread converter([&] { convert(snapshot, queue, control); });
    bool written = true;
    std::string piece;
    // After a failed write the loop goes on popping and discarding until finish(). The converter
    // uses the queue on this stack, so it must be joined before returning.
    while (queue.pop(piece)) {
        if (written && file.write(piece.data(), qint64(piece.size())) != qint64(piece.size())) {
            written = false;
            queue.abandon();
        }
    }
    converter.join();
    // Read after the join, so a stop that comes once all blocks are converted still cancels the
    // save.
    const bool stopped = control && control->stop.load();
    // commit() also reports a failed flush, so a full disk is not missed.
    if (stopped || !written || !file.commit()) {
        error = stopped ? QString() : file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool saveMemoText(const MemoText& text, const QString& path, QString& error)
{
    return saveMemoSnapshot(text.snapshot(), path, error);
}

QString lastSaveFolder() { return savedFolder().isEmpty() ? QDir::homePath() : savedFolder(); }

void rememberSaveFolder(const QString& savedPath)
{
    savedFolder() = QFileInfo(savedPath).absolutePath();
}

} // namespace zuvezuz
