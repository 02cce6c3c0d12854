#pragma once
// A run of a memo's lines kept together: in memory while it is the newest,
// then as one extent of the log store's file. One byte a character while the
// block holds only Latin-1 and control pictures (a byte below 0x20, or 0x7F,
// stands for its picture: the logs show every byte as one), two otherwise.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace zuvezuz {

// The character a narrow byte stands for.
[[nodiscard]] constexpr char16_t narrowChar(unsigned char b)
{
    if (b < 0x20)
        return char16_t(0x2400 + b);
    return b == 0x7F ? char16_t(0x2421) : char16_t(b);
}

// The narrow byte of a character, or -1 when it needs two bytes (a raw
// control character among them, as its byte means the picture).
[[nodiscard]] constexpr int narrowByte(char16_t c)
{
    if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && c <= 0xFF))
        return c;
    if (c >= 0x2400 && c < 0x2420)
        return c - 0x2400;
    return c == 0x2421 ? 0x7F : -1;
}

struct MemoBlock {
    std::string narrow;
    std::u16string wide;
    bool isWide = false;
    // Where each line begins in the block's characters; never empty.
    std::vector<std::uint32_t> starts { 0 };

    [[nodiscard]] std::size_t size() const { return isWide ? wide.size() : narrow.size(); }
    [[nodiscard]] std::size_t lines() const { return starts.size(); }
    [[nodiscard]] std::size_t lineBegin(std::size_t i) const { return starts[i]; }
    [[nodiscard]] std::size_t lineEnd(std::size_t i) const
    {
        return i + 1 < starts.size() ? starts[i + 1] : size();
    }
    [[nodiscard]] std::size_t lineLength(std::size_t i) const { return lineEnd(i) - lineBegin(i); }
    [[nodiscard]] QChar at(std::size_t index) const
    {
        return QChar(isWide ? wide[index] : narrowChar(static_cast<unsigned char>(narrow[index])));
    }
    // Characters `from`..`from + count` of line `i` (clamped to the line).
    [[nodiscard]] QString lineMid(std::size_t i, qsizetype from, qsizetype count) const;
    void appendLineMid(QString& out, std::size_t i, qsizetype from, qsizetype count) const;
    // Appends lines first..last (inclusive) as UTF-8, each after `separator`
    // unless it is the very first line of the text.
    void appendUtf8(std::string& out, std::size_t first, std::size_t last,
        const std::string& separator, bool separatorBeforeFirst) const;

    // Adds characters to the last line; there is no break among them.
    void appendToLastLine(QStringView piece);
    void appendLine(QStringView text);
    void startLine() { starts.push_back(std::uint32_t(size())); }
    void makeWide();
    void shrinkToFit();
    [[nodiscard]] std::size_t longestLine() const;
    // Rows of line `i` on a grid of `columns` cells (memo_wrap.h).
    [[nodiscard]] std::size_t rowsOf(std::size_t i, std::size_t columns) const;
    [[nodiscard]] std::vector<qsizetype> rowStarts(std::size_t i, std::size_t columns) const;

    // The block as stored on disk: its characters, then where its lines begin
    // (little-endian 32-bit each, after the first).
    [[nodiscard]] std::string serialise() const;
    // The block back from those bytes; false when they do not fit the counts.
    [[nodiscard]] static bool deserialise(
        const char* data, std::size_t bytes, std::size_t lines, bool isWide, MemoBlock& out);
    [[nodiscard]] static std::size_t serialisedSize(
        std::size_t characters, std::size_t lines, bool isWide)
    {
        return characters * (isWide ? 2 : 1) + (lines - 1) * 4;
    }
    [[nodiscard]] std::size_t heapBytes() const
    {
        return narrow.capacity() + wide.capacity() * 2 + starts.capacity() * 4;
    }
};

} // namespace zuvezuz
