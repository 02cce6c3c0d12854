// Find in a log: matches counted over the whole history (the part on disk
// too) against a line-by-line reference, next and previous with wrap,
// cancel, and the find bar driven with the keyboard.
#include <QtTest>

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "announcer.h"
#include "assistive_tools.h"
#include "memo.h"
#include "memo_find.h"
#include "memo_find_bar.h"
#include "memo_text.h"

using namespace zuvezuz;

namespace {

// What a screen reader is told to say (announcements), while one listens.
QStringList announced;
// The listener is a plain function without a context, which is why the texts are gathered in a
// variable at file scope.
void hear(QAccessibleEvent* event)
{
    // An announcement arrives as an ObjectShow event whose accessible name is the text to say;
    // other events are passed over.
    if (event->type() == QAccessible::ObjectShow)
        announced << event->accessibleInterface()->text(QAccessible::Name);
}

// A log of `lines` lines, like the datagram log, with a few planted texts:
// at the very start, the very end, each side of the first blocks' seam.
struct Fixture {
    // Must stay equal to the store line by line, as the reference search reads this list and the
    // finder reads the store.
    QStringList lines;
    MemoText text;

    explicit Fixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The line number follows U+2401 directly, so the needle "␁9" finds the lines whose
            // number begins with 9.
            QString line
                = QStringLiteral("FromIP:127.0.0.1 :Port:8000 :Bytes:80 :\u2400\u2401%1 Caf\u00e9")
                      .arg(i);
            if (i % 1000 == 7)
                line += QStringLiteral(" ALARM alarm");
            lines << line;
        }
        lines.front().prepend(QStringLiteral("START "));
        lines.back().append(QStringLiteral(" THE-END"));
        for (const QString& line : std::as_const(lines))
            text.append(line + QStringLiteral("\r\n"));
        // Known only once the lines are in, since the block's size comes from the store. Line seam
        // - 1 is the last of the first block, and the inserts hold no break, so the numbers stay
        // valid.
        const auto seam = qsizetype(text.blockOf(0).first->lines());
        // Both sides of the seam, rewritten in the store as in the list.
        text.insert({ seam - 1, 0 }, u"SEAM-BEFORE ");
        lines[seam - 1].prepend(QStringLiteral("SEAM-BEFORE "));
        text.insert({ seam, 0 }, u"SEAM-AFTER ");
        lines[seam].prepend(QStringLiteral("SEAM-AFTER "));
        // The store has an empty line after its last break. It is added last so that back() above
        // was still the last line with text.
        lines << QString();
    }
};

// The matches a line-by-line search finds, in order.
std::vector<MemoPosition> reference(const QStringList& lines, const MemoFindQuery& q)
{
    // Positions come out sorted by line and column, which the lower_bound in countsAndSteps needs.
    std::vector<MemoPosition> out;
    const QRegularExpression pattern(q.text,
        q.matchCase ? QRegularExpression::NoPatternOption
                    : QRegularExpression::CaseInsensitiveOption);
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QString& line = lines[l];
        if (q.regularExpression) {
            // Each line is matched by itself, so ^ and $ mean its start and end.
            auto it = pattern.globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                // Empty matches do not count: "x*" fits everywhere in a line without an x and
                // still gives no result.
                if (m.capturedLength() > 0)
                    out.push_back({ l, m.capturedStart() });
            }
            continue;
        }
        const Qt::CaseSensitivity cs = q.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // The search goes on behind the match, so matches do not overlap: "aa" in "aaaa" is found
        // at 0 and 2. The text must not be empty, or the search would never move on.
        for (qsizetype at = line.indexOf(q.text, 0, cs); at >= 0;
             at = line.indexOf(q.text, at + q.text.size(), cs))
            out.push_back({ l, at });
    }
    return out;
}

// Runs a finder until it answers; the match, or nullopt for "not found".
std::optional<MemoFinder::Match> ask(
    MemoFinder& finder, const MemoFindQuery& q, MemoPosition from, bool backward)
{
    // Both spies stand before the question is asked, so an answer given inside find() is not
    // missed.
    QSignalSpy found(&finder, &MemoFinder::found);
    QSignalSpy none(&finder, &MemoFinder::notFound);
    finder.find(q, from, backward);
    QDeadlineTimer deadline(20000);
    // Waiting runs the event loop, which lets the finder work and deliver its signals. With no
    // answer in 20 seconds the result is nullopt too.
    while (found.isEmpty() && none.isEmpty() && !deadline.hasExpired())
        QTest::qWait(1);
    if (found.isEmpty())
        return std::nullopt;
    return found.front().front().value<MemoFinder::Match>();
}

} // namespace

class TestMemoFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void countsAndSteps_data();
    void countsAndSteps();
    void linesAddedAfterACountAreFound();
    void cancelStopsACount();
    void findBarWithTheKeyboard();
    void findIsInTheContextMenu();
};

// QtTest runs this before the other slots and skips them if it fails. The registration lets the
// spy carry a Match in its signal arguments.
void TestMemoFind::initTestCase()
{
    qRegisterMetaType<MemoFinder::Match>();
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"));
}

void TestMemoFind::countsAndSteps_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("expected"); // -1: whatever the reference finds
    // The planted texts have known counts, which also check the reference; for the others the
    // reference alone decides.
    QTest::newRow("at the start") << "START" << true << false << 1;
    QTest::newRow("at the end") << "THE-END" << true << false << 1;
    QTest::newRow("before the seam") << "SEAM-BEFORE" << true << false << 1;
    QTest::newRow("after the seam") << "SEAM-AFTER" << true << false << 1;
    QTest::newRow("absent") << "nowhere" << false << false << 0;
    QTest::newRow("in the disk part, case") << "ALARM" << true << false << -1;
    QTest::newRow("in the disk part, any case") << "alarm" << false << false << -1;
    QTest::newRow("Latin-1, any case") << QString::fromUtf8("CAFÉ") << false << false << -1;
    QTest::newRow("a control picture") << QString::fromUtf8("␁9") << true << false << -1;
    QTest::newRow("a pattern") << "^SEAM-\\w+" << true << true << 2;
    QTest::newRow("a pattern, any case") << "al(a)rm\\b" << false << true << -1;
    // The lines end in text, not in their number, so the pattern finds nothing although many
    // numbers end in 9.
    QTest::newRow("a pattern at line ends") << "\\d9$" << true << true << 0;
    QTest::newRow("a pattern that matches nothing but empty") << "x*" << true << true << 0;
}

void TestMemoFind::countsAndSteps()
{
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(int, expected);
    // Built once and shared by the rows of the table, so nothing here may change it.
    static Fixture fixture(40000);
    // Without a part on disk the rows named after it would prove nothing.
    QVERIFY(fixture.text.fileBytes() > 0);
    const MemoFindQuery q { needle, matchCase, regex };
    const std::vector<MemoPosition> want = reference(fixture.lines, q);
    if (expected >= 0)
        QCOMPARE(qsizetype(want.size()), qsizetype(expected));

    MemoFinder finder(fixture.text);
    const auto first = ask(finder, q, {}, false);
    if (want.empty()) {
        QVERIFY(!first);
        return;
    }
    QVERIFY(first);
    QCOMPARE(first->total, qsizetype(want.size()));
    QCOMPARE(first->start, want.front());
    // Ordinals count from 1.
    QCOMPARE(first->ordinal, 1);
    // Forward through a few and around the end; backward around the start.
    MemoPosition at = first->start;
    // Five steps pass the end only when there are few matches. With two, the steps give match 2,
    // then 1 again; with one, the step comes back to the same match.
    for (std::size_t k = 1; k <= std::min<std::size_t>(want.size(), 5); ++k) {
        // A match at the starting position itself counts going forward, so the next question
        // starts one column on.
        const auto next = ask(finder, q, { at.line, at.column + 1 }, false);
        QVERIFY(next);
        QCOMPARE(next->start, want[k % want.size()]);
        QCOMPARE(next->ordinal, qsizetype(k % want.size() + 1));
        at = next->start;
    }
    // Nothing lies before the start of the text, so going backward wraps to the last match.
    const auto last = ask(finder, q, {}, true);
    QVERIFY(last);
    QCOMPARE(last->start, want.back());
    QCOMPARE(last->ordinal, qsizetype(want.size()));
    const auto beforeLast = ask(finder, q, want.back(), true);
    // Backward leaves out a match at the starting position. The size is added once more so that a
    // single match gives index 0 instead of falling below zero.
    QCOMPARE(beforeLast->start, want[(want.size() + want.size() - 2) % want.size()]);
    // From the middle of the text, both ways.
    const MemoPosition middle { fixture.text.lineCount() / 2, 0 };
    // The first match at or after the middle is the forward answer, and the one before it is the
    // backward answer; at either end of the list the search wraps.
    const auto after = std::lower_bound(want.begin(), want.end(), middle);
    const auto forward = ask(finder, q, middle, false);
    QCOMPARE(forward->start, after == want.end() ? want.front() : *after);
    const auto backward = ask(finder, q, middle, true);
    QCOMPARE(backward->start, after == want.begin() ? want.back() : *(after - 1));
}

// A log that grows after a count: the next step counts the new lines first.
void TestMemoFind::linesAddedAfterACountAreFound()
{
    MemoText text;
    for (int i = 0; i < 30000; ++i)
        text.append(QStringLiteral("line %1\r\n").arg(i));
    MemoFinder finder(text);
    const MemoFindQuery q { QStringLiteral("needle"), false, false };
    // This count covers the log as it is now, so the matches added next can only come from
    // counting again.
    QVERIFY(!ask(finder, q, {}, false));
    text.append(u"a NEEDLE here\r\nand half a ne");
    const auto found = ask(finder, q, {}, false);
    QVERIFY(found);
    QCOMPARE(found->start, (MemoPosition { 30000, 2 }));
    QCOMPARE(found->total, 1);
    // The last line grows into a second match.
    text.append(u"edle");
    // The finished word begins in the line counted before, at column 11 after "and half a ". The
    // finder therefore has to look again at the last line, not only at what came after it.
    const auto second = ask(finder, q, { 30000, 3 }, false);
    QVERIFY(second);
    QCOMPARE(second->start, (MemoPosition { 30001, 11 }));
    QCOMPARE(second->total, 2);
    QCOMPARE(second->ordinal, 2);
}

// The pattern needs a "c" that no line has, so no match is found early, and 400000 lines keep the
// count busy past the return of find().
void TestMemoFind::cancelStopsACount()
{
    MemoText text;
    const QString line = QStringLiteral("%1 abababababababababababababababababababab\r\n");
    for (int i = 0; i < 400000; ++i)
        text.append(line.arg(i));
    MemoFinder finder(text);
    QSignalSpy cancelled(&finder, &MemoFinder::cancelled);
    QSignalSpy found(&finder, &MemoFinder::found);
    finder.find({ QStringLiteral("(a|b)+c"), false, true }, {}, false);
    QVERIFY(finder.counting());
    finder.cancel();
    // Checked without waiting: the signal comes from within cancel().
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!finder.counting());
    // Time for an answer that was already on its way, which must not come through after the
    // cancel.
    QTest::qWait(50);
    QVERIFY(found.isEmpty());
    // The next question starts afresh and is answered.
    QVERIFY(ask(finder, { QStringLiteral("399999 ab"), true, false }, {}, false));
}

void TestMemoFind::findBarWithTheKeyboard()
{
    QWidget window;
    window.resize(700, 400);
    auto* memo = new Memo(&window);
    memo->setGeometry(10, 10, 400, 150);
    memo->setAccessibleName(QStringLiteral("Datagram log"));
    for (int i = 0; i < 20000; ++i)
        memo->appendLine(QStringLiteral("%1 status %2").arg(i).arg(i % 5000 == 0 ? "HIT" : "ok"));
    window.show();
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    MemoFindBar* bar = memo->findBar();
    QVERIFY(bar && bar->isVisible());
    QLineEdit* field = bar->field();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QVERIFY(QAccessible::queryAccessibleInterface(field)
                ->text(QAccessible::Name)
                .contains(QStringLiteral("Find")));

    // The result, as a reader finds it and as it is told.
    const AssistiveListener before = installAssistiveListener(hear);
    // Puts the earlier listener back however the test ends, since a failed check returns at once.
    const auto restore = qScopeGuard([before] { installAssistiveListener(before); });
    announced.clear();
    auto* result = bar->findChild<QWidget*>(QStringLiteral("findResult"));
    QVERIFY(result);
    QAccessibleInterface* resultAccess = QAccessible::queryAccessibleInterface(result);

    QTest::keyClicks(field, QStringLiteral("hit"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(bar->status(), QStringLiteral("1 of 4"));
    QCOMPARE(resultAccess->text(QAccessible::Name), QStringLiteral("1 of 4"));
    QCOMPARE(resultAccess->text(QAccessible::Description), QStringLiteral("Find result"));
    QVERIFY(resultAccess->textInterface());
    QCOMPARE(resultAccess->textInterface()->text(0, -1), QStringLiteral("1 of 4"));
    // The whole list is compared: typing the three letters must announce nothing, and the result
    // is told once.
    QTRY_COMPARE(announced, QStringList { QStringLiteral("1 of 4") });
    QCOMPARE(memo->selectedText(), QStringLiteral("HIT"));
    // The caret goes to the end of the match: "0 status " takes 9 columns and "HIT" ends at 12.
    QCOMPARE(memo->caret(), (MemoPosition { 0, 12 }));
    QTest::keyClick(field, Qt::Key_F3);
    QTRY_COMPARE(bar->status(), QStringLiteral("2 of 4"));
    QCOMPARE(memo->caret().line, 5000);
    // The match is on screen.
    const QRect caret = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(memo->viewport()->rect().contains(caret.center()));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(bar->status(), QStringLiteral("1 of 4"));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(bar->status(), QStringLiteral("4 of 4"));
    QCOMPARE(memo->caret().line, 15000);

    // Case and pattern options.
    bar->matchCase()->setChecked(true);
    // The field still holds "hit" in small letters, so with case turned on the same question finds
    // nothing.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(bar->status(), QStringLiteral("not found"));
    QTRY_COMPARE(announced.back(), QStringLiteral("not found"));
    QCOMPARE(resultAccess->textInterface()->text(0, -1), QStringLiteral("not found"));
    bar->matchCase()->setChecked(false);
    bar->regularExpression()->setChecked(true);
    field->setText(QStringLiteral("^1\\d+ status hit$"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(bar->status(), QStringLiteral("1 of 2"));
    QCOMPARE(memo->caret().line, 10000);

    // Esc closes the bar and gives the keys back to the log.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), memo);
}

void TestMemoFind::findIsInTheContextMenu()
{
    Memo memo;
    memo.resize(200, 100);
    memo.setText(QStringLiteral("one\r\ntwo"));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Queued before the event is sent, so that it runs while the open menu holds the call. It
    // picks the entry by its name without the mnemonic mark and confirms with Return.
    QTimer::singleShot(0, &memo, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->text().remove(u'&') == QStringLiteral("Find\u2026"))
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), memo.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(memo.viewport(), &event);
    // findBar() is tested first because there may be no bar until the first search is opened.
    QVERIFY(memo.findBar() && memo.findBar()->isVisible());
}

QTEST_MAIN(TestMemoFind)
#include "test_memo_find.moc"
