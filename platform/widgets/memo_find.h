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

} // namespace zuvezuz
