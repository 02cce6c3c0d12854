/*
 * Keeps a run of text lines as one stretch of characters plus the offset at which each line
 * begins, and turns it into QString, UTF-8, wrapped rows or a byte string for storage. Text goes
 * in at the end as single bytes until a character without a narrow form arrives; the whole block
 * then turns to 16-bit units and stays so. Offsets count characters rather than bytes, so that
 * switch leaves them valid. Readers pick the narrow or wide buffer by the same flag, and
 * deserialise() rebuilds what serialise() wrote once it is told the line count and width.
 */
#include "memo_block.h"

#include "memo_wrap.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace zuvezuz {

namespace {

    // The UTF-8 form of every narrow byte: its length, then up to three bytes.
    struct Utf8Of {
        std::array<std::array<char, 4>, 256> table {};
        Utf8Of()
        {
            for (int b = 0; b < 256; ++b) {
                const char16_t c = narrowChar(static_cast<unsigned char>(b));
                auto& out = table[std::size_t(b)];
                // Byte 0x0A stands for U+240A and becomes E2 90 8A with length 3; byte 0xE9
                // becomes C3 A9 with length 2.
                if (c < 0x80) {
                    out = { 1, char(c), 0, 0 };
                } else if (c < 0x800) {
                    out = { 2, char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0 };
                } else {
                    out = { 3, char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                        char(0x80 | (c & 0x3F)) };
                }
            }
        }
    };

    // True when none of the 8 bytes of `word` is below 0x20 or 0x7F and up:
    // bytes that are their own UTF-8.
    inline bool allPlainAscii(std::uint64_t word)
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        // A borrow can spoil the byte above one below 0x20, but the lower byte is flagged already,
        // so the word fails either way.
        const std::uint64_t below20 = (word - ones * 0x20) & ~word & highs;
        // With the top bits cleared, adding 1 gives at most 0x80, so nothing carries into the next
        // byte and only 0x7F sets its top bit here.
        const std::uint64_t from7F = ((word & ~highs) + ones * 0x01) & highs; // 0x7F
        return ((word & highs) | below20 | from7F) == 0;
    }

    void appendUtf8Narrow(std::string& out, const char* text, std::size_t n)
    {
        static const Utf8Of utf8;
        const std::size_t old = out.size();
        // Three bytes a character is the longest form in the table. It also leaves room for the
        // fixed 3-byte and 8-byte copies below, which may write past the bytes that count; the
        // last resize cuts off the excess.
        out.resize(old + n * 3);
        char* to = out.data() + old;
        std::size_t k = 0;
        while (k < n) {
            // Runs of plain ASCII (most of a log's text) eight bytes at a time.
            while (k + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, text + k, 8);
                if (!allPlainAscii(word))
                    break;
                std::memcpy(to, &word, 8);
                to += 8;
                k += 8;
            }
            // Takes up to 8 bytes through the table, then tries whole words again; the tail
            // shorter than 8 bytes ends up here too.
            const std::size_t stop = std::min(n, k + 8);
            for (; k < stop; ++k) {
                const auto& code = utf8.table[static_cast<unsigned char>(text[k])];
                // Copying all three bytes is cheaper than branching on the length.
                std::memcpy(to, code.data() + 1, 3);
                to += code[0];
            }
        }
        out.resize(std::size_t(to - out.data()));
    }

    void appendUtf8Wide(std::string& out, const char16_t* text, std::size_t n)
    {
        const QByteArray utf8 = QStringView(text, qsizetype(n)).toUtf8();
        out.append(utf8.constData(), std::size_t(utf8.size()));
    }

} // namespace

QString MemoBlock::lineMid(std::size_t i, qsizetype from, qsizetype count) const
{
    QString out;
    appendLineMid(out, i, from, count);
    return out;
}

void MemoBlock::appendLineMid(QString& out, std::size_t i, qsizetype from, qsizetype count) const
{
    const auto length = qsizetype(lineLength(i));
    // The start is clamped first, as the room left for the count depends on it: in a line of 10,
    // from 7 with count 5 yields 3 characters. A negative start moves to 0 without shortening the
    // count.
    from = std::clamp<qsizetype>(from, 0, length);
    count = std::clamp<qsizetype>(count, 0, length - from);
    const std::size_t begin = lineBegin(i) + std::size_t(from);
    if (isWide) {
        out.append(reinterpret_cast<const QChar*>(wide.data() + begin), count);
        return;
    }
    const qsizetype old = out.size();
    out.resize(old + count);
    QChar* to = out.data() + old;
    const char* text = narrow.data() + begin;
    for (qsizetype k = 0; k < count; ++k)
        to[k] = QChar(narrowChar(static_cast<unsigned char>(text[k])));
}

void MemoBlock::appendUtf8(std::string& out, std::size_t first, std::size_t last,
    const std::string& separator, bool separatorBeforeFirst) const
{
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first || separatorBeforeFirst)
            out += separator;
        if (isWide)
            appendUtf8Wide(out, wide.data() + lineBegin(i), lineLength(i));
        else
            appendUtf8Narrow(out, narrow.data() + lineBegin(i), lineLength(i));
    }
}

void MemoBlock::appendToLastLine(QStringView piece)
{
    const qsizetype n = piece.size();
    if (isWide) {
        wide.append(reinterpret_cast<const char16_t*>(piece.utf16()), std::size_t(n));
        return;
    }
    // Writes narrow bytes on the assumption that the whole piece fits. At the first character that
    // does not, the buffer is cut back to the k bytes done, makeWide() widens them with the rest
    // of the block, and the remaining n - k characters are added as they are.
    const std::size_t old = narrow.size();
    narrow.resize(old + std::size_t(n));
    char* out = narrow.data() + old;
    for (qsizetype k = 0; k < n; ++k) {
        const int b = narrowByte(piece[k].unicode());
        if (b < 0) {
            narrow.resize(old + std::size_t(k));
            makeWide();
            wide.append(reinterpret_cast<const char16_t*>(piece.utf16()) + k, std::size_t(n - k));
            return;
        }
        out[k] = char(b);
    }
}

void MemoBlock::appendLine(QStringView text)
{
    // A new block already has one empty line at offset 0, so the first text fills that line
    // instead of leaving a blank one before it.
    if (!narrow.empty() || !wide.empty() || starts.size() > 1)
        startLine();
    appendToLastLine(text);
}

void MemoBlock::makeWide()
{
    if (isWide)
        return;
    // Each byte becomes exactly one unit at the same index, so `starts` needs no change. The flag
    // is set last, after the narrow bytes have been read.
    wide.resize(narrow.size());
    for (std::size_t k = 0; k < narrow.size(); ++k)
        wide[k] = narrowChar(static_cast<unsigned char>(narrow[k]));
    narrow = std::string();
    isWide = true;
}

void MemoBlock::shrinkToFit()
{
    narrow.shrink_to_fit();
    wide.shrink_to_fit();
    starts.shrink_to_fit();
}

std::size_t MemoBlock::longestLine() const
{
    std::size_t longest = 0;
    for (std::size_t i = 0; i < lines(); ++i)
        longest = std::max(longest, lineLength(i));
    return longest;
}

std::size_t MemoBlock::rowsOf(std::size_t i, std::size_t columns) const
{
    const std::size_t length = lineLength(i);
    // A line that fits, an empty one included, is one row and needs no wrapping pass.
    if (length <= columns)
        return 1;
    return isWide ? wrapRows(wide.data() + lineBegin(i), length, columns)
                  : wrapRows(narrow.data() + lineBegin(i), length, columns);
}

std::vector<qsizetype> MemoBlock::rowStarts(std::size_t i, std::size_t columns) const
{
    std::vector<qsizetype> out { 0 };
    const auto add = [&](std::size_t s) { out.push_back(qsizetype(s)); };
    if (isWide)
        wrapRows(wide.data() + lineBegin(i), lineLength(i), columns, add);
    else
        wrapRows(narrow.data() + lineBegin(i), lineLength(i), columns, add);
    return out;
}

std::string MemoBlock::serialise() const
{
    // Two narrow lines "ab" and "c" give 7 bytes: "abc", then the start 2 in four bytes. The first
    // start is left out as it is 0. Neither the line count nor the width is written, so the caller
    // has to keep both for deserialise().
    std::string out(serialisedSize(size(), lines(), isWide), '\0');
    char* to = out.data();
    if (isWide) {
        qToLittleEndian<quint16>(wide.data(), qsizetype(wide.size()), to);
        to += wide.size() * 2;
    } else {
        std::memcpy(to, narrow.data(), narrow.size());
        to += narrow.size();
    }
    qToLittleEndian<quint32>(starts.data() + 1, qsizetype(starts.size() - 1), to);
    return out;
}

bool MemoBlock::deserialise(
    const char* data, std::size_t bytes, std::size_t lines, bool isWide, MemoBlock& out)
{
    // With zero lines this wraps round to a huge value, but the test below rejects that case
    // before the value is used.
    const std::size_t startBytes = (lines - 1) * 4;
    if (lines == 0 || bytes < startBytes || (isWide && (bytes - startBytes) % 2 != 0))
        return false;
    const std::size_t characters = (bytes - startBytes) / (isWide ? 2 : 1);
    // From here on `out` is overwritten, so after a false result from the check of the starts its
    // content must not be used.
    out = MemoBlock {};
    out.isWide = isWide;
    if (isWide) {
        out.wide.resize(characters);
        qFromLittleEndian<quint16>(data, qsizetype(characters), out.wide.data());
    } else {
        out.narrow.assign(data, characters);
    }
    out.starts.resize(lines);
    qFromLittleEndian<quint32>(
        data + (bytes - startBytes), qsizetype(lines - 1), out.starts.data() + 1);
    // Starts may repeat, which is an empty line, but may not go back or pass the end; otherwise
    // lineLength() would wrap round and readers would run outside the buffer.
    for (std::size_t i = 1; i < lines; ++i)
        if (out.starts[i] < out.starts[i - 1] || out.starts[i] > characters)
            return false;
    return true;
}

} // namespace zuvezuz
