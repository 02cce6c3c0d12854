// What assistive tools get from the component set: text boundary queries
// that end for every offset of every text, a field's whole value when the
// focus lands on it (asked the way a screen reader asks), and few notices
// of a log's appends, none while nobody listens.
#include <QtTest>

#include <QAccessible>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include "announcer.h"
#include "append_pace.h"
#include "assistive_tools.h"
#include "edit.h"
#include "insert_coalescer.h"
#include "label.h"
#include "memo.h"
#include "memo_accessible.h"
#include "text_boundaries.h"

#include <vector>

using namespace zuvezuz;
using B = QAccessible::TextBoundaryType;

namespace {

// The events Qt would hand to its bridge, as a screen reader gets them.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int start = 0;
    int end = 0;
    QString text;
    // A value event of its own class: a bridge casts to it.
    bool valueClass = false;
    qint64 atMs = 0; // when it was heard, on the test's clock
};
QElapsedTimer heardClock;
std::vector<Heard> heard;

void record(QAccessibleEvent* event)
{
    Heard h { event->type(), event->object(), 0, 0, {},
        dynamic_cast<QAccessibleValueChangeEvent*>(event) != nullptr, heardClock.elapsed() };
    if (event->type() == QAccessible::ObjectShow)
        h.text = event->accessibleInterface()->text(QAccessible::Name);
    if (event->type() == QAccessible::TextInserted) {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        h.start = insert->changePosition();
        h.text = insert->textInserted();
        h.end = h.start + int(h.text.size());
    }
    heard.push_back(h);
}

std::vector<Heard> heardOf(QAccessible::Event type, const QObject* object)
{
    std::vector<Heard> out;
    for (const Heard& h : heard)
        if (h.type == type && h.object == object)
            out.push_back(h);
    return out;
}

// A listener stands in for a screen reader while one of these lives.
class Listener {
public:
    Listener() : m_old(installAssistiveListener(record))
    {
        heard.clear();
        heardClock.start();
    }
    ~Listener() { installAssistiveListener(m_old); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    AssistiveListener m_old;
};

const B kBoundaries[] = { B::CharBoundary, B::WordBoundary, B::SentenceBoundary,
    B::ParagraphBoundary, B::LineBoundary, B::NoBoundary };

enum class Place { At, Before, After };

QString ask(QAccessibleTextInterface* text, Place place, int offset, B boundary, int* s, int* e)
{
    switch (place) {
    case Place::Before:
        return text->textBeforeOffset(offset, boundary, s, e);
    case Place::After:
        return text->textAfterOffset(offset, boundary, s, e);
    case Place::At:
        break;
    }
    return text->textAtOffset(offset, boundary, s, e);
}

// Every offset from -1 to one past the end, every boundary, at, before and
// after: each answer ends, lies within the text, is the text of its range,
// and the unit at an offset inside the text holds it.
void walkAllQueries(QAccessibleTextInterface* text, const QString& plain, const char* what)
{
    const int n = int(plain.size());
    QCOMPARE(text->characterCount(), n);
    for (const B boundary : kBoundaries) {
        for (int offset = -1; offset <= n + 1; ++offset) {
            int atStart = -1;
            int atEnd = -1;
            for (const Place place : { Place::At, Place::Before, Place::After }) {
                int s = -1;
                int e = -1;
                const QString unit = ask(text, place, offset, boundary, &s, &e);
                const QByteArray where = QByteArray(what) + " \"" + plain.toUtf8() + "\" offset "
                    + QByteArray::number(offset) + " boundary " + QByteArray::number(int(boundary))
                    + " place " + QByteArray::number(int(place));
                QVERIFY2(0 <= s && s <= e && e <= n, where);
                QVERIFY2(unit == plain.mid(s, e - s), where);
                if (place == Place::At) {
                    atStart = s;
                    atEnd = e;
                    if (offset >= 0 && offset < n)
                        QVERIFY2(s <= offset && offset < e, where);
                } else if (place == Place::Before) {
                    QVERIFY2(e <= atStart || (s == 0 && e == 0), where);
                } else {
                    QVERIFY2(s >= atEnd || (s == n && e == n), where);
                }
            }
        }
    }
}

// What Orca does with a field that gets the focus: its selection, split by
// the text's attribute runs (walked from the selection's start, each run
// at least one character), merged again and read back. The value it speaks.
QString selectionAsAReaderHearsIt(QAccessibleTextInterface* text)
{
    if (text->selectionCount() == 0)
        return {};
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    int runsStart = -1;
    int runsEnd = -1;
    for (int offset = start; offset < end;) {
        int runStart = 0;
        int runEnd = 0;
        text->attributes(offset, &runStart, &runEnd);
        runStart = std::max(runStart, offset);
        if (runsStart < 0)
            runsStart = runStart;
        runsEnd = runEnd;
        offset = std::max(runEnd, offset + 1);
    }
    if (runsStart < 0)
        return {};
    return text->text(std::max(start, runsStart), std::min(end, runsEnd));
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boundaryUnits_data();
    void boundaryUnits();
    void everyQueryOfEveryTextEnds();

    void fieldFocusedByTabIsHeardWhole();
    void labelReadsItsCurrentCaption();

    void coalescerTellsAFloodInFewNotices();
    void logFloodReachesAListenerInTwoNotices();
    void logAppendsDoNoWorkWhileNobodyListens();
    void longLogsValueIsItsNewestLines();

    void focusedLogSaysAFloodInFewShortNotices();
    void focusedLogReadsEachLineAtTheBoardsPace();
    void floodCountsAreShortToSay_data();
    void floodCountsAreShortToSay();
    void hiddenRowsLieOutsideTheWindow();
    void linesAreTheRowsTheCaretMovesBy();
};

void TestAccessibility::boundaryUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const auto row = [](const char* name, const char* text, int offset, B boundary, const char* at,
                         const char* before, const char* after) {
        QTest::newRow(name) << QString::fromUtf8(text) << offset << int(boundary)
                            << QString::fromUtf8(at) << QString::fromUtf8(before)
                            << QString::fromUtf8(after);
    };
    // The end of a field's text: the caret's place when it was tabbed into.
    row("word at the end", "8000", 4, B::WordBoundary, "8000", "", "");
    row("word at the end (-1)", "51", -1, B::WordBoundary, "51", "", "");
    row("char at the end", "8000", 4, B::CharBoundary, "", "0", "");
    row("line at the end", "208", 3, B::LineBoundary, "208", "", "");
    row("word in the middle", "ab cd", 1, B::WordBoundary, "ab ", "", "cd");
    row("word on the blank", "ab  cd", 3, B::WordBoundary, "ab  ", "", "cd");
    row("word after the blank", "ab cd", 3, B::WordBoundary, "cd", "ab ", "");
    row("leading blanks", "  ab", 0, B::WordBoundary, "  ", "", "ab");
    row("trailing blanks at the end", "ab  ", 4, B::WordBoundary, "ab  ", "", "");
    row("line with its break", "x\ny", 0, B::LineBoundary, "x\n", "", "y");
    row("line break as a word", "x\ny", 1, B::WordBoundary, "\n", "x", "y");
    row("last line after a break", "x\n", 2, B::LineBoundary, "", "x\n", "");
    row("paragraph is a line", "x\ny", 2, B::ParagraphBoundary, "y", "x\n", "");
    row("whole text", "a b", 1, B::NoBoundary, "a b", "", "");
    row("empty text", "", 0, B::WordBoundary, "", "", "");
    row("past the end", "abc", 9, B::CharBoundary, "", "c", "");
    row("before the start", "abc", -5, B::CharBoundary, "a", "", "b");
    row("character outside the basic plane", "a\U0001F600b", 2, B::CharBoundary, "\U0001F600", "a",
        "b");
}

void TestAccessibility::boundaryUnits()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const StringBoundaryText unit(text);
    const auto b = B(boundary);
    const qsizetype resolved = resolveTextOffset(offset, text.size(), 0);
    const auto textOf = [&](TextRange r) { return text.mid(r.start, r.end - r.start); };
    QCOMPARE(textOf(unitAt(unit, resolved, b)), at);
    QCOMPARE(textOf(unitBefore(unit, resolved, b)), before);
    QCOMPARE(textOf(unitAfter(unit, resolved, b)), after);
}

void TestAccessibility::everyQueryOfEveryTextEnds()
{
    // One line each for the fields and labels; the logs take all of them.
    const QStringList oneLine = { QString(), QStringLiteral(" "), QStringLiteral("8000"),
        QStringLiteral("51"), QStringLiteral("10"), QStringLiteral("0x1F"), QStringLiteral("a b"),
        QStringLiteral("  lead"), QStringLiteral("trail  "), QStringLiteral("EEPROM LOADED!"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9 \U0001F600") };
    const QStringList manyLines = oneLine
        + QStringList { QStringLiteral("\n"), QStringLiteral("a\n"), QStringLiteral("\nb"),
              QStringLiteral("x\ny z\n\nlast"), QStringLiteral("  \n  ") };

    QWidget window;
    auto* edit = new Edit(&window);
    auto* label = new Label(&window);
    auto* memo = new Memo(&window);
    // Wide enough that no line wraps: its lines are the string's.
    window.resize(2100, 300);
    memo->setGeometry(0, 50, 2000, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleTextInterface* editText
        = QAccessible::queryAccessibleInterface(edit)->textInterface();
    QAccessibleTextInterface* labelText
        = QAccessible::queryAccessibleInterface(label)->textInterface();
    QAccessibleTextInterface* memoText
        = QAccessible::queryAccessibleInterface(memo)->textInterface();
    QVERIFY(editText && labelText && memoText);

    for (const QString& text : oneLine) {
        edit->setText(text);
        walkAllQueries(editText, text, "field");
        label->setCaption(text);
        walkAllQueries(labelText, text, "label");
    }
    for (const QString& text : manyLines) {
        memo->setText(QString(text).replace(u'\n', QStringLiteral("\r\n")));
        walkAllQueries(memoText, text, "log");
        const StringBoundaryText unit(text);
        for (const B boundary : kBoundaries)
            for (qsizetype offset = 0; offset <= text.size(); ++offset)
                for (const auto place :
                    { TextUnitPlace::At, TextUnitPlace::Before, TextUnitPlace::After }) {
                    // The log's store and a plain string give the same units.
                    int s = 0;
                    int e = 0;
                    ask(memoText, Place(int(place)), int(offset), boundary, &s, &e);
                    const TextRange expected = unitRange(unit, offset, boundary, place);
                    QCOMPARE(s, int(expected.start));
                    QCOMPARE(e, int(expected.end));
                }
    }
}

void TestAccessibility::fieldFocusedByTabIsHeardWhole()
{
    const QStringList values = { QStringLiteral("8000"), QStringLiteral("51"), QStringLiteral("10"),
        QStringLiteral("208"), QStringLiteral("0x1F"), QStringLiteral("7") };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* start = new Edit;
    layout->addWidget(start);
    std::vector<Edit*> fields;
    for (const QString& value : values) {
        fields.push_back(new Edit);
        fields.back()->setText(value);
        layout->addWidget(fields.back());
    }
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    start->setFocus();

    QWidget* from = start;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), fields[i]);
        const QString& value = values[int(i)];
        QAccessibleTextInterface* text
            = QAccessible::queryAccessibleInterface(fields[i])->textInterface();
        QCOMPARE(selectionAsAReaderHearsIt(text), value);
        from = fields[i];
    }
}

void TestAccessibility::labelReadsItsCurrentCaption()
{
    Label label;
    label.setCaption(QStringLiteral("Sending data"));
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&label);
    QCOMPARE(ia->role(), QAccessible::StaticText);
    // Current before the next frame shows it.
    label.setCaption(QStringLiteral("Data send."));
    QCOMPARE(ia->text(QAccessible::Name), QStringLiteral("Data send."));
    QCOMPARE(ia->textInterface()->text(0, -1), QStringLiteral("Data send."));
    label.setAccessibleName(QStringLiteral("Serial status"));
    QCOMPARE(ia->text(QAccessible::Name), QStringLiteral("Serial status"));
}

// 2,000 appends in one second, the timer served as an event loop would.
void TestAccessibility::coalescerTellsAFloodInFewNotices()
{
    using namespace std::chrono;
    InsertCoalescer coalescer(milliseconds(250));
    const auto t0 = InsertCoalescer::Clock::time_point {} + hours(1);
    std::vector<qsizetype> notices;
    for (int i = 0; i < 2000; ++i) {
        const auto now = t0 + microseconds(500 * i);
        if (coalescer.pending() && now >= coalescer.due())
            notices.push_back(coalescer.take(now));
        if (coalescer.noteAppend(i * 10, now))
            notices.push_back(coalescer.take(now));
    }
    const auto after = t0 + seconds(2);
    if (coalescer.pending())
        notices.push_back(coalescer.take(after));
    QVERIFY(!coalescer.pending());
    // At once, then one per 250 ms, then the rest once the flood is over.
    QCOMPARE(notices.size(), std::size_t(5));
    QCOMPARE(notices.front(), 0);
    // Each notice starts where the text not yet told began.
    QCOMPARE(notices[1], 10);
    // After a quiet spell the next append is told at once.
    QVERIFY(coalescer.noteAppend(20000, after + seconds(1)));
    QCOMPARE(coalescer.take(after + seconds(1)), 20000);
    // A replaced text has nothing left to tell.
    QVERIFY(!coalescer.noteAppend(20010, after + seconds(1) + milliseconds(1)));
    coalescer.drop();
    QVERIFY(!coalescer.pending());
}

void TestAccessibility::logFloodReachesAListenerInTwoNotices()
{
    Memo memo;
    memo.appendLine(QStringLiteral("Memo3"));
    const Listener listener;
    const quint64 noticedBefore = memoAppendsNoticed();
    // A flood faster than the notices' interval: the event loop does not
    // even turn between the appends. More lines than a block of the store
    // holds, so the older ones are read back from its file.
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i)
        memo.appendLine(QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :%1").arg(i));
    QCOMPARE(memoAppendsNoticed() - noticedBefore, quint64(kFlood));
    QCOMPARE(heardOf(QAccessible::TextInserted, &memo).size(), std::size_t(1));
    QTRY_COMPARE(heardOf(QAccessible::TextInserted, &memo).size(), std::size_t(2));

    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    const auto inserts = heardOf(QAccessible::TextInserted, &memo);
    int start = 0;
    int end = 0;
    // The first append is told as it came, the rest by their newest line;
    // each notice is the log's text at its place.
    QCOMPARE(inserts[0].text, QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :0\n"));
    QCOMPARE(inserts[1].text, QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :4999\n"));
    for (const Heard& insert : inserts)
        QCOMPARE(text->text(insert.start, insert.end), insert.text);
    QCOMPARE(inserts[1].end, text->characterCount());
    // Everything stays readable through the text interface.
    QCOMPARE(memo.lineCount(), kFlood + 1);
    QCOMPARE(text->textAtOffset(0, B::LineBoundary, &start, &end), QStringLiteral("Memo3\n"));

    // Cleared while a notice waits: nothing about the old text follows.
    memo.appendLine(QStringLiteral("late"));
    memo.appendLine(QStringLiteral("later"));
    const std::size_t told = heardOf(QAccessible::TextInserted, &memo).size();
    memo.clear();
    QTest::qWait(int(InsertCoalescer::kDefaultInterval.count()) * 2);
    QCOMPARE(heardOf(QAccessible::TextInserted, &memo).size(), told);
    const auto cleared = heardOf(QAccessible::ValueChanged, &memo);
    QCOMPARE(cleared.size(), std::size_t(1));
    QVERIFY(cleared[0].valueClass);
}

void TestAccessibility::logAppendsDoNoWorkWhileNobodyListens()
{
    Memo serialMonitor;
    Memo datagramLog;
    QVERIFY(!assistiveToolsListen());
    const quint64 noticedBefore = memoAppendsNoticed();
    for (int i = 0; i < 1000; ++i) {
        datagramLog.appendLine(QStringLiteral("line %1").arg(i));
        serialMonitor.appendText(QStringLiteral("00 01 02 "));
    }
    QCOMPARE(memoAppendsNoticed(), noticedBefore);
    // A listener that comes later hears the appends from then on.
    const Listener listener;
    datagramLog.appendLine(QStringLiteral("heard"));
    QCOMPARE(memoAppendsNoticed(), noticedBefore + 1);
    QCOMPARE(heardOf(QAccessible::TextInserted, &datagramLog).size(), std::size_t(1));
}

// A value asked of a log that holds more than the bound: its newest whole
// lines, as the log writes them, never the whole history; a short log, all.
void TestAccessibility::longLogsValueIsItsNewestLines()
{
    Memo memo;
    memo.setText(QStringLiteral("a\r\nb"));
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&memo);
    QCOMPARE(ia->text(QAccessible::Value), QStringLiteral("a\r\nb"));

    memo.clear();
    memo.appendLine(QStringLiteral("Memo3"));
    for (int i = 0; i < 5000; ++i)
        memo.appendLine(QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :%1").arg(i));
    const QString whole = memo.text();
    const QString value = ia->text(QAccessible::Value);
    QVERIFY(value.size() < whole.size() / 2);
    QVERIFY(value.size() > 60 * 1024);
    QVERIFY(whole.endsWith(value));
    QVERIFY2(value.startsWith(QStringLiteral("FromIP:")), qPrintable(value.left(50)));
    QVERIFY(whole.at(whole.size() - value.size() - 1) == u'\n');
    // The text interface still reaches the oldest line.
    QCOMPARE(ia->textInterface()->text(0, 5), QStringLiteral("Memo3"));

    // One line longer than the bound: its end.
    memo.setText(QString(100 * 1024, u'x') + QStringLiteral("end"));
    const QString tail = ia->text(QAccessible::Value);
    QCOMPARE(tail.size(), 64 * 1024);
    QVERIFY(tail.endsWith(QStringLiteral("xend")));
}

namespace {

// A shown window with one log that has the keyboard focus, as the operator
// leaves it after a Tab into it.
struct FocusedLog {
    QWidget window;
    Memo* memo = new Memo(&window);

    FocusedLog()
    {
        window.resize(420, 160);
        memo->setGeometry(10, 10, 400, 140);
        window.show();
        QApplication::setActiveWindow(&window);
        memo->setFocus();
    }
};

QString datagramLine(int i)
{
    return QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:80  :%1").arg(i);
}

std::vector<Heard> announcements()
{
    std::vector<Heard> out;
    for (const Heard& h : heard)
        if (h.type == QAccessible::ObjectShow)
            out.push_back(h);
    return out;
}

} // namespace

// 2,000 lines a second for five seconds into the log with the focus: no
// line is spoken as an insertion (a reader would queue them for minutes),
// a short count now and then instead, none after the lines have stopped.
void TestAccessibility::focusedLogSaysAFloodInFewShortNotices()
{
    FocusedLog log;
    QVERIFY(QTest::qWaitForWindowActive(&log.window));
    QVERIFY(log.memo->hasFocus());
    const Listener listener;
    constexpr int kFloodMs = 5000;
    int line = 0;
    while (heardClock.elapsed() < kFloodMs) {
        for (int i = 0; i < 20; ++i)
            log.memo->appendLine(datagramLine(line++));
        QTest::qWait(10);
    }
    const qint64 floodEnded = heardClock.elapsed();
    QTest::qWait(int(AppendPace::kFloodInterval.count()) + 1000);

    QVERIFY(heardOf(QAccessible::TextInserted, log.memo).empty());
    const std::vector<Heard> notices = announcements();
    QVERIFY(!notices.empty());
    // At most one per flood interval, each a count, and the first soon.
    QVERIFY2(notices.front().atMs < 1000, qPrintable(QString::number(notices.front().atMs)));
    QVERIFY(notices.size() <= std::size_t(kFloodMs / AppendPace::kFloodInterval.count() + 1));
    for (std::size_t i = 0; i < notices.size(); ++i) {
        QVERIFY2(QRegularExpression(QStringLiteral("^(over )?\\d+ new lines$"))
                     .match(notices[i].text)
                     .hasMatch(),
            qPrintable(notices[i].text));
        if (i > 0)
            QVERIFY(
                notices[i].atMs - notices[i - 1].atMs >= AppendPace::kFloodInterval.count() - 50);
    }
    // Nothing is left to say once the flood is over: the last notice came
    // while it lasted, and its words are said within the interval.
    QVERIFY2(notices.back().atMs <= floodEnded + Announcer::kSettle.count() + 200,
        qPrintable(QStringLiteral("%1 after %2").arg(notices.back().atMs).arg(floodEnded)));

    // A line after the flood is read as it is again.
    heard.clear();
    log.memo->appendLine(QStringLiteral("after"));
    QTRY_COMPARE(heardOf(QAccessible::TextInserted, log.memo).size(), std::size_t(1));
    QCOMPARE(heardOf(QAccessible::TextInserted, log.memo)[0].text, QStringLiteral("after\n"));
}

// A datagram a second (here a little faster) and a serial line that comes
// in pieces: each line is told whole, as it is, soon after it came.
void TestAccessibility::focusedLogReadsEachLineAtTheBoardsPace()
{
    FocusedLog log;
    QVERIFY(QTest::qWaitForWindowActive(&log.window));
    log.memo->appendLine(QStringLiteral("Memo3"));
    const Listener listener;
    for (int i = 0; i < 3; ++i) {
        log.memo->appendLine(datagramLine(i));
        QTest::qWait(600);
    }
    std::vector<Heard> inserts = heardOf(QAccessible::TextInserted, log.memo);
    QCOMPARE(inserts.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(inserts[std::size_t(i)].text, datagramLine(i) + QLatin1Char('\n'));
        QVERIFY(inserts[std::size_t(i)].atMs < 600 * i + 450);
    }
    // The board's answer on the serial line: three blocks within 30 ms.
    heard.clear();
    for (const char* piece : { "56 V 0x56 45 E 0x45 ", "52 R 0x52 53 S 0x53 ", "49 I 0x49 \r\n" }) {
        log.memo->appendText(QString::fromLatin1(piece));
        QTest::qWait(10);
    }
    QTRY_COMPARE(heardOf(QAccessible::TextInserted, log.memo).size(), std::size_t(1));
    inserts = heardOf(QAccessible::TextInserted, log.memo);
    QCOMPARE(
        inserts[0].text, QStringLiteral("56 V 0x56 45 E 0x45 52 R 0x52 53 S 0x53 49 I 0x49 \n"));
    QVERIFY(announcements().empty());
}

void TestAccessibility::floodCountsAreShortToSay_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("said");
    QTest::newRow("one") << 1 << "1 new line";
    QTest::newRow("four") << 4 << "4 new lines";
    QTest::newRow("999") << 999 << "999 new lines";
    QTest::newRow("1000") << 1000 << "1000 new lines";
    QTest::newRow("3917") << 3917 << "over 3900 new lines";
    QTest::newRow("5000") << 5000 << "5000 new lines";
    QTest::newRow("123456") << 123456 << "over 120000 new lines";
}

void TestAccessibility::floodCountsAreShortToSay()
{
    QFETCH(int, lines);
    QFETCH(QString, said);
    QCOMPARE(AppendPace::countText(lines), said);
}

// Lines scrolled out of a log lie beyond its window's edge, in their order;
// the rows on screen are where they are drawn.
void TestAccessibility::hiddenRowsLieOutsideTheWindow()
{
    FocusedLog log;
    QVERIFY(QTest::qWaitForWindowExposed(&log.window));
    for (int i = 0; i < 200; ++i)
        log.memo->appendLine(QStringLiteral("line %1").arg(i));
    QAccessibleTextInterface* text
        = QAccessible::queryAccessibleInterface(log.memo)->textInterface();
    const QRect window = log.window.frameGeometry();
    const QRect view(log.memo->viewport()->mapToGlobal(QPoint(0, 0)), log.memo->viewport()->size());
    const auto placesOf = [&] {
        std::vector<QRect> places;
        int offset = 0;
        for (int i = 0; i < 200; ++i) {
            places.push_back(text->characterRect(offset));
            offset += int(QStringLiteral("line %1\n").arg(i).size());
        }
        return places;
    };
    for (const bool atEnd : { true, false }) {
        QScrollBar* bar = log.memo->verticalScrollBar();
        if (atEnd)
            QTRY_VERIFY(bar->maximum() > 150 && bar->value() == bar->maximum());
        else
            log.memo->verticalScrollBar()->setValue(0);
        const std::vector<QRect> places = placesOf();
        int shown = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const QRect& place = places[i];
            QVERIFY(place.isValid());
            if (i > 0)
                QVERIFY2(place.top() > places[i - 1].top(), qPrintable(QString::number(i)));
            if (view.intersects(place)) {
                ++shown;
                QVERIFY(view.contains(place.topLeft()));
            } else {
                QVERIFY2(!window.intersects(place),
                    qPrintable(QStringLiteral("line %1 at y %2").arg(i).arg(place.top())));
            }
        }
        QVERIFY2(shown >= log.memo->height() / QFontMetrics(log.memo->font()).height() - 2,
            qPrintable(QString::number(shown)));
        QVERIFY(shown < 20);
        // A reader asking what lies at a point on screen finds the line drawn there.
        const int middle = shown / 2;
        const int lineShown = atEnd ? 200 - shown + middle : middle;
        const QRect place = places[std::size_t(lineShown)];
        int s = 0;
        int e = 0;
        QCOMPARE(text->textAtOffset(text->offsetAtPoint(place.center()), B::LineBoundary, &s, &e),
            QStringLiteral("line %1\n").arg(lineShown));
    }
}

// A line that wraps into rows is read a row at a time, as the caret moves
// over it with Down; the units before and after are the rows around it.
void TestAccessibility::linesAreTheRowsTheCaretMovesBy()
{
    FocusedLog log;
    QVERIFY(QTest::qWaitForWindowExposed(&log.window));
    const QString words = QStringLiteral("0123456789 ").repeated(20).trimmed();
    log.memo->setText(QStringLiteral("first\r\n") + words + QStringLiteral("\r\nlast"));
    QTRY_VERIFY(log.memo->columns() < 100);
    const int columns = log.memo->columns();
    QAccessibleTextInterface* text
        = QAccessible::queryAccessibleInterface(log.memo)->textInterface();
    QTest::keyClick(log.memo, Qt::Key_Home, Qt::ControlModifier);
    QStringList rows;
    int s = 0;
    int e = 0;
    int lastStart = -1;
    for (int i = 0; i < 30; ++i) {
        const int caret = text->cursorPosition();
        const QString row = text->textAtOffset(caret, B::LineBoundary, &s, &e);
        QVERIFY(s <= caret && caret <= e);
        QCOMPARE(text->text(s, e), row);
        if (s == lastStart)
            break;
        lastStart = s;
        rows << row;
        QTest::keyClick(log.memo, Qt::Key_Down);
    }
    // Every row of the long line is heard once, none longer than a row.
    QCOMPARE(rows.front(), QStringLiteral("first\n"));
    QCOMPARE(rows.back(), QStringLiteral("last"));
    QVERIFY(rows.size() > 3);
    QCOMPARE(rows.mid(1, rows.size() - 2).join(QString()), words + QLatin1Char('\n'));
    for (const QString& row : rows)
        QVERIFY2(row.size() <= columns + 1, qPrintable(row));
    // The row before the second row is the first; the one after it the third.
    const int second = int(QStringLiteral("first\n").size() + rows[1].size());
    QCOMPARE(text->textBeforeOffset(second, B::LineBoundary, &s, &e), rows[1]);
    QCOMPARE(text->textAfterOffset(second, B::LineBoundary, &s, &e), rows[3]);
    // A paragraph is still the whole line.
    QCOMPARE(text->textAtOffset(second, B::ParagraphBoundary, &s, &e), words + QLatin1Char('\n'));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
