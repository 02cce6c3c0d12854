// The component set on its own: labels that size to their captions, memos
// as logs, entry fields with a typed-length limit, up-downs and radio groups.
#include <QtTest>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "edit.h"
#include "frame_pacer.h"
#include "caption_shapes.h"
#include "label.h"
#include "memo.h"
#include "radio_group.h"
#include "updown.h"

using namespace zuvezuz;

Q_DECLARE_METATYPE(zuvezuz::UDBtnType)

class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. Each slot ending in _data fills the table for the test of
    // the same name, which then runs once per row.
    void initTestCase();

    void labelCaptionIsCurrentAtOnceAndShownOnTheNextTurn();
    void labelSizesItsWidthToTheCaption();
    void labelsAndMemosCatchUpInOneFrame();
    void labelLooksAndSizesLikeAPlainLabel_data();
    void labelLooksAndSizesLikeAPlainLabel();

    void memoEdits_data();
    void memoEdits();
    void memoKeepsWhatTheOperatorTyped();
    void memoTabMovesFocusAndEnterBreaksTheLine();

    void editRefusesTypingPastItsLimitBeforeAnyChange();
    void editTakesAnyTextFromTheProgram();
    void editChangeFromInsideItsOwnHandler();

    void upDownClicks_data();
    void upDownClicks();
    void upDownSetPositionRaisesNothingAndStaysInRange();
    void upDownHeldArrowRepeatsTheStep();
    void upDownIsASpinButtonForAssistiveTools();

    void radioGroupChoice();
};

// The signal spies keep the arguments of OnClick as variants, and upDownClicks reads the direction
// back from them as this type.
void TestWidgets::initTestCase() { qRegisterMetaType<zuvezuz::UDBtnType>(); }

// A label has two states: caption() is the last one set, text() is what is shown. The test pins
// when the second catches up with the first.
void TestWidgets::labelCaptionIsCurrentAtOnceAndShownOnTheNextTurn()
{
    Label label;
    label.setCaption(QStringLiteral("0X"));
    QCOMPARE(label.caption(), QStringLiteral("0X"));
    // A thousand captions within one turn: no event loop runs in between, and the last one, 999,
    // is the one that must end up shown.
    for (int i = 0; i < 1000; ++i)
        label.setCaption(QString::number(i));
    QCOMPARE(label.caption(), QStringLiteral("999"));
    // The waiting form of the comparison runs the event loop, which a plain QCOMPARE would not.
    QTRY_COMPARE(label.text(), QStringLiteral("999"));

    // repaintNow shows the caption without the event loop.
    label.setCaption(QStringLiteral("Sending data"));
    label.repaintNow();
    QCOMPARE(label.text(), QStringLiteral("Sending data"));
}

void TestWidgets::labelSizesItsWidthToTheCaption()
{
    QWidget parent;
    parent.resize(300, 100);
    auto* label = new Label(&parent);
    // The width of 15 is only a start, since the label sets its own from the caption. The position
    // and the height of 16 must survive that.
    label->setGeometry(80, 40, 15, 16);
    label->setCaption(QStringLiteral("0X"));
    label->repaintNow();
    // Kept to compare with later: the same caption must bring back the same width after a wider
    // one.
    const int narrow = label->width();

    label->setCaption(QStringLiteral("255 and more"));
    QTRY_COMPARE(label->text(), QStringLiteral("255 and more"));
    QVERIFY(label->width() > narrow);
    // Wide enough for the whole caption, and no wider than it needs.
    const int advance = label->fontMetrics().horizontalAdvance(label->text());
    // The two spare pixels leave room for rounding, while a label that merely kept a generous
    // width would fail.
    QVERIFY(label->width() >= advance && label->width() <= advance + 2);
    // The label grows to the right only, so its left edge and its row stay where the designer put
    // them.
    QCOMPARE(label->pos(), QPoint(80, 40));
    QCOMPARE(label->height(), 16);

    label->setCaption(QStringLiteral("0X"));
    QTRY_COMPARE(label->width(), narrow);
}

void TestWidgets::labelsAndMemosCatchUpInOneFrame()
{
    QWidget window;
    auto* first = new Label(&window);
    auto* gone = new Label(&window);
    auto* second = new Label(&window);
    auto* memo = new Memo(&window);
    window.show();
    // Lets the work left from creating and showing the widgets finish, so that the line count read
    // next is a settled start.
    QCoreApplication::processEvents();
    const qsizetype shownBefore = memo->shownLineCount();

    // Three labels and a memo now wait for the same frame. One label is then deleted and one is
    // shown early, which leaves the first label and the memo for the frame itself.
    first->setCaption(QStringLiteral("one"));
    gone->setCaption(QStringLiteral("never shown"));
    second->setCaption(QStringLiteral("two"));
    memo->appendLine(QStringLiteral("a line"));
    // A view that goes before its frame leaves the others theirs.
    delete gone;
    // One shown at once is not shown a second time by the frame.
    second->repaintNow();
    QCOMPARE(second->text(), QStringLiteral("two"));

    // The pacer is a single shared instance, so its count is compared with a value taken here and
    // not with a fixed number.
    const std::uint64_t frame = FramePacer::instance().framesShown();
    QTRY_VERIFY(FramePacer::instance().framesShown() > frame);
    // The wait ends as soon as the count has moved, and this then requires exactly one frame. A
    // frame for each view would give a larger count.
    QCOMPARE(FramePacer::instance().framesShown(), frame + 1);
    QCOMPARE(first->text(), QStringLiteral("one"));
    QVERIFY(memo->shownLineCount() > shownBefore);
}

// The rows vary what can change the look or the size of a label: spaces, line breaks, kerning, the
// font, the enabled state, a frame and the direction of the layout.
void TestWidgets::labelLooksAndSizesLikeAPlainLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("framed");

    QTest::newRow("number") << "255" << "FreeSans" << 8 << true << false;
    QTest::newRow("volts with comma") << "4,88 V" << "FreeSans" << 8 << true << false;
    QTest::newRow("empty") << "" << "FreeSans" << 8 << true << false;
    QTest::newRow("spaces at both ends") << "  Data send.  " << "FreeSans" << 8 << true << false;
    QTest::newRow("disabled") << "EEPROM LOADED!" << "FreeSans" << 8 << false << false;
    QTest::newRow("other face and size") << "0xFF 1111" << "Liberation Serif" << 13 << true << false;
    QTest::newRow("framed") << "17,5" << "FreeSans" << 8 << true << true;
    // The name of this row is also a switch: the test compares the tag with it to set the
    // direction, so a renamed row would silently run left to right.
    QTest::newRow("right to left") << "-12" << "FreeSans" << 8 << true << false;
    QTest::newRow("two lines") << "Data\nsend." << "FreeSans" << 8 << true << false;
    QTest::newRow("kerned and accented") << QStringLiteral("AV Wa Été") << "FreeSans" << 10 << true << false;
}

// The label paints and measures its text its own way (shaped once); it must
// come out as QLabel would show it, to the pixel.
void TestWidgets::labelLooksAndSizesLikeAPlainLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(bool, enabled);
    QFETCH(bool, framed);

    QWidget window;
    auto* ours = new Label(&window);
    auto* plain = new QLabel(&window);
    // These three settings bring a QLabel to the look that the label is held to. Plain text keeps
    // a caption from being read as markup.
    plain->setTextFormat(Qt::PlainText);
    plain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plain->setAutoFillBackground(true);
    // Both get the same settings in the same order, so a difference in the pictures can come only
    // from how they measure and paint.
    for (QLabel* label : { static_cast<QLabel*>(ours), plain }) {
        label->setFont(QFont(family, pointSize));
        label->setEnabled(enabled);
        if (framed)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        if (QTest::currentDataTag() == QByteArray("right to left"))
            label->setLayoutDirection(Qt::RightToLeft);
    }
    // Starting from a wider caption makes the label shrink, so a width or a size hint kept from
    // the earlier text would show.
    ours->setCaption(QStringLiteral("a wider caption to shrink from"));
    ours->repaintNow();
    ours->setCaption(text);
    ours->repaintNow();
    plain->setText(QStringLiteral("a wider caption to shrink from"));
    plain->setText(text);

    QCOMPARE(ours->text(), plain->text());
    // Plain captions come from the shared shapes; the others from QLabel.
    const bool ownWay = !text.isEmpty() && !framed && ours->layoutDirection() == Qt::LeftToRight;
    // The empty, framed and right-to-left rows must not be found in the shapes; the disabled and
    // two-line rows must be. The lookup goes by text and font, so a new framed or right-to-left
    // row needs a text that no plain row uses in the same font.
    QCOMPARE(CaptionShapes::shared()->holds(text, ours->font()), ownWay);
    QCOMPARE(ours->sizeHint(), plain->sizeHint());
    QCOMPARE(ours->minimumSizeHint(), plain->minimumSizeHint());
    // The plain label does not resize itself here, so its hint stands for the width it ought to
    // have.
    QCOMPARE(ours->width(), plain->sizeHint().width());
    // Same box for both, a little larger than the text, so any shift shows.
    const QSize box = plain->sizeHint() + QSize(6, 4);
    // This replaces the width the label chose for itself. Different rows of the window keep the
    // two apart.
    ours->setGeometry(QRect(QPoint(0, 0), box));
    plain->setGeometry(QRect(QPoint(0, 40), box));
    window.resize(box.width() + 10, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ours->grab().toImage(), plain->grab().toImage());
    // On a screen of twice the density too.
    const auto rendered = [](QLabel* label) {
        // Twice the size at a ratio of 2 keeps the logical size: a label of 30x18 gives an image
        // of 60x36 pixels.
        QImage image(label->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        label->render(&image);
        return image;
    };
    QCOMPARE(rendered(ours), rendered(plain));

    // A font set later reshapes the text.
    for (QLabel* label : { static_cast<QLabel*>(ours), plain })
        label->setFont(QFont(family, pointSize * 2));
    // Neither the size nor the picture may come from shapes made for the smaller font. The caption
    // is not set again, so the font change alone must bring this about.
    QCOMPARE(ours->sizeHint(), plain->sizeHint());
    QCOMPARE(ours->grab().toImage(), plain->grab().toImage());
}

// Each step: "L:text" appendLine, "T:text" appendText, "S:text" setText,
// "C" clear, "I:a|b" setLines. Texts use \r\n for CR LF.
void TestWidgets::memoEdits_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineCount");

    // Wraps the C strings, so that each row below reads as steps, resulting text and line count.
    auto row = [](const char* name, QStringList steps, const char* text, int count) {
        QTest::newRow(name) << steps << QString::fromLatin1(text) << count;
    };
    // The count leaves out an empty last line: "a\r\n" is 1 line, "x\r\ny" is 2, and two bare
    // breaks are 2.
    row("empty", {}, "", 0);
    row("line into empty memo leaves a break", { "L:a" }, "a\r\n", 1);
    row("lines fill the empty last line", { "L:a", "L:b" }, "a\r\nb\r\n", 2);
    // What the memo ends with decides where the break goes. After unbroken text the new line is
    // put behind a break and gets none of its own; in an empty memo, or after a break, it is
    // followed by one.
    row("line after unbroken text", { "S:x", "L:y" }, "x\r\ny", 2);
    row("line after line after unbroken text", { "S:x", "L:y", "L:z" }, "x\r\ny\r\nz", 3);
    // setLines leaves a break at the end, so the piece that follows starts on its own line.
    row("stored lines then dump", { "I:Memo1", "T:A 0x41 " }, "Memo1\r\nA 0x41 ", 2);
    row("pieces join one line", { "T:A 0x41 ", "T:B 0x42 " }, "A 0x41 B 0x42 ", 1);
    row("CR LF in a piece starts a line", { "T:ab", "T:\r\n01 ", "T:cd" }, "ab\r\n01 cd", 2);
    row("piece ending with CR LF", { "T:ab\r\n" }, "ab\r\n", 1);
    // Each kind of break comes back as CR LF, whichever way it was given.
    row("lone LF and CR break lines too", { "T:a\nb\rc" }, "a\r\nb\r\nc", 3);
    row("line holding CR LF", { "L:a\r\nb" }, "a\r\nb\r\n", 2);
    row("empty line", { "L:", "L:" }, "\r\n\r\n", 2);
    row("clear empties everything", { "L:a", "T:b", "C" }, "", 0);
    row("append after clear", { "L:a", "C", "L:b" }, "b\r\n", 1);
    row("set text replaces", { "L:a", "S:p\r\nq" }, "p\r\nq", 2);
    row("set lines", { "I:a|b" }, "a\r\nb\r\n", 2);
}

void TestWidgets::memoEdits()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(int, lineCount);

    Memo memo;
    // Every row starts from a memo that has held text, so clear() is tested even by the row
    // without steps.
    memo.setLines({ QStringLiteral("old") });
    memo.clear();
    for (const QString& step : steps) {
        // Drops the letter and the colon. For "C" nothing is left, which is fine because clear()
        // takes no text.
        const QString arg = step.mid(2);
        switch (step.at(0).toLatin1()) {
        case 'L':
            memo.appendLine(arg);
            break;
        case 'T':
            memo.appendText(arg);
            break;
        case 'S':
            memo.setText(arg);
            break;
        case 'C':
            memo.clear();
            break;
        case 'I':
            memo.setLines(arg.split(QLatin1Char('|')));
            break;
        }
    }
    // Before the appends reach the document and after: the same text.
    QCOMPARE(memo.text(), text);
    QCOMPARE(memo.lineCount(), lineCount);
    // Lets the waiting appends go into the document. The same checks are then repeated, so text
    // and count may not depend on whether that has happened yet.
    QCoreApplication::processEvents();
    QCOMPARE(memo.text(), text);
    QCOMPARE(memo.lineCount(), lineCount);
    QCOMPARE(memo.lines().size(), lineCount);
}

void TestWidgets::memoKeepsWhatTheOperatorTyped()
{
    Memo memo;
    memo.show();
    memo.setFocus();
    QTest::keyClicks(&memo, QStringLiteral("typed"));
    memo.appendLine(QStringLiteral("Sending Data"));
    memo.appendLine(QStringLiteral("Data sent."));
    // The typed text ends without a break, so each append puts one before its line, and three
    // lines result with no empty one at the end.
    QCOMPARE(memo.lines(), QStringList({ "typed", "Sending Data", "Data sent." }));
    // Shown with the focus, the memo is asked about its input state while
    // the appends go in: they must still go in once.
    QCoreApplication::processEvents();
    QCOMPARE(memo.lines(), QStringList({ "typed", "Sending Data", "Data sent." }));
    // One more typed character must join an existing line. Only the count is checked, not which
    // line it joins.
    QTest::keyClicks(&memo, QStringLiteral("!"));
    QCOMPARE(memo.lineCount(), 3);
}

void TestWidgets::memoTabMovesFocusAndEnterBreaksTheLine()
{
    QWidget window;
    auto* memo = new Memo(&window);
    auto* next = new Edit(&window);
    // A layout created with the window as its parent installs itself there, which is why no
    // pointer is kept.
    new QVBoxLayout(&window);
    window.layout()->addWidget(memo);
    window.layout()->addWidget(next);
    window.show();
    // Keyboard focus goes to a widget of the active window, so the window is made active before
    // the focus is set and waited for.
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("cd"));
    // Return is stored as a line but read back as CR LF, like the breaks in appended text.
    QCOMPARE(memo->text(), QStringLiteral("ab\r\ncd"));
    QTest::keyClick(memo, Qt::Key_Tab);
    QTRY_VERIFY(next->hasFocus());
    // The text is unchanged, so the Tab moved the focus and left no tab character behind.
    QCOMPARE(memo->text(), QStringLiteral("ab\r\ncd"));
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Word wrap: a line wider than the memo takes more than one row.
    QVERIFY(Memo::rowsOf(QString(memo->columns() + 1, u'x'), memo->columns()) > 1);
}

void TestWidgets::editRefusesTypingPastItsLimitBeforeAnyChange()
{
    Edit edit;
    edit.setMaxTypedLength(3);
    QSignalSpy changes(&edit, &Edit::OnChange);
    edit.show();
    edit.setFocus();
    // Four keys against a limit of 3: the changes are "2", "25" and "256", and the last key raises
    // none. Had the text been changed and then cut back, more than three events would show.
    QTest::keyClicks(&edit, QStringLiteral("2560"));
    QCOMPARE(edit.text(), QStringLiteral("256"));
    QCOMPARE(changes.size(), 3);
    // The first argument of the signal is the field itself, passed as a QObject.
    QCOMPARE(changes.at(0).at(0).value<QObject*>(), &edit);

    // A field at its limit must still let characters be removed, and that counts as a change.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("25"));
    QCOMPARE(changes.size(), 4);
}

void TestWidgets::editTakesAnyTextFromTheProgram()
{
    Edit edit;
    edit.setMaxTypedLength(3);
    QSignalSpy changes(&edit, &Edit::OnChange);
    // The limit holds for typing only: six characters set by the program stay whole and raise a
    // single event.
    edit.setText(QStringLiteral("123456"));
    QCOMPARE(edit.text(), QStringLiteral("123456"));
    QCOMPARE(changes.size(), 1);
    edit.setText(QStringLiteral("123456"));
    QCOMPARE(changes.size(), 1); // the same text is no change
}

void TestWidgets::editChangeFromInsideItsOwnHandler()
{
    Edit edit;
    QStringList seen;
    // The handler sets the text again and so is entered a second time before the first call
    // returns. The test for "0" ends the chain.
    connect(&edit, &Edit::OnChange, &edit, [&] {
        seen << edit.text();
        if (edit.text() != QLatin1String("0"))
            edit.setText(QStringLiteral("0"));
    });
    edit.setText(QStringLiteral("999"));
    // The order shows the nesting: the outer call notes "999", then its setText makes the inner
    // call note "0".
    QCOMPARE(seen, QStringList({ "999", "0" }));
    QCOMPARE(edit.text(), QStringLiteral("0"));
}

void TestWidgets::upDownClicks_data()
{
    // A maximum of -1 means that setMax is not called, which leaves the default of 100.
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("arrows"); // u = up arrow, d = down arrow
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("events");

    QTest::newRow("up from 0") << 255 << 0 << "u" << 1 << 1;
    QTest::newRow("down at 0 does nothing") << 255 << 0 << "d" << 0 << 0;
    QTest::newRow("up and down") << 255 << 0 << "uud" << 1 << 3;
    QTest::newRow("up at 255 does nothing") << 255 << 255 << "u" << 255 << 0;
    // From 99 the first click reaches 100 and raises the one event; the other two change nothing
    // and raise nothing.
    QTest::newRow("default max stops at 100") << -1 << 99 << "uuu" << 100 << 1;
}

void TestWidgets::upDownClicks()
{
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(QString, arrows);
    QFETCH(int, end);
    QFETCH(int, events);

    UpDown upDown;
    upDown.resize(16, 24);
    if (max >= 0)
        upDown.setMax(qint16(max));
    QCOMPARE(upDown.max(), max >= 0 ? max : 100);
    upDown.setPosition(qint16(start));
    upDown.show();
    QSignalSpy clicks(&upDown, &UpDown::OnClick);
    QList<int> positionsSeen;
    // The spy keeps only the arguments, so this second connection notes the position at the moment
    // of each event.
    connect(&upDown, &UpDown::OnClick, this, [&] { positionsSeen << upDown.position(); });
    // A small model runs beside the widget: it makes the same steps and ignores those that would
    // leave the range from 0 to the maximum.
    int expected = start;
    QList<int> expectedSeen;
    for (QChar arrow : arrows) {
        const bool up = arrow == QLatin1Char('u');
        QTest::mouseClick(up ? upDown.upArrow() : upDown.downArrow(), Qt::LeftButton);
        const int next = expected + (up ? 1 : -1);
        // The last event is looked at only after a step that should have raised one. For a click
        // at a limit the list may be empty, and last() must not be called on it.
        if (next >= 0 && next <= upDown.max()) {
            expected = next;
            expectedSeen << next;
            QCOMPARE(
                clicks.last().at(1).value<UDBtnType>(), up ? UDBtnType::btNext : UDBtnType::btPrev);
            QCOMPARE(clicks.last().at(0).value<QObject*>(), &upDown);
        }
    }
    QCOMPARE(upDown.position(), end);
    // The total catches an event raised by a click that should have done nothing, which the loop
    // does not look for.
    QCOMPARE(clicks.size(), events);
    // Each event comes with the new position already in place.
    QCOMPARE(positionsSeen, expectedSeen);
}

void TestWidgets::upDownSetPositionRaisesNothingAndStaysInRange()
{
    UpDown upDown;
    upDown.setMax(255);
    QSignalSpy clicks(&upDown, &UpDown::OnClick);
    upDown.setPosition(200);
    QCOMPARE(upDown.position(), 200);
    // Values outside the range are brought to the nearest limit: 300 becomes 255 and -5 becomes 0.
    upDown.setPosition(300);
    QCOMPARE(upDown.position(), 255);
    upDown.setPosition(-5);
    QCOMPARE(upDown.position(), 0);
    // The spy was there before the first setPosition, so none of the three calls raised an event,
    // not even those that moved the position.
    QCOMPARE(clicks.size(), 0);
}

void TestWidgets::upDownHeldArrowRepeatsTheStep()
{
    UpDown upDown;
    upDown.resize(16, 24);
    upDown.setMax(255);
    upDown.show();
    QSignalSpy clicks(&upDown, &UpDown::OnClick);
    QTest::mousePress(upDown.upArrow(), Qt::LeftButton);
    // The button stays down while the event loop runs, so a single press has to produce at least
    // three steps.
    QTRY_VERIFY(clicks.size() >= 3);
    QTest::mouseRelease(upDown.upArrow(), Qt::LeftButton);
    // Starting from 0 with steps of 1, the position equals the number of events only if each event
    // moved it exactly once.
    QCOMPARE(upDown.position(), clicks.size());
}

void TestWidgets::upDownIsASpinButtonForAssistiveTools()
{
    UpDown upDown;
    upDown.resize(16, 24);
    upDown.setMax(255);
    upDown.setAccessibleName(QStringLiteral("Output byte 1"));
    upDown.show();
    // Asks for the interface through the same entry that Qt offers to assistive tools, rather than
    // reading the widget directly.
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&upDown);
    QVERIFY(ia);
    QCOMPARE(ia->role(), QAccessible::SpinBox);
    QCOMPARE(ia->text(QAccessible::Name), QStringLiteral("Output byte 1"));
    QAccessibleValueInterface* value = ia->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->maximumValue().toInt(), 255);
    // The interface was obtained before this click, so it must report the live value and not a
    // copy from then.
    QTest::mouseClick(upDown.upArrow(), Qt::LeftButton);
    QCOMPARE(value->currentValue().toInt(), 1);
    QCOMPARE(ia->text(QAccessible::Value), QStringLiteral("1"));

    // Its arrows are buttons an assistive tool can press, like a click.
    QSignalSpy clicks(&upDown, &UpDown::OnClick);
    QAccessibleInterface* up = QAccessible::queryAccessibleInterface(upDown.upArrow());
    QCOMPARE(up->text(QAccessible::Name), QStringLiteral("Up"));
    // The press may take effect after doAction has returned, so its event is waited for. The spy
    // was made after the earlier mouse click and sees only this one, while the position goes from
    // 1 to 2.
    up->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicks.size(), 1);
    QCOMPARE(upDown.position(), 2);
}

void TestWidgets::radioGroupChoice()
{
    RadioGroup group;
    group.setItems({ "COM1", "COM2", "COM3", "COM4" });
    QCOMPARE(group.items(), QStringList({ "COM1", "COM2", "COM3", "COM4" }));
    // Filling in the items chooses none of them; -1 stands for no choice.
    QCOMPARE(group.itemIndex(), -1);
    group.setItemIndex(0);
    QCOMPARE(group.itemIndex(), 0);
    QVERIFY(group.button(0)->isChecked());
    // Only the chosen button can be reached with Tab; the other one takes the focus by a click
    // alone. The group thus behaves as one tab stop.
    QCOMPARE(group.button(0)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(group.button(1)->focusPolicy(), Qt::ClickFocus);

    group.show();
    QTest::mouseClick(group.button(2), Qt::LeftButton);
    QCOMPARE(group.itemIndex(), 2);
    // A choice made with the mouse has to move the tab stop just as setItemIndex does.
    QCOMPARE(group.button(2)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(group.button(0)->focusPolicy(), Qt::ClickFocus);

    // Takes the choice back, which the operator cannot do by clicking a radio button.
    group.setItemIndex(-1);
    QCOMPARE(group.itemIndex(), -1);
    // Four items have the indexes 0 to 3, so 4 is the first one past the end and gives a null
    // pointer.
    QVERIFY(group.button(4) == nullptr);

    // The button is the real widget, so a caller can set properties on it that the group itself
    // does not offer.
    group.button(1)->setToolTip(QStringLiteral("/dev/ttyS1"));
    QCOMPARE(group.button(1)->toolTip(), QStringLiteral("/dev/ttyS1"));
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
