// The memo's own text store and view: lines kept compactly in chunks, rows
// of word wrap, and the operator's editing keys and clicks.
#include <QtTest>

#include <QAccessible>
#include <QScrollBar>

#include "fonts.h"
#include "joined_text.h"
#include "memo.h"
#include "memo_save.h"
#include "memo_text.h"
#include "memo_wrap.h"
#include "scripted_dialogs.h"

#include <QMenu>
#include <QRawFont>
#include <QTemporaryDir>

#include <random>

using namespace zuvezuz;

namespace {

// Word wrap by packing words: a word goes on the row when it fits, the
// spaces after it hang; a word wider than a row is cut into full rows.
std::vector<std::size_t> packedRowStarts(const QString& line, std::size_t columns)
{
    // Row starts are indexes into the line. An empty line keeps the single start 0, so it still
    // takes one row.
    std::vector<std::size_t> starts { 0 };
    std::size_t rowStart = 0;
    std::size_t i = 0;
    const auto n = std::size_t(line.size());
    while (i < n) {
        // An empty word is possible here: for a line that begins with spaces, wordEnd equals i on
        // the first pass and the spaces simply hang on the first row.
        std::size_t wordEnd = i;
        while (wordEnd < n && line[qsizetype(wordEnd)] != u' ')
            ++wordEnd;
        std::size_t next = wordEnd;
        while (next < n && line[qsizetype(next)] == u' ')
            ++next;
        // The spaces before the word have already been passed over, so they are not counted
        // against the row. "ab cd" on 4 columns: the second word begins at 3 and ends at 5, and 5
        // - 0 > 4, so a row starts at 3. The test i > rowStart keeps a word that already opens its
        // row from pushing the same start twice.
        if (i > rowStart && wordEnd - rowStart > columns)
            starts.push_back(rowStart = i);
        // Cuts what is still too wide, also just after the word got a row of its own. "abcdefgh"
        // on 3 columns gives the starts 0, 3 and 6; the last piece of 2 cells ends the loop.
        while (wordEnd - rowStart > columns)
            starts.push_back(rowStart += columns);
        i = next;
    }
    return starts;
}

// Line i of the big log: Latin-1 of many lengths, now and then a control picture.
QString bigLogLine(int i)
{
    // The line depends on i alone, so the tests build it again to compare instead of keeping a
    // million strings.
    QString line = QString::number(i) + u' ';
    // Up to 149 cells follow the number, with a space in each ninth cell. The others lie in
    // 0xA0..0xFF, so no CR, LF or plain space gets in by accident, and the spaces are the only
    // places where a word can end.
    for (int k = 0; k < i % 150; ++k)
        line += QChar(char16_t(k % 9 == 8 ? ' ' : 0xA0 + (i + k) % 96));
    // U+2400..U+241F do not fit in Latin-1, so one line in seven holds a character wider than its
    // neighbours.
    if (i % 7 == 0)
        line += QChar(char16_t(0x2400 + i % 32));
    return line;
}

// Gives key and modifiers together, as in "Ctrl+Home". Only the first chord of the sequence is
// used, and PortableText keeps the names independent of the machine's language.
QKeyCombination keyOf(const QString& name)
{
    return QKeySequence::fromString(name, QKeySequence::PortableText)[0];
}

} // namespace

// QtTest calls the private slots one after another, and a slot named with _data fills the table
// for the slot of the same name without it. The tests make their own Memo or MemoText, so none
// needs another to have run first.
class TestMemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storeKeepsTheTextWhereverItIsCut_data();
    void storeKeepsTheTextWhereverItIsCut();
    void storeEditsAcrossLines();
    void wrapMatchesPackingWords();
    void millionLinesStayConsistent();

    void editingKeys_data();
    void editingKeys();
    void clickPlacesTheCaret();
    void viewFollowsTheEndOnlyWhenShowingIt();
    void scrollBarRepaintsOnlyWhenItsLookChanges();
    void readByAssistiveToolsAsEditableText();
    void offsetsCountOneCharacterPerBreak();
    void textInterfaceReadsLineByLine();
    void textInterfaceFollowsCaretAndSelection();

    void saveAsWritesTheExactText();
    void saveAsRemembersTheFolderAndReportsFailures();
    void saveAsIsInTheContextMenu();

    void controlPicturesHaveGlyphs();
};

// The rows hold the kinds of break (CRLF, lone CR, lone LF), breaks at the very end, and
// characters inside and outside Latin-1.
void TestMemo::storeKeepsTheTextWhereverItIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("A 0x41 B 0x42 ");
    QTest::newRow("dump with breaks") << QStringLiteral("A 0x41 \r\n01 B 0x42 \r\n02 ");
    QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc\r\n\r\nd\r");
    QTest::newRow("ends with a break") << QStringLiteral("x\r\n");
    // Codes 0 to 255 in order, so LF (10) comes before CR (13) with other characters between them:
    // two separate breaks, not a pair.
    QTest::newRow("all of Latin-1") << [] {
        QString all;
        for (int c = 0; c < 256; ++c)
            all += QChar(char16_t(c));
        return all;
    }();
    // The line starts with characters up to U+00FF and then meets U+2401, so the store has to take
    // a wider character in the middle of a line it already holds.
    QTest::newRow("wider than Latin-1 mid-line")
        << QStringLiteral("From 1.2.3.4:5 4  :\u00FF\u2401\u2402|\r\nnext \u00E9");
}

// The result must not depend on how the text arrives in pieces. The cuts include the one between
// CR and LF, where the LF that comes first in the second piece must not make a second break, and
// the cuts at both ends, where one piece is empty.
void TestMemo::storeKeepsTheTextWhereverItIsCut()
{
    QFETCH(QString, text);
    const QString expected = joined(text);
    // Every cut into two pieces, and one piece a character.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        MemoText store;
        store.append(QStringView(text).left(cut));
        store.append(QStringView(text).mid(cut));
        QCOMPARE(store.text(u"\r\n"), expected);
        // A break counts as two characters in length(), the same as the CRLF in the expected text.
        QCOMPARE(store.length(), expected.size());
    }
    // The harshest cut: each CRLF pair arrives as two appends. This store is also the one whose
    // lines are checked below.
    MemoText store;
    for (QChar c : text)
        store.append(QStringView(&c, 1));
    QCOMPARE(store.text(u"\r\n"), expected);
    // A text that ends with a break has an empty last line, and an empty text has one empty line.
    // "x\r\n" splits into "x" and "", so lineCount() must be 2.
    const QStringList lines = expected.split(QLatin1String("\r\n"));
    QCOMPARE(store.lineCount(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(store.line(i), lines[i]);

    // The widget must hand back the same text as the bare store, with its breaks as CRLF.
    Memo memo;
    memo.setText(text);
    QCOMPARE(memo.text(), expected);
}

// Each step works on the text the step before has left, so the order matters. The text is read
// with "|" for a break, which makes the lines visible in one string.
void TestMemo::storeEditsAcrossLines()
{
    MemoText store;
    store.setText(u"first\r\nsecond\r\nthird");
    QCOMPARE(store.insert({ 1, 3 }, u"\u2401\r\nnew"), (MemoPosition { 2, 3 }));
    QCOMPARE(store.text(u"|"), QStringLiteral("first|sec\u2401|newond|third"));
    // The end of a range is not part of it: up to { 2, 4 } takes "newo" and leaves "nd".
    QCOMPARE(store.text({ 0, 2 }, { 2, 4 }, u"|"), QStringLiteral("rst|sec\u2401|newo"));
    // What stands before the start is joined to what stands after the end: "fi" and "nd" become
    // "find", and the line between them is gone.
    store.remove({ 0, 2 }, { 2, 4 });
    QCOMPARE(store.text(u"|"), QStringLiteral("find|third"));
    // From the end of one line to the start of the next there is only the break, so removing it
    // joins the lines and loses no character.
    store.remove({ 0, 4 }, { 1, 0 });
    QCOMPARE(store.text(u"|"), QStringLiteral("findthird"));
    QCOMPARE(store.lineCount(), 1);
    QCOMPARE(store.length(), 9);
}

// Every line of up to 12 cells of letters and spaces, on grids of 1 to 7 columns.
void TestMemo::wrapMatchesPackingWords()
{
    // Lengths 0 to 12 give 8191 patterns of letters and spaces. On 7 widths each, that is small
    // enough to try them all, so leading, trailing and repeated spaces need no cases of their own.
    for (int length = 0; length <= 12; ++length) {
        for (int bits = 0; bits < (1 << length); ++bits) {
            QString line;
            // A set bit k puts a space in cell k, and other cells get a letter that tells their
            // place. Length 3 with bits 2 gives "a c".
            for (int k = 0; k < length; ++k)
                line += (bits >> k) & 1 ? u' ' : QChar(u'a' + k);
            for (std::size_t columns = 1; columns <= 7; ++columns) {
                // The starts are compared one by one, not only their number, since two ways of
                // wrapping can differ and still take equally many rows.
                const auto starts = wrapRowStarts(line.utf16(), std::size_t(line.size()), columns);
                if (starts != packedRowStarts(line, columns))
                    QFAIL(qPrintable(QStringLiteral("'%1' on %2 columns").arg(line).arg(columns)));
                // Memo::rowsOf has to agree with the wrap itself, because
                // millionLinesStayConsistent counts its rows with it.
                QCOMPARE(Memo::rowsOf(line, int(columns)), int(starts.size()));
            }
        }
    }
}

// Keeps running totals next to the store while it grows, then compares the lines, the row lookups,
// an edit and a change of width against them.
void TestMemo::millionLinesStayConsistent()
{
    constexpr int count = 1'000'000;
    constexpr int columns = 40;
    MemoText store;
    // Set before the first append, because the row counts compared while the store grows are for
    // this width.
    store.setColumns(columns);
    qsizetype characters = 0;
    qsizetype rows = 0;
    for (int i = 0; i < count; ++i) {
        const QString line = bigLogLine(i);
        // The 2 is the CRLF that follows the line.
        characters += line.size() + 2;
        rows += Memo::rowsOf(line, columns);
        store.append(line);
        // Breaks cut between CR and LF now and then.
        if (i % 5 == 0) {
            // The pair must still make one break. If the LF counted as another, lineCount() and
            // rowCount() would run ahead of the totals.
            store.append(u"\r");
            store.append(u"\n");
        } else {
            store.append(u"\r\n");
        }
        // The extra row is the empty line after the last break. Checking during growth shows a
        // wrong count near where it arises, not only at the end.
        if (i % 100'000 == 0)
            QCOMPARE(store.rowCount(), rows + 1);
    }
    // A million breaks make a million and one lines, the last of them empty.
    QCOMPARE(store.lineCount(), count + 1);
    QCOMPARE(store.length(), characters);
    QCOMPARE(store.rowCount(), rows + 1);
    for (int i = 0; i < count; ++i)
        if (store.line(i) != bigLogLine(i))
            QFAIL(qPrintable(QStringLiteral("line %1").arg(i)));
    // 997 is prime, so the sampled lines do not keep step with the patterns of 5, 7 and 150 in the
    // log. For each sample, the first and the last row must lead back to the line and to the right
    // row within it.
    for (int i = 0; i < count; i += 997) {
        const qsizetype first = store.firstRowOf(i);
        QCOMPARE(store.lineAtRow(first), std::make_pair(qsizetype(i), 0));
        const int last = store.rowsOf(i) - 1;
        QCOMPARE(store.lineAtRow(first + last), std::make_pair(qsizetype(i), last));
    }

    // An edit across the first blocks' seam (in the file by now), then a
    // narrower grid.
    const int seam = int(store.blockOf(0).first->lines());
    // Makes sure that part of the store is on disk, or the edit below would only exercise lines in
    // memory.
    QVERIFY(store.fileBytes() > 0);
    // What the removal leaves: the first character of line seam - 1, followed by the whole of line
    // seam + 1.
    const QString joinedLine = bigLogLine(seam - 1).left(1) + bigLogLine(seam + 1);
    // Three lines become one, so the rows of the three go and those of the joined line come. The
    // total is corrected by hand, not counted again, to check the store's own upkeep.
    rows += Memo::rowsOf(joinedLine, columns) - Memo::rowsOf(bigLogLine(seam - 1), columns)
        - Memo::rowsOf(bigLogLine(seam), columns) - Memo::rowsOf(bigLogLine(seam + 1), columns);
    store.remove({ seam - 1, 1 }, { seam + 1, 0 });
    QCOMPARE(store.line(seam - 1), joinedLine);
    // Two lines went away, so later lines sit two places lower: line seam now holds what was line
    // seam + 2, and the old line count - 1 is found at count - 3.
    QCOMPARE(store.line(seam), bigLogLine(seam + 2));
    QCOMPARE(store.lineCount(), count - 1);
    QCOMPARE(store.rowCount(), rows + 1);
    QCOMPARE(store.line(count - 3), bigLogLine(count - 1));
    // A new width changes the rows of the whole text. The edited line must wrap by its new
    // content, and a line far down must still be found from its first row.
    store.setColumns(25);
    QCOMPARE(store.rowsOf(seam - 1), Memo::rowsOf(joinedLine, 25));
    QCOMPARE(store.lineAtRow(store.firstRowOf(500'000)), std::make_pair(qsizetype(500'000), 0));
}

// Steps: "t:text" types, anything else names a key ("Shift+Left").
void TestMemo::editingKeys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");

    const QString abc = QStringLiteral("ab\r\ncd\r\nef");
    // The expected text is copied before the call returns, so a row may pass qPrintable of a
    // temporary string.
    auto row = [](const char* name, const QString& start, QStringList steps, const char* text) {
        QTest::newRow(name) << start << steps << QString::fromUtf8(text);
    };
    row("typing at the start", abc, { "Ctrl+Home", "t:X" }, "Xab\r\ncd\r\nef");
    row("typing at the end", abc, { "Ctrl+End", "t:!" }, "ab\r\ncd\r\nef!");
    // The ">" typed after Return shows where the caret went: to the start of the new line, not the
    // end of the old one.
    row("Enter breaks the line", abc, { "Ctrl+Home", "Right", "Return", "t:>" },
        "a\r\n>b\r\ncd\r\nef");
    row("Backspace joins lines", abc, { "Ctrl+Home", "Down", "Backspace" }, "abcd\r\nef");
    row("Backspace at the start does nothing", abc, { "Ctrl+Home", "Backspace" }, "ab\r\ncd\r\nef");
    row("Delete at a line's end joins", abc, { "Ctrl+Home", "End", "Delete" }, "abcd\r\nef");
    // From the start of "ef", Left goes to the end of "cd" and Left again to between c and d.
    // Right returns to the end of "cd", where the mark is typed.
    row("Left and Right cross lines", abc, { "Ctrl+End", "Home", "Left", "Left", "Right", "t:|" },
        "ab\r\ncd|\r\nef");
    // The selection runs from { 0, 0 } to { 1, 1 }, so "ab", the break and "c" give way to one
    // "Z".
    row("typing replaces a selection", abc, { "Ctrl+Home", "Shift+Right", "Shift+Down", "t:Z" },
        "Zd\r\nef");
    // The caret starts in column 6. The line "x" has no such column, but the next Up must return
    // to 6 and not to the column it was held at on the short line.
    row("Up keeps the column", QStringLiteral("abcdef\r\nx\r\nabcdef"),
        { "Ctrl+End", "Up", "Up", "t:|" }, "abcdef|\r\nx\r\nabcdef");
    row("PageUp and PageDown keep the column",
        QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9"),
        { "Ctrl+Home", "PgDown", "PgDown", "t:>", "PgUp", "PgUp", "PgUp", "t:<" },
        "1<\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n>9");
    row("select all and delete", abc, { "Ctrl+A", "Delete" }, "");
    row("copy and paste", abc, { "Ctrl+Home", "Shift+End", "Ctrl+C", "Ctrl+End", "Ctrl+V" },
        "ab\r\ncd\r\nefab");
    // Shift+Right at a line's end selects only the break. Cutting it joins the lines, and pasting
    // it at the end adds an empty last line.
    row("cut a line break", abc,
        { "Ctrl+Home", "End", "Shift+Right", "Ctrl+X", "Ctrl+End", "Ctrl+V" }, "abcd\r\nef\r\n");
    // Ctrl+Right goes to the start of a word: to "two", where "_" is typed, then to "three".
    // Ctrl+Backspace from there takes "_two " with its space.
    row("words", QStringLiteral("one two three"),
        { "Ctrl+Home", "Ctrl+Right", "t:_", "Ctrl+Right", "Ctrl+Backspace" }, "one three");
    // End stops after the last w, before the space that hangs at the row's end, and Home goes back
    // to the row's start.
    row("Home and End of a wrapped row", QStringLiteral("wwwww ") + QString(70, u'v'),
        { "Ctrl+Home", "End", "t:]", "Home", "t:[" },
        qPrintable(QStringLiteral("[wwwww] ") + QString(70, u'v')));
}

// Plays the steps of one row as real key presses and compares the text at the end. The caret is
// not read; the characters typed last show where it stood.
void TestMemo::editingKeys()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);

    Memo memo;
    // Font and size are fixed because wrapping and the page height depend on them.
    memo.setFont(QFont(QStringLiteral("Courier New"), 8));
    memo.resize(200, 80);
    memo.setText(start);
    memo.show();
    QApplication::setActiveWindow(&memo);
    memo.setFocus();
    // Key presses need an active window with the focus, and activation may come later than the
    // call that asks for it.
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    // The long line must wrap after its first word.
    QVERIFY(memo.columns() > 7 && memo.columns() < 70);
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("t:"))) {
            QTest::keyClicks(&memo, step.mid(2));
        } else {
            const QKeyCombination key = keyOf(step);
            // A misspelled key name in the table must fail here and not pass as a key that does
            // nothing.
            QVERIFY2(key.key() != Qt::Key_unknown, qPrintable(step));
            QTest::keyClick(&memo, key.key(), key.keyboardModifiers());
        }
    }
    QCOMPARE(memo.text(), text);
}

// Uses the keyboard to find where a caret position is on the screen, then checks that the mouse
// finds the same position from there.
void TestMemo::clickPlacesTheCaret()
{
    Memo memo;
    memo.setFont(QFont(QStringLiteral("Courier New"), 8));
    memo.resize(200, 120);
    memo.setText(QStringLiteral("abcdef\r\n") + QString(40, u'x') + QStringLiteral(" tail end"));
    memo.show();
    memo.setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Where the keys put the caret, a click puts it back.
    const QList<QStringList> walks = { { "Ctrl+Home", "Down", "Right", "Right", "Right" },
        { "Ctrl+End", "Left", "Left" }, { "Ctrl+Home", "End" } };
    for (const QStringList& walk : walks) {
        for (const QString& step : walk)
            QTest::keyClick(&memo, keyOf(step).key(), keyOf(step).keyboardModifiers());
        // Position and rectangle are both taken before the caret is sent away, as the click aims
        // at the old place.
        const MemoPosition wanted = memo.caret();
        const QRect caret = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Moves the caret off the wanted place; otherwise a click that did nothing would pass. The
        // rectangle stays right only while the view does not scroll, so the text has to fit in the
        // window.
        QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
        QCOMPARE(memo.caret(), wanted);
    }
    // Dragging selects.
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
    const QRect from = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QTest::keyClick(&memo, Qt::Key_Right);
    QTest::keyClick(&memo, Qt::Key_Right);
    const QRect to = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, from.center() + QPoint(1, 0));
    // Built by hand so that it carries the held button: a move names no button of its own, and the
    // pressed ones are in the second button argument.
    QMouseEvent move(QEvent::MouseMove, to.center() + QPoint(1, 0),
        memo.viewport()->mapToGlobal(to.center() + QPoint(1, 0)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &move);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, to.center() + QPoint(1, 0));
    // The drag runs from before "a" to two steps on, so it covers exactly two characters.
    QCOMPARE(memo.selectedText(), QStringLiteral("ab"));
}

// Appending keeps the last row in view while the bar is at its end, and leaves the bar alone once
// it has been moved away.
void TestMemo::viewFollowsTheEndOnlyWhenShowingIt()
{
    Memo memo;
    memo.resize(200, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QScrollBar* bar = memo.verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        memo.appendLine(QString::number(i));
    // Polled, as the view may show new lines later than the append. The 201st is the empty line
    // after the last break.
    QTRY_COMPARE(memo.shownLineCount(), 201);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    for (int i = 0; i < 50; ++i)
        memo.appendLine(QString::number(i));
    QTRY_COMPARE(memo.shownLineCount(), 251);
    QCOMPARE(bar->value(), bar->maximum());

    // A reader further up stays where they are.
    bar->setValue(10);
    // One break in the text adds one line: 251 becomes 252. Waiting for that count matters, since
    // the bar's value proves nothing until the view has taken the text in.
    memo.appendText(QStringLiteral("more\r\nand more"));
    QTRY_COMPARE(memo.shownLineCount(), 252);
    QCOMPARE(bar->value(), 10);
}

namespace {
// Counts the paint events on their way to the widget it is installed on.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) final
    {
        count += e->type() == QEvent::Paint;
        // Lets the event through, so the bar is still painted as usual.
        return false;
    }
    int count = 0;
};
} // namespace

// Counts the bar's paint events while the log grows at its end, then makes two changes that must
// be seen.
void TestMemo::scrollBarRepaintsOnlyWhenItsLookChanges()
{
    Memo memo;
    memo.resize(200, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QScrollBar* bar = memo.verticalScrollBar();
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QString::number(i) + QLatin1String("\r\n");
    memo.appendText(many);
    QTRY_COMPARE(memo.shownLineCount(), 5001);
    // Lets the paints still due from the big append finish before counting starts, or they would
    // be counted as well.
    QTest::qWait(50);
    PaintCount paints;
    bar->installEventFilter(&paints);

    // In a long log a few more lines move the handle by less than a pixel:
    // range and value change every frame, the bar's pixels do not.
    for (int i = 0; i < 10; ++i) {
        memo.appendLine(QString::number(i));
        QTRY_COMPARE(memo.shownLineCount(), 5002 + i);
        // The bar has to follow the end each time, so the absence of paints below does not come
        // from a bar that stood still.
        QCOMPARE(bar->value(), bar->maximum());
    }
    // Gives a late paint time to arrive; without the wait, a count of 0 could just be too early.
    QTest::qWait(50);
    QCOMPARE(paints.count, 0);

    // A handle that moves is painted where it is.
    bar->setValue(0);
    QTRY_COMPARE(paints.count, 1);
    memo.clear();
    // With the text gone there is nothing to scroll. The handle changes its look, and that costs
    // one more paint.
    QTRY_COMPARE(paints.count, 2);
    QCOMPARE(bar->maximum(), 0);
}

// The accessible value uses CRLF breaks like Memo::text(), while the text interface tested further
// on counts a break as one character.
void TestMemo::readByAssistiveToolsAsEditableText()
{
    Memo memo;
    memo.setAccessibleName(QStringLiteral("Serial monitor"));
    memo.setText(QStringLiteral("a\r\nb"));
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&memo);
    QVERIFY(ia);
    QCOMPARE(ia->role(), QAccessible::EditableText);
    QCOMPARE(ia->text(QAccessible::Name), QStringLiteral("Serial monitor"));
    QCOMPARE(ia->text(QAccessible::Value), QStringLiteral("a\r\nb"));
    QVERIFY(ia->state().multiLine && ia->state().editable);
}

// Offsets against the text joined with "\n", across many chunks, wide and narrow.
void TestMemo::offsetsCountOneCharacterPerBreak()
{
    MemoText store;
    for (int i = 0; i < 6000; ++i) {
        store.append(bigLogLine(i), false);
        store.append(u"\r\n", false);
    }
    // The reference: with one character per break, an index into this string is the offset the
    // store should use.
    const QString plain = store.text(u"\n");
    QCOMPARE(store.characterCount(), plain.size());
    // A fixed seed gives the same offsets in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int k = 0; k < 3000; ++k) {
        // The first two rounds take the two ends, 0 and the full size; the random ones stay below
        // the size.
        const qsizetype offset
            = k < 2 ? (k ? plain.size() : 0) : qsizetype(random() % plain.size());
        const MemoPosition p = store.positionAtOffset(offset);
        const qsizetype lineStart = offset == 0 ? 0 : plain.lastIndexOf(u'\n', offset - 1) + 1;
        QCOMPARE(p.line, plain.left(offset).count(u'\n'));
        QCOMPARE(p.column, offset - lineStart);
        QCOMPARE(store.offsetOf(p), offset);
    }
    // Offsets outside the text are held at its two ends instead of failing.
    QCOMPARE(store.positionAtOffset(-5), MemoPosition {});
    QCOMPARE(store.positionAtOffset(plain.size() + 9), store.end());
}

void TestMemo::textInterfaceReadsLineByLine()
{
    Memo memo;
    memo.setText(QStringLiteral("first line\r\nsecond  one\r\n\r\nlast"));
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&memo);
    QAccessibleTextInterface* text = ia->textInterface();
    QVERIFY(text);
    // The offsets in the table refer to this string: breaks at 10, 22 and 23, "last" from 24 to
    // 27, and 28 characters in all.
    const QString plain = QStringLiteral("first line\nsecond  one\n\nlast");
    QCOMPARE(text->characterCount(), plain.size());
    QCOMPARE(text->text(0, plain.size()), plain);
    QCOMPARE(text->text(6, 15), plain.mid(6, 9));
    QCOMPARE(text->text(24, -1), QStringLiteral("last")); // -1: to the end

    // One question to the interface: the unit around the offset and its two neighbours. An empty
    // string means there is no neighbour on that side.
    struct Unit {
        int offset;
        QAccessible::TextBoundaryType boundary;
        QString at, before, after;
    };
    using B = QAccessible::TextBoundaryType;
    // A line owns the break that ends it, so the empty third line is "\n" and not "". A word owns
    // the blanks after it, while the break between two lines is a unit of its own.
    const Unit units[] = {
        { 3, B::LineBoundary, "first line\n", "", "second  one\n" },
        { 10, B::LineBoundary, "first line\n", "", "second  one\n" }, // on the break
        { 14, B::LineBoundary, "second  one\n", "first line\n", "\n" },
        { 23, B::LineBoundary, "\n", "second  one\n", "last" },
        { 26, B::LineBoundary, "last", "\n", "" },
        { 28, B::LineBoundary, "last", "\n", "" }, // the very end
        { 13, B::WordBoundary, "second  ", "\n", "one" },
        { 18, B::WordBoundary, "second  ", "\n", "one" }, // in the blanks
        { 2, B::CharBoundary, "r", "i", "s" },
        { 0, B::NoBoundary, plain, "", "" },
    };
    for (const Unit& u : units) {
        int start = -1;
        int end = -1;
        const QString at = text->textAtOffset(u.offset, u.boundary, &start, &end);
        QCOMPARE(at, u.at);
        // The reported range must cut the same text out of the whole string, so text and offsets
        // cannot disagree. For an empty answer any equal start and end will do.
        QCOMPARE(plain.mid(start, end - start), at);
        QCOMPARE(text->textBeforeOffset(u.offset, u.boundary, &start, &end), u.before);
        QCOMPARE(plain.mid(start, end - start), u.before);
        QCOMPARE(text->textAfterOffset(u.offset, u.boundary, &start, &end), u.after);
        QCOMPARE(plain.mid(start, end - start), u.after);
    }
}

// Goes both ways: what is set through the interface must show in the memo, and the memo's state
// must be read back as offsets.
void TestMemo::textInterfaceFollowsCaretAndSelection()
{
    Memo memo;
    memo.resize(300, 200);
    memo.setText(QStringLiteral("abc\r\ndefgh\r\nij"));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    QCOMPARE(text->cursorPosition(), 0);
    text->setCursorPosition(6);
    // "abc" and its break take the offsets 0 to 3, so 6 is two characters into the second line.
    QCOMPARE(memo.caret(), (MemoPosition { 1, 2 }));
    QCOMPARE(text->cursorPosition(), 6);
    QCOMPARE(text->selectionCount(), 0);
    text->setSelection(0, 2, 7);
    // The end offset is exclusive: 2 to 7 takes c, the break, d, e and f. The break comes back as
    // a single "\n".
    QCOMPARE(memo.selectedText(), QStringLiteral("c\ndef"));
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 7);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    // The rectangle of a character is the one a click there lands on.
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QRect cell = text->characterRect(5);
    QVERIFY(!cell.isEmpty());
    // The point is a quarter of a cell left of the middle, inside the left half. There, going by
    // the cell and going by the nearest caret place both give 5.
    QCOMPARE(text->offsetAtPoint(cell.center() - QPoint(cell.width() / 4, 0)), 5);
}

// Compares the saved bytes with the memo's own text in UTF-8. The file is opened without text
// mode, so a changed line break would show.
void TestMemo::saveAsWritesTheExactText()
{
    QTemporaryDir folder;
    ScriptedDialogs boxes;
    Memo memo;
    memo.setObjectName(QStringLiteral("Memo3"));
    memo.setDialogs(&boxes);
    memo.setText(QStringLiteral("Memo1"));
    memo.appendLine(QStringLiteral("from 127.0.0.1: \u2401\u2421 \u00e9 \u20ac"));
    memo.appendText(QStringLiteral("tail without a break"));
    // Many chunks, so the pieces meet where the store's chunks do.
    for (int i = 0; i < 5000; ++i)
        memo.appendLine(bigLogLine(i));
    const QString path = folder.filePath(QStringLiteral("datagrams.log"));
    // The answer is queued before the box opens, since saveAs() asks and gets its answer within
    // the call.
    boxes.answerOk(path);
    QVERIFY(memo.saveAs());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), memo.text().toUtf8());
    file.close(); // Windows replaces no file that is open
    QCOMPARE(boxes.shown.front().kind, ScriptedDialogs::Kind::SaveFile);
    QVERIFY(boxes.messages().isEmpty());

    // An empty log gives an empty file.
    memo.clear();
    boxes.answerOk(path);
    QVERIFY(memo.saveAs());
    // The path still holds the first log, so a size of 0 shows that it was replaced.
    QCOMPARE(QFileInfo(path).size(), 0);
}

// The steps build on each other: the folder remembered and the files a.txt and b.txt carry over
// from one part to the next.
void TestMemo::saveAsRemembersTheFolderAndReportsFailures()
{
    QTemporaryDir first;
    ScriptedDialogs boxes;
    Memo log1;
    Memo log2;
    log1.setObjectName(QStringLiteral("Memo1"));
    log2.setObjectName(QStringLiteral("Memo2"));
    for (Memo* m : { &log1, &log2 }) {
        m->setDialogs(&boxes);
        m->setText(QStringLiteral("x"));
    }
    boxes.answerOk(first.filePath(QStringLiteral("a.txt")));
    QVERIFY(log1.saveAs());
    // The next box, of any log, starts where the last save went.
    boxes.answerCancel();
    QVERIFY(!log2.saveAs());
    // The folder comes from the other memo's save, the file name from this memo's object name.
    QCOMPARE(boxes.shown.back().initialValue, first.filePath(QStringLiteral("Memo2.txt")));

    // A folder that does not exist: a message names the file and the reason,
    // nothing is written, and the file box opens again on the same name; a
    // second try in a folder that exists saves.
    const QString missing = first.filePath(QStringLiteral("no/such/folder/b.txt"));
    const QString retry = first.filePath(QStringLiteral("b.txt"));
    boxes.answerOk(missing);
    boxes.answerOk(retry);
    const std::size_t boxesBefore = boxes.shown.size();
    QVERIFY(log2.saveAs());
    QCOMPARE(boxes.messages().size(), 1);
    QVERIFY2(boxes.messages().front().startsWith(
                 QStringLiteral("Cannot save ") + QDir::toNativeSeparators(missing) + ": "),
        qPrintable(boxes.messages().front()));
    QVERIFY(!QFileInfo::exists(missing));
    // Three boxes for two queued answers: the file box, the message, and the file box again. The
    // message uses up no answer.
    QCOMPARE(boxes.shown.size(), boxesBefore + 3);
    QCOMPARE(boxes.shown.back().kind, ScriptedDialogs::Kind::SaveFile);
    QCOMPARE(boxes.shown.back().initialValue, missing);
    QVERIFY(QFileInfo::exists(retry));

    // Named logs propose zuvezuz-<name>-<UTC time>.txt in the last folder used.
    log2.setSaveName(QStringLiteral("sent"));
    boxes.answerCancel();
    QVERIFY(!log2.saveAs());
    const QString proposed = boxes.shown.back().initialValue;
    // The last save that worked went to this folder, and it is the one proposed here, not the
    // missing one.
    QCOMPARE(QFileInfo(proposed).absolutePath(), first.path());
    QVERIFY2(QRegularExpression(QStringLiteral("^zuvezuz-sent-\\d{8}T\\d{6}Z\\.txt$"))
                 .match(QFileInfo(proposed).fileName())
                 .hasMatch(),
        qPrintable(proposed));
    boxes.shown.clear();

    // A failed save over an existing file leaves that file as it was.
    const QString kept = first.filePath(QStringLiteral("a.txt"));
    // Takes away the right to create files in the folder, while a.txt itself is not changed.
    QFile::setPermissions(first.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Root writes anyway: then there is no failure to see.
    const bool folderReadOnly
        = !QFile(first.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
    log2.setText(QStringLiteral("other"));
    boxes.answerOk(kept);
    if (folderReadOnly)
        boxes.answerCancel(); // the box that opens again for another try
    QCOMPARE(log2.saveAs(), !folderReadOnly);
    // Gives the right back, which the temporary folder also needs to remove its files at the end.
    QFile::setPermissions(first.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "x" is what log1 saved there at the start of the test.
    QCOMPARE(file.readAll(), folderReadOnly ? QByteArray("x") : QByteArray("other"));
}

// Opens the menu twice: first to see that the entry is absent, then to choose it and find the
// saved file.
void TestMemo::saveAsIsInTheContextMenu()
{
    QTemporaryDir folder;
    ScriptedDialogs boxes;
    Memo memo;
    memo.setObjectName(QStringLiteral("Memo2"));
    memo.resize(200, 100);
    memo.setText(QStringLiteral("Data sent."));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));

    const auto menuItems = [&memo](bool choose) {
        QStringList items;
        // Queued before the event is sent, because the menu holds the caller until it closes and
        // the timer must fire meanwhile. The list is captured by reference, so the call must not
        // return before the menu is done.
        QTimer::singleShot(0, &memo, [&items, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) {
                    // The mnemonic mark is taken out so that the names can be compared as they are
                    // read.
                    items << action->text().remove(u'&');
                    if (choose && items.back() == QStringLiteral("Save As\u2026"))
                        menu->setActiveAction(action);
                }
            // Return triggers the entry made active above; Escape closes the menu without a
            // choice. One of them has to be sent, or the menu would stay open.
            QTest::keyClick(menu, choose ? Qt::Key_Return : Qt::Key_Escape);
        });
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(5, 5), memo.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(memo.viewport(), &event);
        return items;
    };
    // Without boxes to ask through there is nothing to save with.
    QVERIFY(!menuItems(false).contains(QStringLiteral("Save As\u2026")));
    memo.setDialogs(&boxes);
    const QString path = folder.filePath(QStringLiteral("status.txt"));
    // Choosing the entry opens the file box at once, so its answer must be ready before the menu
    // is.
    boxes.answerOk(path);
    QVERIFY(menuItems(true).contains(QStringLiteral("Save As\u2026")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Data sent."));
}

// Bytes 0x00..0x1F and 0x7F reach the datagram log as control pictures. In
// the log's font each must draw a glyph of its own, not an empty box.
void TestMemo::controlPicturesHaveGlyphs()
{
    installFontSubstitutes();
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setPixelSize(designedPixelHeight(8));
    const QRawFont pictures = QRawFont::fromFont(controlPictureFont(logFont));
    QVERIFY(pictures.isValid());
    QString line;
    // 33 characters: 0x00 to 0x1F map to U+2400 to U+241F, and the extra round 0x20 stands in for
    // 0x7F, whose picture is U+2421.
    for (char16_t c = 0; c <= 0x20; ++c) {
        const char16_t picture = c == 0x20 ? 0x2421 : char16_t(0x2400 + c);
        QVERIFY2(pictures.supportsCharacter(picture), qPrintable(QString::number(picture, 16)));
        line += QChar(picture);
    }

    // As the memo paints them: every cell has ink, and none looks like the
    // box drawn for a character that no font has.
    Memo memo;
    memo.setFont(logFont);
    // The width has to hold all 33 cells in one row, since only the first row is cut out below.
    memo.resize(600, 80);
    const auto cellsOf = [&memo](const QString& text) {
        memo.setText(text);
        memo.show();
        const QImage shot = memo.viewport()->grab().toImage();
        const QFontMetricsF metrics(memo.font());
        const qreal cell = metrics.horizontalAdvance(u'0');
        QList<QImage> cells;
        // Each cell is cut from its own multiple of the advance, so rounding does not add up along
        // the row. With an advance of 7, cell 2 starts at 4 + 14 = 18. The 4 is the text's
        // distance from the left and top edge.
        for (int i = 0; i < text.size(); ++i)
            cells << shot.copy(int(4 + i * cell), 4, int(cell), int(std::ceil(metrics.height())));
        return cells;
    };
    // U+E000 is a private-use code, here drawn to get the picture of a missing glyph. It goes
    // through the same memo and font, so the images have one size and can be compared.
    const QImage missing = cellsOf(QString(QChar(char16_t(0xE000)))).front();
    const QList<QImage> cells = cellsOf(line);
    QCOMPARE(cells.size(), 33);
    for (int i = 0; i < cells.size(); ++i) {
        const QImage& cell = cells[i];
        // One pixel that differs from the background is enough, and the loops stop there.
        bool ink = false;
        for (int y = 0; y < cell.height() && !ink; ++y)
            for (int x = 0; x < cell.width() && !ink; ++x)
                ink = cell.pixelColor(x, y) != memo.palette().color(QPalette::Base);
        QVERIFY2(ink, qPrintable(QStringLiteral("no ink for U+%1").arg(line[i].unicode(), 0, 16)));
        QVERIFY2(cell != missing,
            qPrintable(QStringLiteral("a box for U+%1").arg(line[i].unicode(), 0, 16)));
    }
}

// Makes the main() that runs the tests. The class is declared in a .cpp file, so its moc output
// has to be included after it.
QTEST_MAIN(TestMemo)
#include "test_memo.moc"
