/*
 * Keeps a growing text as an index of blocks and finds lines, characters and rows by binary search
 * over the entries' running totals. Appended text goes to the tail block, which the last index
 * entry describes; a full tail is sealed, then stored in the file or held in memory under a
 * ceiling. Edits rebuild the blocks they touch through replaceLines() and renumber what follows.
 * Row counts are worked out late: changes lower a stale mark and queries refill from there. Const
 * queries write these caches without a lock, so use from several threads goes through snapshot().
 */
#include "memo_text.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace zuvezuz {

namespace {

    bool isBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

    // The lines of a text; CR LF, a lone CR and a lone LF each end one.
    std::vector<QString> splitLines(QStringView text)
    {
        // The result has at least one entry, which lets insert() use front() and back() freely.
        // "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line.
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

    // A block that could not be read back keeps its place and size: its
    // characters show as question marks.
    std::shared_ptr<const MemoBlock> unreadable(std::size_t lines, qsizetype chars)
    {
        // Keeping the line and character counts means the index totals of all later blocks still
        // hold. A new block already has one line, so the loop adds one fewer.
        auto block = std::make_shared<MemoBlock>();
        for (std::size_t i = 1; i < lines; ++i)
            block->startLine();
        block->narrow.assign(std::size_t(chars), '?');
        return block;
    }

    std::shared_ptr<const MemoBlock> readBlock(const MemoStoreFile* file, std::int64_t offset,
        std::uint32_t bytes, std::uint32_t lines, bool isWide, qsizetype chars)
    {
        // Kept per thread to reuse its memory, because snapshots are loaded on threads other than
        // the memo's.
        thread_local std::string buffer;
        auto block = std::make_shared<MemoBlock>();
        if (file && file->read(offset, bytes, buffer)
            && MemoBlock::deserialise(buffer.data(), bytes, lines, isWide, *block))
            return block;
        return unreadable(lines, chars);
    }

    QString noticeText(qsizetype lines)
    {
        return QStringLiteral("[%1 older lines dropped: the log store could not keep them]")
            .arg(QLocale::system().toString(lines));
    }

} // namespace

std::shared_ptr<const MemoBlock> MemoSnapshot::load(std::size_t i) const
{
    const Block& b = blocks[i];
    if (b.held)
        return b.held;
    // The stored form spends 4 bytes on each line after the first, and the rest is characters.
    // With 3 lines and 108 bytes that leaves 100 characters in a narrow block, or 50 in a wide
    // one.
    const std::size_t characters = (b.fileBytes - (b.lines - 1) * 4) / (b.isWide ? 2 : 1);
    return readBlock(
        file.get(), b.fileOffset, b.fileBytes, b.lines, b.isWide, qsizetype(characters));
}

MemoText::MemoText() { clear(); }

std::size_t MemoText::entryOf(qsizetype line) const
{
    const auto it = std::upper_bound(m_index.begin(), m_index.end(), line,
        [](qsizetype l, const Entry& e) { return l < e.firstLine; });
    return std::size_t(it - m_index.begin()) - 1;
}

MemoText::CacheSlot& MemoText::slotOf(std::size_t index) const
{
    const Entry& e = m_index[index];
    // Slots are matched by the entry's id and not its index, because drops and edits shift indexes
    // while ids are not reused. On a miss the least recently used slot is overwritten, so the
    // returned reference holds only until a later miss takes that slot.
    CacheSlot* oldest = &m_cache.front();
    for (CacheSlot& slot : m_cache) {
        if (slot.id == e.id && slot.block) {
            slot.used = ++m_useClock;
            return slot;
        }
        if (slot.used < oldest->used)
            oldest = &slot;
    }
    *oldest = CacheSlot {};
    oldest->id = e.id;
    oldest->block = e.held
        ? e.held
        : readBlock(m_file.get(), e.fileOffset, e.fileBytes, e.lines, e.isWide, e.chars);
    oldest->used = ++m_useClock;
    return *oldest;
}

// The returned pointer shares ownership, so the block outlives its cache slot or index entry while
// the caller reads it. Blocks in memory skip the cache and leave its slots to those read from the
// file.
std::shared_ptr<const MemoBlock> MemoText::blockAt(std::size_t index) const
{
    if (isTail(index))
        return m_tail;
    if (m_index[index].held)
        return m_index[index].held;
    return slotOf(index).block;
}

std::pair<std::shared_ptr<const MemoBlock>, qsizetype> MemoText::blockOf(qsizetype line) const
{
    const std::size_t index = entryOf(std::clamp<qsizetype>(line, 0, m_lineCount - 1));
    return { blockAt(index), m_index[index].firstLine };
}

qsizetype MemoText::lineLength(qsizetype line) const
{
    const std::size_t index = entryOf(line);
    return qsizetype(blockAt(index)->lineLength(std::size_t(line - m_index[index].firstLine)));
}

QString MemoText::lineMid(qsizetype line, qsizetype from, qsizetype count) const
{
    const std::size_t index = entryOf(line);
    return blockAt(index)->lineMid(std::size_t(line - m_index[index].firstLine), from, count);
}

QString MemoText::line(qsizetype line) const { return lineMid(line, 0, lineLength(line)); }

QChar MemoText::at(MemoPosition position) const
{
    const std::size_t index = entryOf(position.line);
    const auto block = blockAt(index);
    return block->at(block->lineBegin(std::size_t(position.line - m_index[index].firstLine))
        + std::size_t(position.column));
}

MemoPosition MemoText::end() const
{
    return { m_lineCount - 1, qsizetype(m_tail->lineLength(m_tail->lines() - 1)) };
}

qsizetype MemoText::offsetOf(MemoPosition position) const
{
    const qsizetype line = std::clamp<qsizetype>(position.line, 0, m_lineCount - 1);
    const std::size_t index = entryOf(line);
    const Entry& e = m_index[index];
    const auto block = blockAt(index);
    const auto i = std::size_t(line - e.firstLine);
    const qsizetype column
        = std::clamp<qsizetype>(position.column, 0, qsizetype(block->lineLength(i)));
    // One break before each earlier line of the block.
    return e.firstOffset + qsizetype(block->lineBegin(i)) + qsizetype(i) + column;
}

MemoPosition MemoText::positionAtOffset(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, characterCount());
    const auto it = std::upper_bound(m_index.begin(), m_index.end(), offset,
        [](qsizetype o, const Entry& e) { return o < e.firstOffset; });
    const std::size_t index = std::size_t(it - m_index.begin()) - 1;
    const Entry& e = m_index[index];
    const auto block = blockAt(index);
    const qsizetype local = offset - e.firstOffset;
    // Line i begins at starts[i] + i within the block (i breaks before it).
    std::size_t lo = 0;
    std::size_t hi = block->lines();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (qsizetype(block->starts[mid] + mid) <= local)
            lo = mid;
        else
            hi = mid;
    }
    const qsizetype column
        = std::min(local - qsizetype(block->starts[lo] + lo), qsizetype(block->lineLength(lo)));
    return { e.firstLine + qsizetype(lo), column };
}

QString MemoText::text(QStringView separator) const
{
    return text(MemoPosition {}, end(), separator);
}

QString MemoText::text(MemoPosition from, MemoPosition to, QStringView separator) const
{
    if (to <= from)
        return {};
    QString out;
    std::size_t index = entryOf(from.line);
    std::shared_ptr<const MemoBlock> block = blockAt(index);
    for (qsizetype l = from.line; l <= to.line; ++l) {
        // One step is enough, since a block has at least one line; each block is fetched once
        // however many of its lines are copied.
        if (l >= m_index[index].firstLine + qsizetype(m_index[index].lines))
            block = blockAt(++index);
        const auto i = std::size_t(l - m_index[index].firstLine);
        const qsizetype begin = l == from.line ? from.column : 0;
        const qsizetype stop = l == to.line ? to.column : qsizetype(block->lineLength(i));
        if (l > from.line)
            out += separator;
        block->appendLineMid(out, i, begin, stop - begin);
    }
    return out;
}

void MemoText::clear()
{
    m_index.clear();
    // Ids go on counting from before, so a new entry cannot be taken for an old block.
    m_tail = std::make_shared<MemoBlock>();
    m_index.push_back(entryFor(m_tail));
    // The next full block tries a new file: a full disk may have room again.
    m_file.reset();
    m_fileFailed = false;
    m_heldBytes = 0;
    m_droppedSinceLook = m_droppedTotal = 0;
    m_cache.fill(CacheSlot {});
    m_tailRows.clear();
    m_tailRowsKnown = 0;
    m_rowsStaleFrom = 0;
    m_uncounted = 0;
    m_settleFrom = 0;
    m_lineCount = 1;
    m_chars = 0;
    m_endsWithCr = false;
}

void MemoText::setText(QStringView text)
{
    clear();
    append(text);
    // A set text is complete: an LF starting the next append() is a break of its own even when
    // this text ended in CR.
    m_endsWithCr = false;
}

void MemoText::append(QStringView piece, bool joinBreak)
{
    // Joins a CR LF that was cut between two pieces. "a\r" starts a second line at once and sets
    // the flag, then "\nb" skips its LF and gives the lines "a" and "b". With joinBreak false the
    // same pieces give "a", an empty line and "b".
    qsizetype i = 0;
    if (joinBreak && m_endsWithCr && !piece.isEmpty() && piece[0] == QLatin1Char('\n'))
        i = 1;
    m_endsWithCr = false;
    const qsizetype n = piece.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && !isBreak(piece[j]))
            ++j;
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
    m_tail->appendToLastLine(piece);
    m_chars += piece.size();
    Entry& e = m_index.back();
    e.chars += piece.size();
    e.isWide = m_tail->isWide;
    // Only the last line grew, so the row counts of the tail's earlier lines stay valid and just
    // this one is counted again.
    m_tailRowsKnown = std::min(m_tailRowsKnown, m_tail->lines() - 1);
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, m_index.size() - 1);
}

void MemoText::startLine()
{
    // The limits are tested only when a line starts, so a line is never split between blocks. One
    // very long line can therefore take a block well past kBlockChars.
    if (m_tail->size() >= kBlockChars || m_tail->lines() >= kBlockLines)
        sealTail();
    else
        m_tail->startLine();
    ++m_lineCount;
    // Looked up after sealTail(), which may have added an entry and moved the vector's contents.
    Entry& e = m_index.back();
    e.lines = std::uint32_t(m_tail->lines());
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, m_index.size() - 1);
}

// The full tail goes to the store and a new empty line starts a new tail.
void MemoText::sealTail()
{
    // The row counts must be complete before m_tail is moved away, because they are read from it
    // and reused for the sealed entry.
    ensureTailRows();
    m_tail->shrinkToFit();
    std::shared_ptr<const MemoBlock> sealed = std::move(m_tail);
    Entry& e = m_index.back();
    // While a block is the tail its longest line is not kept up to date; from here on setColumns()
    // and lineRows() rely on it.
    e.longest = std::uint32_t(sealed->longestLine());
    e.rows = 0;
    for (const std::uint32_t r : m_tailRows)
        e.rows += r;
    // The block just sealed is likely on screen: it stays in the cache.
    CacheSlot& slot = slotOf(m_index.size() - 1);
    // Filled before keep() lets go of the entry's pointer, so the cache gets the block without
    // reading it from the file.
    slot.block = sealed;
    slot.rowsColumns = m_columns;
    slot.rows = std::move(m_tailRows);
    keep(e, std::move(sealed));

    m_tail = std::make_shared<MemoBlock>();
    Entry next = entryFor(m_tail);
    const Entry& last = m_index.back();
    next.firstLine = last.firstLine + qsizetype(last.lines);
    // One break is counted for each line, the last one standing between the blocks: a block of 3
    // lines and 100 characters at offset 0 puts the next at 103.
    next.firstOffset = last.firstOffset + last.chars + qsizetype(last.lines);
    m_index.push_back(std::move(next));
    m_tailRows.clear();
    m_tailRowsKnown = 0;
    // Must follow the push of the new tail: the last entry is exempt from dropping, and until then
    // that was the block just sealed.
    enforceCeiling();
}

// Leaves the line, offset and row positions at their defaults; the caller sets them, directly or
// through reindexFrom().
MemoText::Entry MemoText::entryFor(std::shared_ptr<const MemoBlock> block)
{
    Entry e;
    e.id = m_nextId++;
    e.chars = qsizetype(block->size());
    e.lines = std::uint32_t(block->lines());
    e.isWide = block->isWide;
    e.longest = std::uint32_t(block->longestLine());
    e.held = std::move(block);
    return e;
}

// A full block goes to the file; where that fails it stays in memory.
void MemoText::keep(Entry& entry, std::shared_ptr<const MemoBlock> block)
{
    entry.held.reset();
    // After one failure later blocks stay in memory without another try until clear(). Blocks
    // already written are still read from the file.
    if (!m_fileFailed) {
        QString problem;
        if (!m_file)
            m_file = MemoStoreFile::create(problem);
        std::int64_t offset = 0;
        const std::string bytes = block->serialise();
        if (m_file && m_file->append(bytes, offset, problem)) {
            entry.fileOffset = offset;
            entry.fileBytes = std::uint32_t(bytes.size());
            return;
        }
        m_fileFailed = true;
        m_problem = problem;
    }
    m_heldBytes += block->heapBytes();
    entry.held = std::move(block);
}

void MemoText::releaseEntry(const Entry& entry)
{
    // The tail's bytes were never added to m_heldBytes, so they are not taken off either. The min
    // keeps the unsigned total from wrapping below zero.
    if (entry.held && entry.held != m_tail)
        m_heldBytes -= std::min(m_heldBytes, entry.held->heapBytes());
    if (entry.estimated)
        --m_uncounted;
}

void MemoText::enforceCeiling()
{
    // Goes from the oldest block on, passing over those in the file, the notices and the tail. It
    // searches anew after each drop because the index may have shrunk. When no block is left to
    // drop it returns, even if the total is still above the ceiling.
    while (m_heldBytes > m_ceiling) {
        std::size_t victim = 0;
        while (
            victim + 1 < m_index.size() && (!m_index[victim].held || m_index[victim].noticeOf > 0))
            ++victim;
        if (victim + 1 >= m_index.size())
            return;
        dropHeldBlock(victim);
    }
}

// The block's lines give way to one line that says how many went, or add to
// the notice just before them.
void MemoText::dropHeldBlock(std::size_t index)
{
    // A copy, since its slot in the index is erased or overwritten below.
    const Entry victim = m_index[index];
    const qsizetype linesBefore = m_lineCount;
    releaseEntry(victim);
    const qsizetype dropped = victim.lines;
    m_droppedTotal += dropped;
    m_chars -= victim.chars;
    qsizetype noticeLines = dropped;
    std::size_t at = index;
    if (index > 0 && m_index[index - 1].noticeOf > 0) {
        at = index - 1;
        noticeLines += m_index[at].noticeOf;
        m_chars -= m_index[at].chars;
        // The old notice goes too, as its line is counted again with the new one. From 10000
        // lines, dropping a block of 4096 leaves 5905; dropping another beside it leaves 1809,
        // under one notice for 8192 lines.
        m_lineCount -= 1;
        releaseEntry(m_index[at]);
        m_index.erase(m_index.begin() + qsizetype(index));
    }
    auto notice = std::make_shared<MemoBlock>();
    notice->appendToLastLine(noticeText(noticeLines));
    m_heldBytes += notice->heapBytes();
    Entry e = entryFor(notice);
    e.noticeOf = noticeLines;
    e.rows = qsizetype(notice->rowsOf(0, std::size_t(m_columns)));
    m_chars += e.chars;
    m_lineCount += 1 - dropped;
    // Read before the new entry replaces this one, whose position is zero until reindexFrom(). Of
    // several drops between two looks, the smallest line is kept.
    const qsizetype noticeLine = m_index[at].firstLine;
    m_droppedAt = m_droppedSinceLook > 0 ? std::min(m_droppedAt, noticeLine) : noticeLine;
    m_droppedSinceLook += linesBefore - m_lineCount;
    m_index[at] = std::move(e);
    reindexFrom(at);
}

QString MemoText::takeStoreProblem() { return std::exchange(m_problem, QString()); }

std::pair<qsizetype, qsizetype> MemoText::takeDroppedLines()
{
    return { m_droppedAt, std::exchange(m_droppedSinceLook, 0) };
}

MemoPosition MemoText::insert(MemoPosition at, QStringView text)
{
    m_endsWithCr = false;
    std::vector<QString> lines = splitLines(text);
    const QString current = line(at.line);
    const QString after = current.mid(at.column);
    lines.front().prepend(current.left(at.column));
    // Worked out after the text before the place is added and before the rest of the line is.
    // Inserting "x\ny" into "abcd" at column 2 makes "abx" and "y", so the place returned is
    // column 1 of the next line; then "y" becomes "ycd".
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
    const QString joined
        = lineMid(from.line, 0, from.column) + lineMid(to.line, to.column, lineLength(to.line));
    replaceLines(from.line, to.line, { joined });
}

// Lines first..last (inclusive) become `lines`: the blocks that held the
// first and the last are rebuilt, those between are dropped unread.
void MemoText::replaceLines(qsizetype first, qsizetype last, const std::vector<QString>& lines)
{
    const std::size_t a = entryOf(first);
    const std::size_t b = entryOf(last);
    const bool tailReplaced = isTail(b);
    const auto blockA = blockAt(a);
    const auto blockB = blockAt(b);
    std::vector<QString> all;
    for (qsizetype l = m_index[a].firstLine; l < first; ++l)
        all.push_back(blockA->lineMid(std::size_t(l - m_index[a].firstLine), 0, LLONG_MAX));
    all.insert(all.end(), lines.begin(), lines.end());
    const qsizetype bEnd = m_index[b].firstLine + qsizetype(m_index[b].lines);
    for (qsizetype l = last + 1; l < bEnd; ++l)
        all.push_back(blockB->lineMid(std::size_t(l - m_index[b].firstLine), 0, LLONG_MAX));

    // The totals are taken off while the entries still exist; the new lines are added back as they
    // are built. The old bytes in the file are left there, so earlier snapshots can still read
    // them.
    for (std::size_t k = a; k <= b; ++k) {
        releaseEntry(m_index[k]);
        m_chars -= m_index[k].chars;
        m_lineCount -= m_index[k].lines;
    }
    m_index.erase(m_index.begin() + qsizetype(a), m_index.begin() + qsizetype(b) + 1);

    std::vector<std::shared_ptr<MemoBlock>> built;
    for (const QString& text : all) {
        if (built.empty() || built.back()->size() >= kBlockChars
            || built.back()->lines() >= kBlockLines)
            built.push_back(std::make_shared<MemoBlock>());
        built.back()->appendLine(text);
        m_chars += text.size();
    }
    m_lineCount += qsizetype(all.size());

    std::vector<Entry> entries;
    for (std::size_t k = 0; k < built.size(); ++k) {
        // If the edit reached the tail, the last block built becomes the new tail, which keeps the
        // last entry and m_tail the same block. There is at least one, since callers pass at least
        // one line. Other blocks are finished, so their rows are counted before keep() may send
        // them to the file.
        const bool newTail = tailReplaced && k + 1 == built.size();
        Entry e = entryFor(built[k]);
        if (newTail) {
            m_tail = built[k];
            m_tailRows.clear();
            m_tailRowsKnown = 0;
        } else {
            built[k]->shrinkToFit();
            e.rows = 0;
            for (std::size_t i = 0; i < built[k]->lines(); ++i)
                e.rows += qsizetype(built[k]->rowsOf(i, std::size_t(m_columns)));
            keep(e, built[k]);
        }
        entries.push_back(std::move(e));
    }
    m_index.insert(m_index.begin() + qsizetype(a), std::make_move_iterator(entries.begin()),
        std::make_move_iterator(entries.end()));
    // Positions come first, because dropping a block reads its first line to place the notice.
    reindexFrom(a);
    enforceCeiling();
}

void MemoText::reindexFrom(std::size_t index)
{
    for (std::size_t k = std::max<std::size_t>(index, 1); k < m_index.size(); ++k) {
        const Entry& before = m_index[k - 1];
        m_index[k].firstLine = before.firstLine + qsizetype(before.lines);
        m_index[k].firstOffset = before.firstOffset + before.chars + qsizetype(before.lines);
    }
    // The loop worked from the first entry's old position, so once that is set to zero the rest is
    // computed again from 1.
    if (index == 0 && !m_index.empty()) {
        m_index[0].firstLine = 0;
        m_index[0].firstOffset = 0;
        reindexFrom(1);
    }
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, index);
    m_settleFrom = std::min(m_settleFrom, index);
}

void MemoText::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_uncounted = 0;
    for (std::size_t k = 0; k + 1 < m_index.size(); ++k) {
        Entry& e = m_index[k];
        e.estimated = false;
        // When even the longest line fits, every line takes one row and no block is read.
        // Otherwise blocks in memory are counted now, and those in the file get an estimate so
        // that a resize need not read the whole file.
        if (e.longest <= std::uint32_t(columns)) {
            e.rows = e.lines;
        } else if (e.held) {
            // Marked as estimated first because countRows() skips entries that are not, and takes
            // one off m_uncounted itself.
            e.estimated = true;
            ++m_uncounted;
            countRows(k);
        } else {
            e.rows = estimateRows(e);
            e.estimated = true;
            ++m_uncounted;
        }
    }
    m_tailRowsKnown = 0;
    m_rowsStaleFrom = 0;
    m_settleFrom = 0;
}

qsizetype MemoText::estimateRows(const Entry& e) const
{
    // A line of n cells takes about n / columns rows, rounded up.
    const qsizetype columns = m_columns;
    // Half a row is added for each line to stand for rounding up: 10 lines with 1000 characters at
    // 80 columns give (1000 + 400) / 80 = 17. The result is never below one row per line.
    return std::max<qsizetype>(e.lines, (e.chars + qsizetype(e.lines) * (columns / 2)) / columns);
}

// The rows of every line of a block that is not the tail, at the width.
MemoText::CacheSlot& MemoText::slotRows(std::size_t index) const
{
    CacheSlot& slot = slotOf(index);
    // Counts are kept with the width they were made for; a fresh slot has -1, which no real width
    // matches.
    if (slot.rowsColumns != m_columns) {
        slot.rows.resize(slot.block->lines());
        for (std::size_t i = 0; i < slot.rows.size(); ++i)
            slot.rows[i] = std::uint32_t(slot.block->rowsOf(i, std::size_t(m_columns)));
        slot.rowsColumns = m_columns;
    }
    return slot;
}

// An estimated block's rows, counted.
void MemoText::countRows(std::size_t index) const
{
    Entry& e = m_index[index];
    if (!e.estimated)
        return;
    qsizetype rows = 0;
    for (const std::uint32_t r : slotRows(index).rows)
        rows += r;
    e.rows = rows;
    e.estimated = false;
    --m_uncounted;
    // Later blocks may have moved, so their first rows are summed again at the next query.
    m_rowsStaleFrom = std::min(m_rowsStaleFrom, index);
}

bool MemoText::settleRows(std::chrono::microseconds budget)
{
    QElapsedTimer timer;
    timer.start();
    bool counted = false;
    // Picks up where the last call stopped; reindexFrom() and setColumns() move the mark back when
    // earlier blocks need another look. The time is checked after each block, so even a zero
    // budget makes progress, and one slow block can overrun it.
    while (m_uncounted > 0 && m_settleFrom + 1 < m_index.size()) {
        if (m_index[m_settleFrom].estimated) {
            countRows(m_settleFrom);
            counted = true;
        }
        ++m_settleFrom;
        if (timer.nsecsElapsed() / 1000 >= budget.count())
            break;
    }
    return counted;
}

std::uint32_t MemoText::lineRows(std::size_t index, std::size_t line) const
{
    if (isTail(index)) {
        ensureTailRows();
        return m_tailRows[line];
    }
    const Entry& e = m_index[index];
    // Answers from the index alone, so lines of a block that does not wrap cost no read from the
    // file.
    if (e.longest <= std::uint32_t(m_columns))
        return 1;
    return slotRows(index).rows[line];
}

void MemoText::ensureTailRows() const
{
    const std::size_t lines = m_tail->lines();
    if (m_tailRowsKnown == lines && m_tailRows.size() == lines)
        return;
    m_tailRows.resize(lines);
    // Goes on from the first line not yet counted, so appending to a long tail does not measure
    // all of it again.
    for (std::size_t i = m_tailRowsKnown; i < lines; ++i)
        m_tailRows[i] = std::uint32_t(m_tail->rowsOf(i, std::size_t(m_columns)));
    m_tailRowsKnown = lines;
    Entry& e = m_index.back();
    e.rows = 0;
    for (const std::uint32_t r : m_tailRows)
        e.rows += r;
}

void MemoText::ensureRows() const
{
    ensureTailRows();
    if (m_rowsStaleFrom >= m_index.size())
        return;
    // A running sum from the first stale entry on; a mark equal to the index size means nothing is
    // stale.
    for (std::size_t k = m_rowsStaleFrom; k < m_index.size(); ++k) {
        Entry& e = m_index[k];
        e.firstRow = k == 0 ? 0 : m_index[k - 1].firstRow + m_index[k - 1].rows;
    }
    m_rowsStaleFrom = m_index.size();
}

qsizetype MemoText::rowCount() const
{
    ensureRows();
    const Entry& e = m_index.back();
    return e.firstRow + e.rows;
}

qsizetype MemoText::firstRowOf(qsizetype line) const
{
    const std::size_t index = entryOf(line);
    // This block is counted before the sum, since its real row count may shift those after it.
    // Blocks before it may still be estimates, so the result can change as they are settled.
    countRows(index);
    ensureRows();
    const Entry& e = m_index[index];
    qsizetype row = e.firstRow;
    for (std::size_t i = 0; i < std::size_t(line - e.firstLine); ++i)
        row += lineRows(index, i);
    return row;
}

int MemoText::rowsOf(qsizetype line) const
{
    const std::size_t index = entryOf(line);
    return int(lineRows(index, std::size_t(line - m_index[index].firstLine)));
}

std::pair<qsizetype, int> MemoText::lineAtRow(qsizetype row) const
{
    // An estimated block on the way is counted first; that may move the
    // blocks after it, so the search runs again.
    for (;;) {
        ensureRows();
        // Clamped on each pass, because counting a block can shrink the total. The loop ends since
        // each retry leaves one estimated block fewer.
        row = std::clamp<qsizetype>(row, 0, rowCount() - 1);
        const auto it = std::upper_bound(m_index.begin(), m_index.end(), row,
            [](qsizetype r, const Entry& e) { return r < e.firstRow; });
        const std::size_t index = std::size_t(it - m_index.begin()) - 1;
        const Entry& e = m_index[index];
        if (e.estimated) {
            countRows(index);
            continue;
        }
        qsizetype left = row - e.firstRow;
        std::size_t i = 0;
        // Walks the block's lines, taking off their rows. With lines of 3, 1 and 2 rows, row 4 of
        // the block leaves 1 and then 0, which is the first row of the third line.
        while (i + 1 < e.lines && left >= qsizetype(lineRows(index, i))) {
            left -= lineRows(index, i);
            ++i;
        }
        return { e.firstLine + qsizetype(i), int(left) };
    }
}

std::vector<qsizetype> MemoText::rowStarts(qsizetype line) const
{
    const std::size_t index = entryOf(line);
    return blockAt(index)->rowStarts(
        std::size_t(line - m_index[index].firstLine), std::size_t(m_columns));
}

MemoSnapshot MemoText::snapshot(qsizetype firstLine) const
{
    MemoSnapshot snap;
    snap.file = m_file;
    snap.lineCount = m_lineCount;
    // Starts at the beginning of the block holding firstLine, so the snapshot can include some
    // lines before it. Sealed blocks are shared or read later from the file; just the tail is
    // copied.
    for (std::size_t k = entryOf(std::clamp<qsizetype>(firstLine, 0, m_lineCount - 1));
         k < m_index.size(); ++k) {
        const Entry& e = m_index[k];
        MemoSnapshot::Block b;
        b.firstLine = e.firstLine;
        b.lines = e.lines;
        b.isWide = e.isWide;
        b.fileOffset = e.fileOffset;
        b.fileBytes = e.fileBytes;
        // The tail keeps changing here: the search gets a copy of it.
        b.held = isTail(k) ? std::make_shared<const MemoBlock>(*m_tail) : e.held;
        snap.blocks.push_back(std::move(b));
    }
    return snap;
}

std::size_t MemoText::storedBytes() const
{
    // The tail is added by itself because m_heldBytes covers sealed blocks and notices; the 4 is
    // the size of one stored row count.
    std::size_t bytes = m_index.capacity() * sizeof(Entry) + m_tail->heapBytes()
        + m_tailRows.capacity() * 4 + m_heldBytes;
    for (const CacheSlot& slot : m_cache)
        if (slot.block)
            bytes += slot.block->heapBytes() + slot.rows.capacity() * 4;
    return bytes;
}

} // namespace zuvezuz
