/*
 * Finds text or patterns in blocks of lines, counts the matches of a whole text on a worker
 * thread, and steps from match to match using those counts. A find with a new query starts a
 * count; the worker scans block by block and queues its runs of matches back to the thread of the
 * search object, where the finder collects them. When the count ends, the waiting request is
 * answered by rescanning just the runs it needs. Generation numbers keep results of an older
 * search out, and the finder's state is touched only in its own calls and slots, not by the
 * worker.
 */
#include "memo_find.h"

#include "byte_search.h"

#include <QElapsedTimer>

#include <array>
#include <algorithm>
#include <climits>
#include <cstring>

namespace zuvezuz {

namespace {

    // A narrow byte's simple case folding: A-Z and À-Þ (but ×) down to a-z
    // and à-þ; every other byte folds to itself (µ folds outside Latin-1, so
    // it stays). Byte arithmetic without branches, so a loop of it runs on
    // vector registers.
    inline unsigned char foldNarrow(unsigned char c)
    {
        // Unsigned wraparound makes each range test a single comparison: 'Q' - 'A' is 16 and
        // passes, 'q' - 'A' is 48 and does not. The result shifted by 5 is the 32 between the two
        // cases.
        const unsigned char ascii = static_cast<unsigned char>(c - 'A') < 26;
        // 31 values from 0xC0 end at 0xDE, so 0xDF (ß), which has no capital in Latin-1, stays
        // out.
        const unsigned char latin = (static_cast<unsigned char>(c - 0xC0) < 31) & (c != 0xD7);
        return static_cast<unsigned char>(c + ((ascii | latin) << 5));
    }

    // The GCC attribute asks for vectorisation of this loop even where the build's optimisation
    // level leaves it off.
    __attribute__((optimize("tree-vectorize"))) void foldNarrow(
        const unsigned char* from, unsigned char* to, std::size_t size)
    {
        for (std::size_t k = 0; k < size; ++k)
            to[k] = foldNarrow(from[k]);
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
        // The lines are joined into one subject, so ^ and $ have to match at every line break and
        // not just at its two ends.
        QRegularExpression::PatternOptions options
            = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
        if (!query.matchCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        // Empty matches select nothing: PCRE skips them itself, rather than
        // being asked again at every character.
        m_pattern = QRegularExpression(QStringLiteral("(*NOTEMPTY)") + query.text, options);
        if (!m_pattern.isValid()) {
            m_error = m_pattern.errorString();
            return;
        }
        // Compiles the pattern now instead of leaving that cost to the scans.
        m_pattern.optimize();
        m_valid = true;
        return;
    }
    // Set before the loop because a needle without a narrow form, such as one with €, is still
    // valid: scanPlainWide() searches for the query text itself, while the emptied narrow needle
    // makes scanPlainNarrow() return at once.
    m_valid = true;
    for (const QChar c : query.text) {
        // Folding comes before the narrow test, as it can bring a character into range: Ÿ (U+0178)
        // folds to ÿ (0xFF).
        const int b = narrowByte(query.matchCase ? c.unicode() : c.toCaseFolded().unicode());
        if (b < 0) {
            m_narrowNeedle.clear();
            return;
        }
        m_narrowNeedle += char(query.matchCase ? b : foldNarrow(static_cast<unsigned char>(b)));
    }
}

void MemoMatcher::scan(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    // An invalid matcher or a range outside the block reports nothing, so callers need no check of
    // their own.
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
    // Each thread has its own buffer and keeps its capacity from block to block. `found` must not
    // start another case-blind narrow scan on the same thread, as that would overwrite the text
    // being searched.
    thread_local std::string folded;
    if (!m_query.matchCase) {
        folded.resize(end - begin);
        foldNarrow(reinterpret_cast<const unsigned char*>(hay),
            reinterpret_cast<unsigned char*>(folded.data()), end - begin);
        hay = folded.data();
    }
    std::size_t pos = 0;
    std::size_t line = first;
    // `pos` counts from `begin`, not from the start of the block. Adding n on the left avoids an
    // unsigned subtraction that would wrap when the range is shorter than the needle.
    while (pos + n <= end - begin) {
        const char* hit = findBytes(hay + pos, end - begin - pos, m_narrowNeedle.data(), n);
        if (!hit)
            return;
        const std::size_t offset = begin + std::size_t(hit - hay);
        line = lineAt(block, line, last, offset);
        // Lines lie in the buffer without a separator, so a hit may run over a line's end. Such a
        // hit is dropped and the search goes on one character later: for "aa" in lines "xa" and
        // "aa" the hit at 1 crosses, and the one at 2 counts.
        if (offset + n <= block.lineEnd(line)) {
            if (!found(line, qsizetype(offset - block.lineBegin(line)), qsizetype(n)))
                return;
            pos = offset + n - begin;
        } else {
            pos = offset + 1 - begin;
        }
    }
}

void MemoMatcher::scanPlainWide(
    const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const
{
    const std::size_t begin = block.lineBegin(first);
    const std::size_t end = block.lineEnd(last);
    const QStringView hay(block.wide.data() + begin, qsizetype(end - begin));
    const Qt::CaseSensitivity cs = m_query.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype n = m_query.text.size();
    qsizetype pos = 0;
    std::size_t line = first;
    for (;;) {
        // Same walk as in scanPlainNarrow(), but the comparison does the folding, so no folded
        // copy is made.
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
    // One pass that decodes the characters and puts a "\n" before each line
    // but the first.
    const std::size_t begin = block.lineBegin(first);
    const std::size_t end = block.lineEnd(last);
    // Room for all characters plus one break between each two lines; the loop below fills every
    // position, so the memory need not be cleared.
    QString subject(qsizetype(end - begin + (last - first)), Qt::Uninitialized);
    std::vector<qsizetype> lineStart;
    lineStart.reserve(last - first + 1);
    char16_t* to = reinterpret_cast<char16_t*>(subject.data());
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first)
            *to++ = u'\n';
        // Where line first + k begins in the subject: "ab" and "c" become "ab\nc" with starts 0
        // and 3.
        lineStart.push_back(qsizetype(to - reinterpret_cast<char16_t*>(subject.data())));
        const std::size_t from = block.lineBegin(i);
        const std::size_t length = block.lineLength(i);
        if (block.isWide) {
            // A lone surrogate becomes U+FFFD, so the subject is valid UTF-16
            // and the pattern need not check it at every call.
            const char16_t* chars = block.wide.data() + from;
            for (std::size_t c = 0; c < length; ++c) {
                // A surrogate counts as paired only with a neighbour in the same line. Neighbours
                // are read from the block, not from the output, and each unit gives one unit, so
                // columns in the subject remain columns in the line.
                const char16_t u = chars[c];
                const bool high = QChar::isHighSurrogate(u);
                const bool paired = high
                    ? c + 1 < length && QChar::isLowSurrogate(chars[c + 1])
                    : !QChar::isLowSurrogate(u) || (c > 0 && QChar::isHighSurrogate(chars[c - 1]));
                to[c] = paired ? u : char16_t(0xFFFD);
            }
        } else {
            const auto* bytes = reinterpret_cast<const unsigned char*>(block.narrow.data() + from);
            for (std::size_t c = 0; c < length; ++c)
                to[c] = narrowChar(bytes[c]);
        }
        to += length;
    }
    qsizetype pos = 0;
    std::size_t k = 0;
    while (pos <= subject.size()) {
        // The whole subject is passed with an offset, not a shortened copy, so ^ and lookbehind
        // still see the text before `pos`.
        const QRegularExpressionMatch match = m_pattern.match(subject, pos,
            QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return;
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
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

// The worker uses this object, so it has to end before the members go; destroying a std::thread
// that is still joinable would also terminate the program.
MemoSearch::~MemoSearch() { stopWorker(); }

void MemoSearch::stopWorker()
{
    // The worker reads the flag before each block, so the join waits for the block in hand at
    // most.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void MemoSearch::cancel()
{
    if (!m_running)
        return;
    // Does not wait for the worker: it stops at its next block, and the next start() or the
    // destructor joins it.
    m_cancel = true;
    // Batches still on their way belong to the cancelled search.
    ++m_generation;
    // Cleared before the signal, so a slot that calls cancel() again, as MemoFinder::invalidate()
    // does, returns at once instead of recursing.
    m_running = false;
    Q_EMIT finished(true);
}

void MemoSearch::start(const MemoFindQuery& query, MemoSnapshot snapshot, qsizetype firstLine)
{
    // The old worker must be joined before the flag is cleared, or it would miss the request to
    // stop and run on.
    stopWorker();
    m_cancel = false;
    const quint64 generation = ++m_generation;
    m_running = true;
    // The worker owns copies of the query, snapshot and generation. Of the members it reads just
    // the atomic m_cancel; m_generation and m_running are left to the queued calls, which run on
    // this object's thread.
    m_worker = std::thread([this, generation, query, snap = std::move(snapshot), firstLine] {
        const MemoMatcher matcher(query);
        const qsizetype total = snap.lineCount - firstLine;
        qsizetype done = 0;
        std::vector<MemoMatchRun> runs;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        // Moves the runs found so far into a call queued on this object's thread. The vector left
        // behind is cleared for reuse, and `done` is copied as it stands at this moment.
        const auto hand = [&](bool last) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, runs = std::move(runs), done, total, last] {
                    if (generation != m_generation)
                        return;
                    Q_EMIT batch(runs, done, total);
                    if (last) {
                        m_running = false;
                        Q_EMIT finished(false);
                    }
                },
                Qt::QueuedConnection);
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
            const qsizetype lines = qsizetype(block->lines() - std::min(from, block->lines()));
            // Blocks without matches leave no run, so a move can skip them without reading them.
            if (matches > 0)
                runs.push_back({ b.firstLine + qsizetype(from), lines, matches });
            done += lines;
            // About ten batches a second: progress moves, the window is not flooded.
            if (sinceBatch.elapsed() >= 100)
                hand(false);
        }
        // Sent even when no runs are left, as finished(false) is emitted from this last call.
        hand(true);
    });
}

} // namespace zuvezuz

namespace zuvezuz {

MemoFinder::MemoFinder(const MemoText& text, QObject* parent) : QObject(parent), m_text(text)
{
    connect(&m_search, &MemoSearch::batch, this,
        [this](const std::vector<MemoMatchRun>& runs, qsizetype done, qsizetype total) {
            for (const MemoMatchRun& run : runs) {
                // Taken before the run is added, so it is the number of matches ahead of it: runs
                // of 3, 2 and 4 matches give 0, 3 and 5, with a total of 9.
                m_before.push_back(m_total);
                m_runs.push_back(run);
                m_total += run.matches;
            }
            Q_EMIT progress(done, total);
        });
    connect(&m_search, &MemoSearch::finished, this, [this](bool wasCancelled) {
        if (wasCancelled) {
            // A half count is no count: the next find starts again.
            invalidate();
            Q_EMIT cancelled();
            return;
        }
        // The request is taken out before the move, so a find() called from a slot of found() can
        // leave its own.
        if (const auto request = std::exchange(m_pending, std::nullopt))
            moveNow(*request);
    });
}

void MemoFinder::invalidate()
{
    // If a count is running, cancel() emits finished(true), whose slot calls this method again.
    // The search no longer counts as running by then, so the inner call only resets the same
    // fields.
    m_pending.reset();
    m_search.cancel();
    m_valid = false;
    m_runs.clear();
    m_before.clear();
    m_total = 0;
    m_countedLines = 0;
}

void MemoFinder::cancel() { m_search.cancel(); }

void MemoFinder::find(const MemoFindQuery& query, MemoPosition from, bool backward)
{
    // A query that failed leaves m_valid false, so asking for it again reports its error again.
    if (!m_valid || !(query == m_query)) {
        invalidate();
        m_query = query;
        m_matcher = std::make_unique<MemoMatcher>(query);
        if (!m_matcher->isValid()) {
            Q_EMIT invalidQuery(m_matcher->error());
            return;
        }
        m_valid = true;
        m_pending = Request { from, backward };
        count(0);
        return;
    }
    // While a count runs, a newer request simply replaces the waiting one; it is answered when the
    // count ends.
    m_pending = Request { from, backward };
    if (m_search.running())
        return;
    const qsizetype lines = m_text.lineCount();
    if (lines != m_countedLines || m_text.lineLength(lines - 1) != m_lastLineLength) {
        // The last line counted may have grown: its matches are counted again
        // with the lines after it.
        const qsizetype last = m_countedLines - 1;
        if (!m_runs.empty() && m_runs.back().firstLine + m_runs.back().lines > last) {
            MemoMatchRun& run = m_runs.back();
            const auto [block, first] = m_text.blockOf(last);
            qsizetype inLast = 0;
            if (last - first < qsizetype(block->lines()))
                // What was counted there: the matches within its length then.
                m_matcher->scan(*block, std::size_t(last - first), std::size_t(last - first),
                    [&](std::size_t, qsizetype column, qsizetype length) {
                        // A match that ends beyond the old length was not there at the count: with
                        // length 20 then, one at column 18 of length 3 is left out.
                        inLast += column + length <= m_lastLineLength ? 1 : 0;
                        return true;
                    });
            // Added text can change what a pattern matches in the old part, so the number taken
            // off is capped at what the run holds.
            inLast = std::min(inLast, run.matches);
            run.matches -= inLast;
            run.lines = last - run.firstLine;
            m_total -= inLast;
            // A run that consisted of the last line alone goes entirely, along with any matches
            // the rescan did not account for.
            if (run.matches == 0 || run.lines <= 0) {
                m_total -= run.matches;
                m_runs.pop_back();
                m_before.pop_back();
            }
        }
        count(last);
        return;
    }
    moveNow(*std::exchange(m_pending, std::nullopt));
}

void MemoFinder::count(qsizetype firstLine)
{
    // Noted before the search starts: find() compares the text with these values, so lines that
    // arrive during the count are noticed at the next find.
    m_countedLines = m_text.lineCount();
    m_lastLineLength = m_text.lineLength(m_countedLines - 1);
    m_search.start(m_query, m_text.snapshot(firstLine), firstLine);
}

std::optional<std::pair<MemoFinder::Match, qsizetype>> MemoFinder::scanRun(
    std::size_t index, MemoPosition from, bool backward) const
{
    const MemoMatchRun& run = m_runs[index];
    // `end` is exclusive while scan() takes an inclusive last line, hence the 1 taken off below.
    const qsizetype end = std::min(run.firstLine + run.lines, m_text.lineCount());
    std::optional<std::pair<Match, qsizetype>> best;
    qsizetype k = 0;
    bool stop = false;
    for (qsizetype line = run.firstLine; line < end && !stop;) {
        const auto [block, first] = m_text.blockOf(line);
        const auto i0 = std::size_t(line - first);
        const auto i1
            = std::size_t(std::min<qsizetype>(qsizetype(block->lines()), end - first) - 1);
        m_matcher->scan(*block, i0, i1, [&](std::size_t i, qsizetype column, qsizetype length) {
            const MemoPosition at { first + qsizetype(i), column };
            // With matches at columns 2, 8 and 15 and `from` at 8, forward gives 8 with k = 1, and
            // backward gives 2 with k = 0. A match exactly at `from` is thus found forward only.
            if (!(at < from)) {
                if (!backward)
                    best = std::make_pair(Match { at, length, 0, 0 }, k);
                // Returning false ends the scan of this block; the flag ends the loop over the
                // blocks.
                stop = true;
                return false;
            }
            if (backward)
                best = std::make_pair(Match { at, length, 0, 0 }, k);
            ++k;
            return true;
        });
        line = first + qsizetype(block->lines());
    }
    return best;
}

void MemoFinder::moveNow(Request request)
{
    if (m_runs.empty()) {
        Q_EMIT notFound();
        return;
    }
    // The runs are in line order because the worker goes through the blocks in order, and the
    // binary search below relies on it.
    const auto n = m_runs.size();
    // The run holding the place, or the first one after it.
    const auto after = std::size_t(
        std::partition_point(m_runs.begin(), m_runs.end(),
            [&](const MemoMatchRun& r) { return r.firstLine + r.lines <= request.from.line; })
        - m_runs.begin());
    // Goes one step beyond n to visit the starting run a second time, for matches on the other
    // side of the place. With 3 runs and `after` 1, forward tries 1, 2, 0, 1.
    for (std::size_t step = 0; step <= n; ++step) {
        std::size_t index = 0;
        MemoPosition from = request.from;
        if (!request.backward) {
            index = (after + step) % n;
            if (step > 0 || after == n)
                from = MemoPosition { -1, 0 }; // wrapped: its first match
        } else {
            // The run holding the place, or the last one before it.
            const std::size_t holding = after < n && m_runs[after].firstLine <= request.from.line
                ? after
                : (after + n - 1) % n;
            // Adding n keeps the unsigned difference from wrapping: with 3 runs and `holding` 1
            // the order is 1, 0, 2, 1.
            index = (holding + n - step) % n;
            const bool wrapped = step > 0 || (after == 0 && holding == n - 1);
            if (wrapped)
                from = MemoPosition { LLONG_MAX, 0 }; // its last match
        }
        if (const auto hit = scanRun(index, from, request.backward)) {
            Match match = hit->first;
            // Matches in earlier runs, plus those before this one in its own run, plus 1: with 5
            // before the run and place 1 in it, this is match 7.
            match.ordinal = m_before[index] + hit->second + 1;
            match.total = m_total;
            Q_EMIT found(match);
            return;
        }
    }
    Q_EMIT notFound();
}

} // namespace zuvezuz
