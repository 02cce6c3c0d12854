#pragma once
// The text of a memo as lines in large chunks, one byte a character while a
// chunk holds only Latin-1, with the wrapped row count of every line cached
// for one width. Appends never copy what is already stored.

#include <QString>
#include <QStringView>

#include <QByteArrayView>

#include <compare>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace zuvezuz {

// A place in the text: before the character `column` of line `line`.
struct MemoPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const MemoPosition&) const = default;
};

// Lines of text and their rows on a grid of `columns` character cells.
// There is always at least one line; an empty text is one empty line.
class MemoText {
public:
    MemoText();

    [[nodiscard]] qsizetype lineCount() const { return m_lineCount; }
    [[nodiscard]] qsizetype lineLength(qsizetype line) const;
    [[nodiscard]] QString line(qsizetype line) const;
    [[nodiscard]] QString lineMid(qsizetype line, qsizetype from, qsizetype count) const;
    [[nodiscard]] QChar at(MemoPosition position) const;
    [[nodiscard]] bool lastLineEmpty() const { return lineLength(m_lineCount - 1) == 0; }
    // Characters of the whole text with each line break counted as two (CR LF).
    [[nodiscard]] qsizetype length() const { return m_chars + 2 * (m_lineCount - 1); }
    [[nodiscard]] MemoPosition end() const;
    // Characters of the whole text with each line break counted as one, as
    // assistive tools count them ("\n").
    [[nodiscard]] qsizetype characterCount() const { return m_chars + (m_lineCount - 1); }
    // Places as offsets in that count, and back (clamped to the text).
    [[nodiscard]] qsizetype offsetOf(MemoPosition position) const;
    [[nodiscard]] MemoPosition positionAtOffset(qsizetype offset) const;
    // The whole text as UTF-8, lines joined by `separator`, handed to `sink`
    // one piece (about a chunk) at a time; stops when `sink` returns false.
    bool writeUtf8(QStringView separator, const std::function<bool(QByteArrayView)>& sink) const;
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

    // Rows on a grid of this many columns; changing it drops the cached rows.
    void setColumns(int columns);
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] qsizetype rowCount() const;
    [[nodiscard]] qsizetype firstRowOf(qsizetype line) const;
    [[nodiscard]] int rowsOf(qsizetype line) const;
    // The line showing a row, and the row's place within it.
    [[nodiscard]] std::pair<qsizetype, int> lineAtRow(qsizetype row) const;
    // The column where each row of a line begins (the first is 0).
    [[nodiscard]] std::vector<qsizetype> rowStarts(qsizetype line) const;

    // Bytes held for the text, for benchmarks.
    [[nodiscard]] std::size_t storedBytes() const;

private:
    struct Chunk {
        std::string narrow;
        std::u16string wide;
        bool isWide = false;
        // Where each line begins in the chunk's characters.
        std::vector<std::uint32_t> starts;
        // Rows of the first `rowsKnown` lines at the store's width.
        std::vector<std::uint32_t> rows;
        std::size_t rowsKnown = 0;
        qsizetype rowTotal = 0;
        qsizetype firstLine = 0;
        qsizetype firstRow = 0;

        [[nodiscard]] std::size_t size() const { return isWide ? wide.size() : narrow.size(); }
        [[nodiscard]] std::size_t lines() const { return starts.size(); }
        [[nodiscard]] std::size_t lineBegin(std::size_t i) const { return starts[i]; }
        [[nodiscard]] std::size_t lineEnd(std::size_t i) const
        {
            return i + 1 < starts.size() ? starts[i + 1] : size();
        }
    };

    [[nodiscard]] std::size_t chunkOf(qsizetype line) const;
    void appendToLastLine(QStringView piece);
    void startLine();
    void makeWide(Chunk& chunk);
    void replaceLines(qsizetype first, qsizetype last, const std::vector<QString>& lines);
    void reindexFrom(std::size_t chunk);
    void forgetRowsFrom(std::size_t chunk, std::size_t line);
    void ensureRows() const;
    [[nodiscard]] std::size_t wrapOf(const Chunk& chunk, std::size_t line) const;

    // Rows are a cache: the const queries fill it.
    mutable std::vector<Chunk> m_chunks;
    mutable std::size_t m_rowsStaleFrom = 0;
    qsizetype m_lineCount = 1;
    qsizetype m_chars = 0;
    int m_columns = 80;
    bool m_endsWithCr = false;
};

} // namespace zuvezuz
