#pragma once
// Find in a memo's text: a matcher that scans a block's lines for a needle
// (plain text or a regular expression, with or without case), and a search
// that counts the matches of a whole history on a thread of its own, in
// batches, cancellable at any block. A match never spans a line break.

#include "memo_text.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zuvezuz {

struct MemoFindQuery {
    QString text;
    bool matchCase = false;
    bool regularExpression = false;
    bool operator==(const MemoFindQuery&) const = default;
};

// A query made ready for scanning blocks: the needle in both of a block's
// encodings, folded when case does not matter.
class MemoMatcher {
public:
    explicit MemoMatcher(const MemoFindQuery& query);

    // False for an empty needle or a pattern that does not compile (`error`
    // says why).
    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString error() const { return m_error; }

    // Calls `found(line, column, length)` for each match in lines
    // first..last of `block`, in order, without overlaps; stops when it
    // returns false.
    using Found = std::function<bool(std::size_t, qsizetype, qsizetype)>;
    void scan(
        const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const;
    [[nodiscard]] qsizetype count(const MemoBlock& block) const;

private:
    void scanPlainNarrow(
        const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const;
    void scanPlainWide(
        const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const;
    void scanPattern(
        const MemoBlock& block, std::size_t first, std::size_t last, const Found& found) const;

    MemoFindQuery m_query;
    bool m_valid = false;
    QString m_error;
    std::string m_narrowNeedle; // empty when it cannot occur in a narrow block
    QRegularExpression m_pattern;
};

// Lines known to hold matches, and how many.
struct MemoMatchRun {
    qsizetype firstLine = 0;
    qsizetype lines = 0;
    qsizetype matches = 0;
};

// Counts the matches of a query over a snapshot of a memo's text on its own
// thread, handing runs of matches back to its own thread in batches.
class MemoSearch final : public QObject {
    Q_OBJECT
public:
    explicit MemoSearch(QObject* parent = nullptr);
    ~MemoSearch() final;

    // Starts counting from `firstLine` on; a search still running is cancelled.
    void start(const MemoFindQuery& query, MemoSnapshot snapshot, qsizetype firstLine);
    void cancel();
    [[nodiscard]] bool running() const { return m_running; }

Q_SIGNALS:
    // Runs found since the last batch, and the lines searched of all.
    void batch(const std::vector<MemoMatchRun>& runs, qsizetype linesDone, qsizetype linesTotal);
    void finished(bool cancelled);

private:
    void stopWorker();

    std::thread m_worker;
    std::atomic<bool> m_cancel { false };
    quint64 m_generation = 0;
    bool m_running = false;
};

// Next and previous matches of a query in a memo's text. The matches are
// counted first, on a thread (MemoSearch); a move then reads only the block
// of the match. Lines added since the count are counted before a move.
class MemoFinder final : public QObject {
    Q_OBJECT
public:
    struct Match {
        MemoPosition start;
        qsizetype length = 0;
        qsizetype ordinal = 0; // 1 for the first match of the text
        qsizetype total = 0;
    };

    explicit MemoFinder(const MemoText& text, QObject* parent = nullptr);

    // The match after `from` (before it when `backward`), wrapping at the
    // ends; answered through found() or notFound(), at once or after a count.
    void find(const MemoFindQuery& query, MemoPosition from, bool backward);
    // Stops a count in progress (cancelled() follows).
    void cancel();
    // The text changed other than at its end: the next find counts again.
    void invalidate();
    [[nodiscard]] bool counting() const { return m_search.running(); }

Q_SIGNALS:
    void progress(qsizetype linesDone, qsizetype linesTotal);
    void found(const zuvezuz::MemoFinder::Match& match);
    void notFound();
    void cancelled();
    void invalidQuery(const QString& error);

private:
    struct Request {
        MemoPosition from;
        bool backward = false;
    };
    void count(qsizetype firstLine);
    void moveNow(Request request);
    // The match of run `index` after (before) `from`, with its place in the run.
    [[nodiscard]] std::optional<std::pair<Match, qsizetype>> scanRun(
        std::size_t index, MemoPosition from, bool backward) const;

    const MemoText& m_text;
    MemoSearch m_search;
    MemoFindQuery m_query;
    std::unique_ptr<MemoMatcher> m_matcher;
    bool m_valid = false;
    std::vector<MemoMatchRun> m_runs;
    std::vector<qsizetype> m_before; // matches before each run
    qsizetype m_total = 0;
    qsizetype m_countedLines = 0; // lines 0..m_countedLines - 1 are counted
    qsizetype m_lastLineLength = 0; // of the last counted line, as counted
    std::optional<Request> m_pending;
};

} // namespace zuvezuz

Q_DECLARE_METATYPE(zuvezuz::MemoFinder::Match)
