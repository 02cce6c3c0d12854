/*
 * Turns a query into a matcher that walks one block at a time, and runs such a matcher over a
 * whole snapshot on a worker thread. A scan goes to the narrow, wide or pattern path, and each
 * path reports hits through the same callback as line, column and length. The worker gathers
 * counts per block and posts them to the search object's thread, where the signals are emitted.
 * Only the cancel flag is written on one thread and read on the other; the generation number stays
 * on the object's thread and tells batches of the current search from older ones.
 */
#include "memo_find.h"

#include <QElapsedTimer>

#include <array>
#include <cstring>

namespace zuvezuz {

namespace {

    // Each narrow byte's simple case folding, where the folded character is
    // narrow too (µ folds outside Latin-1 and stays itself).
    const std::array<char, 256>& narrowFold()
    {
        // Built on first use; C++ makes the initialization of a local static thread-safe, so a
        // worker and another thread may both ask first.
        static const std::array<char, 256> table = [] {
            std::array<char, 256> t {};
            for (int b = 0; b < 256; ++b) {
                const int folded = narrowByte(
                    QChar(narrowChar(static_cast<unsigned char>(b))).toCaseFolded().unicode());
                t[std::size_t(b)] = char(folded >= 0 ? folded : b);
            }
            return t;
        }();
        return table;
    }

    // The line of `block` that a match starting at `offset` lies in, moving
    // on from `line`: the last line that begins at or before it.
    std::size_t lineAt(
        const MemoBlock& block, std::size_t line, std::size_t last, std::size_t offset)
    {
        while (line < last && block.lineBegin(line + 1) <= offset)
            ++line;
        return line;
    }

} // namespace

MemoMatcher::MemoMatcher(const MemoFindQuery& query) : m_query(query)
{
    if (query.text.isEmpty()) {
        m_error = QStringLiteral("nothing to find");
        return;
    }
    if (query.regularExpression) {
        QRegularExpression::PatternOptions options
            = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
        if (!query.matchCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        m_pattern = QRegularExpression(query.text, options);
        if (!m_pattern.isValid()) {
            m_error = m_pattern.errorString();
            return;
        }
        // Compiles the pattern now, so the cost is not paid in the middle of the first scans.
        m_pattern.optimize();
        m_valid = true;
        return;
    }
    // Set before the loop, because a needle that has no narrow form leaves early and must still be
    // searched for in wide blocks.
    m_valid = true;
    for (const QChar c : query.text) {
        const int b = narrowByte(query.matchCase ? c.unicode() : c.toCaseFolded().unicode());
        if (b < 0) {
            m_narrowNeedle.clear();
            return;
        }
        m_narrowNeedle += query.matchCase ? char(b) : narrowFold()[std::size_t(b)];
    }
}

void MemoMatcher::scan(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    // Also covers a block without lines: count() then passes 0 - 1, which wraps to the largest
    // size_t and fails the test against lines().
    if (!m_valid || first > last || last >= block.lines())
        return;
    if (m_query.regularExpression)
        scanPattern(block, first, last, found);
    else if (block.isWide)
        scanPlainWide(block, first, last, found);
    else
        scanPlainNarrow(block, first, last, found);
}

qsizetype MemoMatcher::count(const MemoBlock& block) const
{
    qsizetype n = 0;
    scan(block, 0, block.lines() - 1, [&n](std::size_t, qsizetype, qsizetype) {
        ++n;
        return true;
    });
    return n;
}

void MemoMatcher::scanPlainNarrow(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    const std::size_t n = m_narrowNeedle.size();
    if (n == 0)
        return;
    const std::size_t begin = block.lineBegin(first);
    const std::size_t end = block.lineEnd(last);
    const char* hay = block.narrow.data() + begin;
    // Kept per thread, so scans running at the same time do not share the buffer and later blocks
    // reuse its memory.
    thread_local std::string folded;
    if (!m_query.matchCase) {
        const auto& fold = narrowFold();
        folded.resize(end - begin);
        for (std::size_t k = 0; k < end - begin; ++k)
            folded[k] = fold[static_cast<unsigned char>(hay[k])];
        hay = folded.data();
    }
    std::size_t pos = 0;
    std::size_t line = first;
    while (pos + n <= end - begin) {
        const void* hit = ::memmem(hay + pos, end - begin - pos, m_narrowNeedle.data(), n);
        if (!hit)
            return;
        const std::size_t offset = begin + std::size_t(static_cast<const char*>(hit) - hay);
        line = lineAt(block, line, last, offset);
        // Lines lie end to end without break characters, so a hit may run from one line into the
        // next. With lines "ab" and "ab" the needle "ba" is found at offset 1, but 1 + 2 passes
        // the line's end at 2 and the hit is dropped.
        if (offset + n <= block.lineEnd(line)) {
            if (!found(line, qsizetype(offset - block.lineBegin(line)), qsizetype(n)))
                return;
            pos = offset + n - begin;
        } else {
            // Steps on by one character only, since a real match may begin inside the dropped hit.
            pos = offset + 1 - begin;
        }
    }
}

void MemoMatcher::scanPlainWide(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    const std::size_t begin = block.lineBegin(first);
    const std::size_t end = block.lineEnd(last);
    // A view over the stored characters, so nothing is copied; hits in it count from `begin`, not
    // from the start of the block.
    const QStringView hay(block.wide.data() + begin, qsizetype(end - begin));
    const Qt::CaseSensitivity cs = m_query.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype n = m_query.text.size();
    qsizetype pos = 0;
    std::size_t line = first;
    for (;;) {
        const qsizetype hit = hay.indexOf(m_query.text, pos, cs);
        if (hit < 0)
            return;
        const std::size_t offset = begin + std::size_t(hit);
        line = lineAt(block, line, last, offset);
        if (offset + std::size_t(n) <= block.lineEnd(line)) {
            if (!found(line, qsizetype(offset - block.lineBegin(line)), n))
                return;
            pos = hit + n;
        } else {
            pos = hit + 1;
        }
    }
}

// The lines joined by "\n" into one subject, so the pattern runs once over
// a block; a match that takes in a break is passed over.
void MemoMatcher::scanPattern(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    QString subject;
    std::vector<qsizetype> lineStart;
    // The characters of all lines plus one break between neighbours, so the subject grows without
    // reallocating.
    subject.reserve(qsizetype(block.lineEnd(last) - block.lineBegin(first) + (last - first)));
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first)
            subject += QLatin1Char('\n');
        // Taken after the break is added, so it is the line's first character: "ab" and "cd" give
        // 0 and 3.
        lineStart.push_back(subject.size());
        block.appendLineMid(subject, i, 0, qsizetype(block.lineLength(i)));
    }
    qsizetype pos = 0;
    std::size_t k = 0;
    while (pos <= subject.size()) {
        const QRegularExpressionMatch match = m_pattern.match(subject, pos);
        if (!match.hasMatch())
            return;
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        // Matches come in rising order, so `k` only moves forward through the line starts.
        while (k + 1 < lineStart.size() && lineStart[k + 1] <= start)
            ++k;
        const qsizetype lineEnd = lineStart[k] + qsizetype(block.lineLength(first + k));
        if (length > 0 && start + length <= lineEnd) {
            if (!found(first + k, start - lineStart[k], length))
                return;
            pos = start + length;
        } else {
            // An empty match finds nothing: there is nothing to select.
            pos = start + 1;
        }
    }
}

MemoSearch::MemoSearch(QObject* parent) : QObject(parent) { }

MemoSearch::~MemoSearch() { stopWorker(); }

void MemoSearch::stopWorker()
{
    // The worker looks at the flag between blocks, so the join waits for at most the block in
    // hand. A std::thread that is still joinable must not be destroyed or assigned to.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void MemoSearch::cancel()
{
    if (!m_running)
        return;
    // Does not wait for the worker: it leaves at its next block, and the next start() or the
    // destructor joins it.
    m_cancel = true;
    // Batches still on their way belong to the cancelled search.
    ++m_generation;
    m_running = false;
    Q_EMIT finished(true);
}

void MemoSearch::start(const MemoFindQuery& query, MemoSnapshot snapshot, qsizetype firstLine)
{
    // The old worker has to be gone before the flag is cleared below, or it would take the new
    // search for its own and carry on. A search replaced this way emits no finished(true).
    stopWorker();
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_running = true;
    m_worker = std::thread([this, generation, query, snap = std::move(snapshot), firstLine] {
        const MemoMatcher matcher(query);
        const qsizetype total = snap.lineCount - firstLine;
        qsizetype done = 0;
        std::vector<MemoMatchRun> runs;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        const auto hand = [&](bool last) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, runs = std::move(runs), done, total, last] {
                    // Runs on the object's thread. Even a last batch posted just before a cancel
                    // is stopped here, because the generation has moved on.
                    if (generation != m_generation)
                        return;
                    Q_EMIT batch(runs, done, total);
                    if (last) {
                        m_running = false;
                        Q_EMIT finished(false);
                    }
                },
                Qt::QueuedConnection);
            // A moved-from vector has no promised content, so it is emptied before the next batch
            // fills it.
            runs.clear();
            sinceBatch.restart();
        };
        for (std::size_t i = 0; i < snap.blocks.size(); ++i) {
            if (m_cancel)
                return;
            const MemoSnapshot::Block& b = snap.blocks[i];
            const auto block = snap.load(i);
            const std::size_t from = std::size_t(std::max<qsizetype>(0, firstLine - b.firstLine));
            qsizetype matches = 0;
            if (from < block->lines())
                matcher.scan(*block, from, block->lines() - 1,
                    [&matches](std::size_t, qsizetype, qsizetype) {
                        ++matches;
                        return true;
                    });
            // The smaller of the two is subtracted, as the unsigned difference would wrap when
            // `from` lies past the block.
            const qsizetype lines = qsizetype(block->lines() - std::min(from, block->lines()));
            if (matches > 0)
                runs.push_back({ b.firstLine + qsizetype(from), lines, matches });
            done += lines;
            // About ten batches a second: progress moves, the window is not flooded.
            if (sinceBatch.elapsed() >= 100)
                hand(false);
        }
        // Sent even when nothing was found or the query is invalid, so a search that is not
        // cancelled still ends with finished(false).
        hand(true);
    });
}

} // namespace zuvezuz
