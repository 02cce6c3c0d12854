#pragma once
// The text of a memo as lines in blocks of about 128 KiB. The newest block
// grows in memory; a full one goes to the log store's file (an unlinked
// temporary file) and only a small index entry per block stays in memory,
// with a few blocks read back kept in a cache. One byte a character while a
// block holds only Latin-1 and control pictures, two otherwise. Rows of word
// wrap are counted per block for one width.

#include "memo_block.h"
#include "store_file.h"

#include <QString>
#include <QStringView>

#include <QByteArrayView>

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuvezuz {

// A place in the text: before the character `column` of line `line`.
struct MemoPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const MemoPosition&) const = default;
};

// The blocks of a text as they were at one moment, readable from any thread:
// what a search runs over while the memo goes on growing.
struct MemoSnapshot {
    struct Block {
        qsizetype firstLine = 0;
        std::uint32_t lines = 1;
        bool isWide = false;
        std::int64_t fileOffset = -1;
        std::uint32_t fileBytes = 0;
        std::shared_ptr<const MemoBlock> held; // when not in the file
    };
    std::shared_ptr<MemoStoreFile> file;
    std::vector<Block> blocks;
    qsizetype lineCount = 0;

    [[nodiscard]] std::shared_ptr<const MemoBlock> load(std::size_t i) const;
};

// Lines of text and their rows on a grid of `columns` character cells.
// There is always at least one line; an empty text is one empty line.
class MemoText {
public:
    // A block takes new lines up to this size; an edit rebuilds one block.
    static constexpr std::size_t kBlockChars = 128 * 1024;
    static constexpr std::size_t kBlockLines = 4096;
    // Where the store's file cannot be written, full blocks stay in memory
    // up to this many bytes; the oldest are dropped beyond it.
    static constexpr std::size_t kMemoryCeiling = std::size_t(64) << 20;

    MemoText();
    MemoText(const MemoText&) = delete;
    // A lower ceiling, so a test reaches it soon.
    void setMemoryCeiling(std::size_t bytes) { m_ceiling = bytes; }
    MemoText& operator=(const MemoText&) = delete;

    [[nodiscard]] qsizetype lineCount() const { return m_lineCount; }
    [[nodiscard]] qsizetype lineLength(qsizetype line) const;
    [[nodiscard]] QString line(qsizetype line) const;
    [[nodiscard]] QString lineMid(qsizetype line, qsizetype from, qsizetype count) const;
    [[nodiscard]] QChar at(MemoPosition position) const;
    [[nodiscard]] bool lastLineEmpty() const
    {
        return m_tail->lineLength(m_tail->lines() - 1) == 0;
    }
    // Characters of the whole text with each line break counted as two (CR LF).
    [[nodiscard]] qsizetype length() const { return m_chars + 2 * (m_lineCount - 1); }
    [[nodiscard]] MemoPosition end() const;
    // Characters of the whole text with each line break counted as one, as
    // assistive tools count them ("\n").
    [[nodiscard]] qsizetype characterCount() const { return m_chars + (m_lineCount - 1); }
    // Places as offsets in that count, and back (clamped to the text).
    [[nodiscard]] qsizetype offsetOf(MemoPosition position) const;
    [[nodiscard]] MemoPosition positionAtOffset(qsizetype offset) const;
    [[nodiscard]] QString text(QStringView separator) const;
    [[nodiscard]] QString text(MemoPosition from, MemoPosition to, QStringView separator) const;

    void clear();
    // CR LF, a lone CR and a lone LF each end a line.
    void setText(QStringView text);
    // Adds a piece at the very end. A CR that ended the last piece and an LF
    // that starts this one are one line break, as they are in the joined
    // text, unless `joinBreak` is false.
    void append(QStringView piece, bool joinBreak = true);
    // Inserts at a place and returns the place after the inserted text.
    MemoPosition insert(MemoPosition at, QStringView text);
    void remove(MemoPosition from, MemoPosition to);

    // Rows on a grid of this many columns. After a change, blocks in the file
    // whose lines may wrap count as an estimate until settleRows() (or a
    // look at them) counted them.
    void setColumns(int columns);
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] qsizetype rowCount() const;
    [[nodiscard]] qsizetype firstRowOf(qsizetype line) const;
    [[nodiscard]] int rowsOf(qsizetype line) const;
    // The line showing a row, and the row's place within it.
    [[nodiscard]] std::pair<qsizetype, int> lineAtRow(qsizetype row) const;
    // The column where each row of a line begins (the first is 0).
    [[nodiscard]] std::vector<qsizetype> rowStarts(qsizetype line) const;
    // True when every block's rows are counted for the current width.
    [[nodiscard]] bool rowsSettled() const { return m_uncounted == 0; }
    // Counts rows of blocks still estimated for about `budget`; true when
    // it counted any.
    bool settleRows(std::chrono::microseconds budget);

    // The first problem of the store's file since the last look (a folder
    // that cannot be written, a full disk), once; empty when none.
    [[nodiscard]] QString takeStoreProblem();
    // Lines dropped since the last look because the store could not keep
    // them: the line of the notice that stands for them, and how many fewer
    // lines the text has after it ({0, 0} when none).
    [[nodiscard]] std::pair<qsizetype, qsizetype> takeDroppedLines();
    // The blocks from the one holding `firstLine` to the end, for a search.
    [[nodiscard]] MemoSnapshot snapshot(qsizetype firstLine = 0) const;
    // The block holding a line and that block's first line.
    [[nodiscard]] std::pair<std::shared_ptr<const MemoBlock>, qsizetype> blockOf(
        qsizetype line) const;

    // Bytes held in memory for the text, and in the store's file, for benchmarks.
    [[nodiscard]] std::size_t storedBytes() const;
    [[nodiscard]] std::int64_t fileBytes() const { return m_file ? m_file->size() : 0; }

private:
    struct Entry {
        std::uint64_t id = 0;
        qsizetype firstLine = 0;
        qsizetype firstOffset = 0; // characters before it, one per line break
        qsizetype firstRow = 0;
        qsizetype chars = 0;
        qsizetype rows = 1; // at the memo's width, unless estimated
        qsizetype noticeOf = 0; // lines dropped in its place, for a notice
        std::uint32_t lines = 1;
        std::uint32_t longest = 0;
        bool estimated = false;
        bool isWide = false;
        std::int64_t fileOffset = -1;
        std::uint32_t fileBytes = 0;
        std::shared_ptr<const MemoBlock> held; // the block when not in the file
    };
    // A block read back, with its lines' rows once counted.
    struct CacheSlot {
        std::uint64_t id = 0;
        std::shared_ptr<const MemoBlock> block;
        int rowsColumns = -1;
        std::vector<std::uint32_t> rows;
        std::uint64_t used = 0;
    };

    [[nodiscard]] std::size_t entryOf(qsizetype line) const;
    [[nodiscard]] bool isTail(std::size_t index) const { return index + 1 == m_index.size(); }
    [[nodiscard]] std::shared_ptr<const MemoBlock> blockAt(std::size_t index) const;
    [[nodiscard]] CacheSlot& slotOf(std::size_t index) const;
    [[nodiscard]] std::uint32_t lineRows(std::size_t index, std::size_t line) const;
    CacheSlot& slotRows(std::size_t index) const;
    void countRows(std::size_t index) const;
    [[nodiscard]] qsizetype estimateRows(const Entry& e) const;
    void ensureTailRows() const;
    void ensureRows() const;

    void appendToLastLine(QStringView piece);
    void startLine();
    void sealTail();
    void keep(Entry& entry, std::shared_ptr<const MemoBlock> block);
    void enforceCeiling();
    void dropHeldBlock(std::size_t index);
    [[nodiscard]] Entry entryFor(std::shared_ptr<const MemoBlock> block);
    void replaceLines(qsizetype first, qsizetype last, const std::vector<QString>& lines);
    void reindexFrom(std::size_t index);
    void releaseEntry(const Entry& entry);

    // Row fields of the entries are a cache that the const queries fill.
    mutable std::vector<Entry> m_index;
    std::shared_ptr<MemoBlock> m_tail;
    std::shared_ptr<MemoStoreFile> m_file;
    bool m_fileFailed = false;
    QString m_problem;
    qsizetype m_droppedSinceLook = 0;
    qsizetype m_droppedAt = 0;
    qsizetype m_droppedTotal = 0;
    std::size_t m_heldBytes = 0;
    std::size_t m_ceiling = kMemoryCeiling;
    std::uint64_t m_nextId = 1;

    // Rows are a cache: the const queries fill it.
    mutable std::array<CacheSlot, 16> m_cache;
    mutable std::uint64_t m_useClock = 0;
    mutable std::vector<std::uint32_t> m_tailRows;
    mutable std::size_t m_tailRowsKnown = 0;
    mutable std::size_t m_rowsStaleFrom = 0;
    mutable std::size_t m_uncounted = 0;
    std::size_t m_settleFrom = 0;

    qsizetype m_lineCount = 1;
    qsizetype m_chars = 0;
    int m_columns = 80;
    bool m_endsWithCr = false;
};

} // namespace zuvezuz
