/*
 * Keeps a text as a row of chunks, each holding whole lines end to end without their breaks, as
 * one byte per character while Latin-1 suffices and as UTF-16 otherwise. Appends grow the last
 * chunk, while insert and remove rebuild the chunks they touch through replaceLines. Lookups find
 * the chunk by its first line and then index within it. Wrapped row counts are cached per line and
 * filled in only when a row is asked for; changes lower m_rowsStaleFrom, and ensureRows recounts
 * from there. There is at least one chunk and one line, even when the text is empty.
 */
#include "memo_text.h"

#include "memo_wrap.h"

#include <algorithm>

namespace zuvezuz {

namespace {

    // A chunk takes new lines up to about this size; an edit rebuilds one chunk.
    constexpr std::size_t chunkChars = 64 * 1024;
    // Both limits are tested before a line is started, never within one, so a single very long
    // line stays whole and may take its chunk far past the character limit. The line limit bounds
    // the walks over a chunk's row counts.
    constexpr std::size_t chunkLines = 2048;

    bool isBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

    // The lines of a text; CR LF, a lone CR and a lone LF each end one.
    std::vector<QString> splitLines(QStringView text)
    {
        // The result has at least one entry, and a break at the end adds an empty one: "a\r\nb\r"
        // gives "a", "b" and "".
        std::vector<QString> lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isBreak(text[i]))
                continue;
            lines.push_back(text.mid(start, i - start).toString());
            if (text[i] == QLatin1Char('\r') && i + 1 < text.size()
                && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        lines.push_back(text.mid(start).toString());
        return lines;
    }

    bool fitsLatin1(QStringView text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    }

} // namespace

MemoText::MemoText() { clear(); }

std::size_t MemoText::chunkOf(qsizetype line) const
{
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), line,
        [](qsizetype l, const Chunk& c) { return l < c.firstLine; });
    return std::size_t(it - m_chunks.begin()) - 1;
}

qsizetype MemoText::lineLength(qsizetype line) const
{
    const Chunk& c = m_chunks[chunkOf(line)];
    const std::size_t i = std::size_t(line - c.firstLine);
    return qsizetype(c.lineEnd(i) - c.lineBegin(i));
}

QString MemoText::lineMid(qsizetype line, qsizetype from, qsizetype count) const
{
    const Chunk& c = m_chunks[chunkOf(line)];
    const std::size_t i = std::size_t(line - c.firstLine);
    const qsizetype length = qsizetype(c.lineEnd(i) - c.lineBegin(i));
    // `from` is clamped first because the room left for `count` depends on it: in a line of 5,
    // from 3 with count 10 gives 2 characters, and from 9 gives none. Callers may therefore pass a
    // count that is too large.
    from = std::clamp<qsizetype>(from, 0, length);
    count = std::clamp<qsizetype>(count, 0, length - from);
    const std::size_t begin = c.lineBegin(i) + std::size_t(from);
    if (c.isWide)
        return QString(reinterpret_cast<const QChar*>(c.wide.data() + begin), count);
    return QString::fromLatin1(c.narrow.data() + begin, count);
}

QString MemoText::line(qsizetype line) const { return lineMid(line, 0, lineLength(line)); }

// Unlike lineMid this clamps nothing: the line must exist and the column must lie below its
// length, since the next line's characters follow directly in storage.
QChar MemoText::at(MemoPosition position) const
{
    const Chunk& c = m_chunks[chunkOf(position.line)];
    const std::size_t i
        = c.lineBegin(std::size_t(position.line - c.firstLine)) + std::size_t(position.column);
    return c.isWide ? QChar(c.wide[i]) : QChar::fromLatin1(c.narrow[i]);
}

MemoPosition MemoText::end() const { return { m_lineCount - 1, lineLength(m_lineCount - 1) }; }

qsizetype MemoText::offsetOf(MemoPosition position) const
{
    const qsizetype line = std::clamp<qsizetype>(position.line, 0, m_lineCount - 1);
    const std::size_t index = chunkOf(line);
    qsizetype before = 0;
    for (std::size_t k = 0; k < index; ++k)
        before += qsizetype(m_chunks[k].size());
    const Chunk& c = m_chunks[index];
    const std::size_t i = std::size_t(line - c.firstLine);
    const qsizetype column
        = std::clamp<qsizetype>(position.column, 0, qsizetype(c.lineEnd(i) - c.lineBegin(i)));
    // One break before each earlier line.
    return before + qsizetype(c.lineBegin(i)) + line + column;
}

MemoPosition MemoText::positionAtOffset(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, characterCount());
    qsizetype base = 0; // offset of the chunk's first character
    for (std::size_t k = 0; k < m_chunks.size(); ++k) {
        const Chunk& c = m_chunks[k];
        // The break after a chunk's last line is counted with that chunk, so the next chunk's base
        // is the offset of its own first character.
        const qsizetype span = qsizetype(c.size() + c.lines()); // its lines and their breaks
        if (offset < base + span || k + 1 == m_chunks.size()) {
            const qsizetype local = offset - base;
            // Line i begins at starts[i] + i within the chunk (i breaks before it).
            std::size_t lo = 0;
            std::size_t hi = c.lines();
            // Line `lo` begins at or before the offset throughout, and `hi` is either past it or
            // the end of the chunk.
            while (hi - lo > 1) {
                const std::size_t mid = (lo + hi) / 2;
                if (qsizetype(c.starts[mid] + mid) <= local)
                    lo = mid;
                else
                    hi = mid;
            }
            const qsizetype length = qsizetype(c.lineEnd(lo) - c.lineBegin(lo));
            const qsizetype column = std::min(local - qsizetype(c.starts[lo] + lo), length);
            return { c.firstLine + qsizetype(lo), column };
        }
        base += span;
    }
    return end();
}

bool MemoText::writeUtf8(
    QStringView separator, const std::function<bool(QByteArrayView)>& sink) const
{
    QString piece;
    for (const Chunk& c : m_chunks) {
        piece.clear();
        for (std::size_t i = 0; i < c.lines(); ++i) {
            // The separator goes before each line except the first of the whole text, so chunk
            // borders get one too and none trails at the end.
            if (c.firstLine + qsizetype(i) > 0)
                piece += separator;
            const std::size_t begin = c.lineBegin(i);
            const qsizetype n = qsizetype(c.lineEnd(i) - begin);
            if (c.isWide)
                piece.append(reinterpret_cast<const QChar*>(c.wide.data() + begin), n);
            else
                piece.append(QLatin1StringView(c.narrow.data() + begin, n));
        }
        // One piece per chunk keeps memory low, and as a chunk holds whole lines, no surrogate
        // pair within a line is cut between pieces. The bytes live only for the call, so the sink
        // must not keep the view.
        if (!sink(piece.toUtf8()))
            return false;
    }
    return true;
}

QString MemoText::text(QStringView separator) const
{
    QString out;
    out.reserve(m_chars + separator.size() * (m_lineCount - 1));
    for (const Chunk& c : m_chunks) {
        for (std::size_t i = 0; i < c.lines(); ++i) {
            if (c.firstLine + qsizetype(i) > 0)
                out += separator;
            const std::size_t begin = c.lineBegin(i);
            const qsizetype n = qsizetype(c.lineEnd(i) - begin);
            if (c.isWide)
                out.append(reinterpret_cast<const QChar*>(c.wide.data() + begin), n);
            else
                out.append(QLatin1StringView(c.narrow.data() + begin, n));
        }
    }
    return out;
}

QString MemoText::text(MemoPosition from, MemoPosition to, QStringView separator) const
{
    if (to <= from)
        return {};
    if (from.line == to.line)
        return lineMid(from.line, from.column, to.column - from.column);
    // The line's full length is more than remains after the column; lineMid cuts it down.
    QString out = lineMid(from.line, from.column, lineLength(from.line));
    for (qsizetype l = from.line + 1; l < to.line; ++l) {
        out += separator;
        out += line(l);
    }
    out += separator;
    out += lineMid(to.line, 0, to.column);
    return out;
}

void MemoText::clear()
{
    // An empty text is still one chunk with one line starting at 0, which end() and the appends
    // rely on. The column width is kept.
    m_chunks.assign(1, Chunk {});
    m_chunks.front().starts.push_back(0);
    m_rowsStaleFrom = 0;
    m_lineCount = 1;
    m_chars = 0;
    m_endsWithCr = false;
}

void MemoText::setText(QStringView text)
{
    clear();
    append(text);
    // A set text is complete: a "\n" appended later is a break of its own, even if this text ended
    // in "\r".
    m_endsWithCr = false;
}

void MemoText::append(QStringView piece, bool joinBreak)
{
    qsizetype i = 0;
    // A CR LF may arrive split over two appends. "a\r" has already started the new line, so the
    // "\n" that opens the next piece is skipped instead of starting another.
    if (joinBreak && m_endsWithCr && !piece.isEmpty() && piece[0] == QLatin1Char('\n'))
        i = 1;
    m_endsWithCr = false;
    const qsizetype n = piece.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && !isBreak(piece[j]))
            ++j;
        // Text up to the break belongs to the line now last; only then is the next one started.
        // Without a break the line stays open for the next append.
        appendToLastLine(piece.mid(i, j - i));
        if (j == n)
            break;
        startLine();
        if (piece[j] == QLatin1Char('\r')) {
            if (j + 1 < n && piece[j + 1] == QLatin1Char('\n'))
                ++j;
            else if (j + 1 == n)
                m_endsWithCr = true;
        }
        i = j + 1;
    }
}

void MemoText::appendToLastLine(QStringView piece)
{
    if (piece.isEmpty())
        return;
    Chunk& c = m_chunks.back();
    const qsizetype n = piece.size();
    if (!c.isWide) {
        const std::size_t old = c.narrow.size();
        c.narrow.resize(old + std::size_t(n));
        char* out = c.narrow.data() + old;
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t u = piece[k].unicode();
            if (u > 0xFF) {
                // Cuts the unfilled tail off before widening, so just the k characters already
                // stored are converted; the rest of the piece goes straight into the wide text.
                // `out` is stale from here on, hence the break.
                c.narrow.resize(old + std::size_t(k));
                makeWide(c);
                c.wide.append(
                    reinterpret_cast<const char16_t*>(piece.utf16()) + k, std::size_t(n - k));
                break;
            }
            out[k] = char(u);
        }
    } else {
        c.wide.append(reinterpret_cast<const char16_t*>(piece.utf16()), std::size_t(n));
    }
    m_chars += n;
    // Just the last line's wrapping can have changed; counts of the lines before it stay.
    forgetRowsFrom(m_chunks.size() - 1, c.lines() - 1);
}

void MemoText::startLine()
{
    Chunk& last = m_chunks.back();
    if (last.size() >= chunkChars || last.lines() >= chunkLines) {
        // A full chunk gets no more lines: give back what growing reserved.
        last.narrow.shrink_to_fit();
        last.wide.shrink_to_fit();
        last.starts.shrink_to_fit();
        Chunk next;
        next.firstLine = m_lineCount;
        next.starts.push_back(0);
        m_chunks.push_back(std::move(next));
    } else {
        // The new line begins where the stored characters end, and is empty until something is
        // appended.
        last.starts.push_back(std::uint32_t(last.size()));
    }
    ++m_lineCount;
    // Known counts remain valid, so the next row query measures only the new line and any others
    // not yet counted.
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, m_chunks.size() - 1);
}

void MemoText::makeWide(Chunk& chunk)
{
    chunk.wide.assign(chunk.narrow.begin(), chunk.narrow.end());
    // Goes through unsigned char because plain char may be signed: byte 0xE9 would otherwise widen
    // to 0xFFE9. Each byte becomes one unit, so the line starts stay right.
    for (std::size_t k = 0; k < chunk.narrow.size(); ++k)
        chunk.wide[k] = char16_t(static_cast<unsigned char>(chunk.narrow[k]));
    // Assigning a new string gives the buffer back, where clear() would usually keep it.
    chunk.narrow = std::string();
    chunk.isWide = true;
}

MemoPosition MemoText::insert(MemoPosition at, QStringView text)
{
    m_endsWithCr = false;
    std::vector<QString> lines = splitLines(text);
    const QString current = line(at.line);
    const QString after = current.mid(at.column);
    lines.front().prepend(current.left(at.column));
    // Taken after the head is prepended but before the tail is added, so it points just behind the
    // inserted text. Inserting "X\nY" into "abcd" at column 2 makes "abX" and "Ycd" and returns
    // column 1 of the second line; inserting "X" alone returns column 3.
    const MemoPosition next { at.line + qsizetype(lines.size()) - 1, lines.back().size() };
    lines.back() += after;
    replaceLines(at.line, at.line, lines);
    return next;
}

void MemoText::remove(MemoPosition from, MemoPosition to)
{
    m_endsWithCr = false;
    if (to <= from)
        return;
    // What stands before the range and what stands after it become one line: removing from column
    // 1 of "abc" to column 1 of the next line "de" leaves "ae".
    const QString joined
        = lineMid(from.line, 0, from.column) + lineMid(to.line, to.column, lineLength(to.line));
    replaceLines(from.line, to.line, { joined });
}

// Lines first..last (inclusive) become `lines`: the chunks that held them
// are rebuilt, split again where they grow past a chunk's size.
void MemoText::replaceLines(qsizetype first, qsizetype last, const std::vector<QString>& lines)
{
    const std::size_t a = chunkOf(first);
    const std::size_t b = chunkOf(last);
    // Lines of the touched chunks that stay are copied out first, as their chunks are erased
    // below. Both callers pass at least one line, so the text never ends up without a chunk.
    std::vector<QString> all;
    for (qsizetype l = m_chunks[a].firstLine; l < first; ++l)
        all.push_back(line(l));
    all.insert(all.end(), lines.begin(), lines.end());
    const qsizetype bEnd = m_chunks[b].firstLine + qsizetype(m_chunks[b].lines());
    for (qsizetype l = last + 1; l < bEnd; ++l)
        all.push_back(line(l));

    qsizetype oldChars = 0;
    qsizetype oldLines = 0;
    for (std::size_t k = a; k <= b; ++k) {
        oldChars += qsizetype(m_chunks[k].size());
        oldLines += qsizetype(m_chunks[k].lines());
    }

    std::vector<Chunk> built;
    qsizetype newChars = 0;
    for (const QString& text : all) {
        if (built.empty() || built.back().size() >= chunkChars
            || built.back().lines() >= chunkLines)
            built.emplace_back();
        Chunk& c = built.back();
        // One character beyond Latin-1 widens the whole chunk, including the lines already in it;
        // lines added to it afterwards are stored wide too.
        if (!c.isWide && !fitsLatin1(text))
            makeWide(c);
        c.starts.push_back(std::uint32_t(c.size()));
        if (c.isWide)
            c.wide.append(
                reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
        else
            c.narrow += text.toLatin1().toStdString();
        newChars += text.size();
    }
    m_chunks.erase(m_chunks.begin() + qsizetype(a), m_chunks.begin() + qsizetype(b) + 1);
    m_chunks.insert(m_chunks.begin() + qsizetype(a), std::make_move_iterator(built.begin()),
        std::make_move_iterator(built.end()));
    // Old and new totals cover the same chunks, so the lines that stay cancel out: one line
    // replaced by three in a chunk of 100 gives 102 - 100, two more lines.
    m_chars += newChars - oldChars;
    m_lineCount += qsizetype(all.size()) - oldLines;
    reindexFrom(a);
}

void MemoText::reindexFrom(std::size_t chunk)
{
    // Each first line builds on the chunk before, so this must run upwards. Later chunks keep
    // their row counts; only their first row is worked out again by ensureRows.
    for (std::size_t k = chunk; k < m_chunks.size(); ++k)
        m_chunks[k].firstLine
            = k == 0 ? 0 : m_chunks[k - 1].firstLine + qsizetype(m_chunks[k - 1].lines());
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, chunk);
}

void MemoText::forgetRowsFrom(std::size_t chunk, std::size_t line)
{
    Chunk& c = m_chunks[chunk];
    // Keeps rowTotal equal to the sum of the first rowsKnown entries, so ensureRows can go on
    // adding from there.
    for (std::size_t i = line; i < c.rowsKnown; ++i)
        c.rowTotal -= c.rows[i];
    c.rowsKnown = std::min(c.rowsKnown, line);
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, chunk);
}

void MemoText::setColumns(int columns)
{
    columns = std::max(1, columns);
    // An unchanged width keeps the counts; any other makes the next row query measure the whole
    // text again.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (std::size_t k = 0; k < m_chunks.size(); ++k)
        forgetRowsFrom(k, 0);
}

std::size_t MemoText::wrapOf(const Chunk& chunk, std::size_t line) const
{
    const std::size_t begin = chunk.lineBegin(line);
    const std::size_t length = chunk.lineEnd(line) - begin;
    const auto columns = std::size_t(m_columns);
    // Spares the wrapping for lines that fit; an empty line still takes one row.
    if (length <= columns)
        return 1;
    return chunk.isWide ? wrapRows(chunk.wide.data() + begin, length, columns)
                        : wrapRows(chunk.narrow.data() + begin, length, columns);
}

// Const to its callers, but it fills in the cached counts. Row queries call it before they read
// `rows`, `rowTotal` or `firstRow`.
void MemoText::ensureRows() const
{
    for (std::size_t k = m_rowsStaleFrom; k < m_chunks.size(); ++k) {
        Chunk& c = m_chunks[k];
        c.rows.resize(c.lines());
        for (std::size_t i = c.rowsKnown; i < c.lines(); ++i) {
            c.rows[i] = std::uint32_t(wrapOf(c, i));
            c.rowTotal += c.rows[i];
        }
        c.rowsKnown = c.lines();
        // Set even for a chunk whose own counts were complete, because rows added or lost further
        // up shift it.
        c.firstRow = k == 0 ? 0 : m_chunks[k - 1].firstRow + m_chunks[k - 1].rowTotal;
    }
    m_rowsStaleFrom = m_chunks.size();
}

qsizetype MemoText::rowCount() const
{
    ensureRows();
    const Chunk& c = m_chunks.back();
    return c.firstRow + c.rowTotal;
}

qsizetype MemoText::firstRowOf(qsizetype line) const
{
    ensureRows();
    const Chunk& c = m_chunks[chunkOf(line)];
    qsizetype row = c.firstRow;
    for (std::size_t i = 0; i < std::size_t(line - c.firstLine); ++i)
        row += c.rows[i];
    return row;
}

int MemoText::rowsOf(qsizetype line) const
{
    ensureRows();
    const Chunk& c = m_chunks[chunkOf(line)];
    return int(c.rows[std::size_t(line - c.firstLine)]);
}

std::pair<qsizetype, int> MemoText::lineAtRow(qsizetype row) const
{
    ensureRows();
    row = std::clamp<qsizetype>(row, 0, rowCount() - 1);
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
        [](qsizetype r, const Chunk& c) { return r < c.firstRow; });
    const Chunk& c = *(it - 1);
    qsizetype left = row - c.firstRow;
    std::size_t i = 0;
    while (i + 1 < c.lines() && left >= qsizetype(c.rows[i])) {
        left -= c.rows[i];
        ++i;
    }
    return { c.firstLine + qsizetype(i), int(left) };
}

std::vector<qsizetype> MemoText::rowStarts(qsizetype line) const
{
    const Chunk& c = m_chunks[chunkOf(line)];
    const std::size_t i = std::size_t(line - c.firstLine);
    const std::size_t begin = c.lineBegin(i);
    const std::size_t length = c.lineEnd(i) - begin;
    // The first row begins at column 0 and is put in here; wrapRows adds starts through the
    // callback. The line is wrapped afresh, as the cache holds only counts.
    std::vector<qsizetype> starts { 0 };
    const auto add = [&](std::size_t s) { starts.push_back(qsizetype(s)); };
    if (c.isWide)
        wrapRows(c.wide.data() + begin, length, std::size_t(m_columns), add);
    else
        wrapRows(c.narrow.data() + begin, length, std::size_t(m_columns), add);
    return starts;
}

std::size_t MemoText::storedBytes() const
{
    // Capacities, not sizes, so room reserved for growth counts too; wide characters take 2 bytes,
    // line starts and row counts 4 each.
    std::size_t bytes = m_chunks.capacity() * sizeof(Chunk);
    for (const Chunk& c : m_chunks)
        bytes += c.narrow.capacity() + c.wide.capacity() * 2 + c.starts.capacity() * 4
            + c.rows.capacity() * 4;
    return bytes;
}

} // namespace zuvezuz
