// The operator's inputs on the real window: the numeric fields' checks for
// typed, pasted and program-set texts, the up-down echoes (with the volts in
// the locale's notation) of clicks, keys and the wheel, and Clear of the UDP
// logs.
#include <QtTest>

#include <QAccessible>
#include <QClipboard>
#include <QLocale>
#include <QToolButton>

#include "Unit1.h"
#include "edit.h"
#include "label.h"
#include "memo.h"
#include "scripted_dialogs.h"

using namespace zuvezuz;

namespace {

// The tests compare these texts whole with what the boxes showed, so a change of wording in the
// window has to be made here too.
const QString notANumber = QStringLiteral("You must specify a value!");
const QString above255 = QStringLiteral("Values not greater then 255!");
const QString above8000 = QStringLiteral("Values not greater then 8000!");

// Object names, looked up with findChild. Edit1 and edit_PortNumber are held to 8000 and the
// others to 255; a field added here is picked up by the limit test and by fieldTexts().
const char* const numericFields[] = { "Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "edit_IP_0",
    "edit_IP_1", "edit_IP_2", "edit_IP_3", "edit_PortNumber", "edit_MAC_0", "edit_MAC_1",
    "edit_MAC_2", "edit_MAC_3", "edit_MAC_4", "edit_MAC_5" };

// How a text reaches a field: pasted by the operator into the emptied field,
// or set whole by the program (which no length limit stops).
enum class Arrival { Paste, Set };

// An empty message means that no box is expected, so it becomes an empty list, not a list holding
// one empty string; the result then compares directly with messages().
QStringList listOf(const QString& message)
{
    return message.isEmpty() ? QStringList() : QStringList { message };
}

} // namespace

// Lets QTest::addColumn and QFETCH carry an Arrival through QVariant. It has to stand outside any
// namespace and after the enum is defined.
Q_DECLARE_METATYPE(Arrival)

class TestOperatorInputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row as well as every plain test, so no
    // row sees the texts, positions or messages another one left.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void textArrivingWhole_data();
    void textArrivingWhole();
    void everyFieldChecksItselfAgainstItsLimit_data();
    void everyFieldChecksItselfAgainstItsLimit();
    void typedKeys_data();
    void typedKeys();
    void fullFieldRefusesAKeyBeforeAnyChange();
    void pasteIsCutToTheFieldLength_data();
    void pasteIsCutToTheFieldLength();

    void upDownEchoes_data();
    void upDownEchoes();
    void clickAtALimitWritesNothing();
    void keysAndWheelOnEveryUpDown_data();
    void keysAndWheelOnEveryUpDown();
    void pwmVolts_data();
    void pwmVolts();
    void pwmVoltsWithADecimalComma_data();
    void pwmVoltsWithADecimalComma();

    void clearEmptiesBothUdpLogsOnly();

private:
    // The form is built on a reference to the dialogs, so they are declared first: members are
    // destroyed in reverse order, and the form goes before what it refers to.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    // The field under test and its texts seen while a message box was open.
    Edit* watched = nullptr;
    QStringList textsWhileOpen;

    Edit* field(const QString& name) const { return form->findChild<Edit*>(name); }
    void watch(Edit* edit);
    void paste(Edit* edit, const QString& text);
    void type(Edit* edit, const QString& keys);
    void click(UpDown* upDown, const QString& arrows);
    void showPwm(int position, const QString& volts);
    [[nodiscard]] QMap<QString, QString> fieldTexts() const;
};

void TestOperatorInputs::init()
{
    dialogs = std::make_unique<ScriptedDialogs>();
    // Records the field's text at the moment a box is up, before the field is put back to "0".
    // Nothing is recorded until watch() has named a field.
    dialogs->whileOpen = [this](const ScriptedDialogs::Box&) {
        if (watched)
            textsWhileOpen << watched->text();
    };
    form = std::make_unique<TForm1>(*dialogs);
    form->show();
    form->activateWindow();
    // Focus and Tab only work as they do for the operator once the window is active, so a test
    // does not start before that.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestOperatorInputs::cleanup()
{
    // Points into the form, so it is cleared before the form goes; the whileOpen hook would
    // otherwise read a destroyed field if a box opened later.
    watched = nullptr;
    textsWhileOpen.clear();
    // The form is destroyed while the dialogs it refers to still exist.
    form.reset();
    dialogs.reset();
}

// Makes a field the one whose text is recorded while a box is open, and gives it the focus. Call
// it before the first change that may be refused.
void TestOperatorInputs::watch(Edit* edit)
{
    QVERIFY(edit);
    watched = edit;
    edit->setFocus();
}

// Goes through the clipboard and Ctrl+V instead of setText(), so the field's own length limit and
// paste handling take part.
void TestOperatorInputs::paste(Edit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Keys as text; '<' stands for Backspace and '^' for Home.
void TestOperatorInputs::type(Edit* edit, const QString& keys)
{
    // Each key is a separate click, so the field checks itself after every character. Only Latin-1
    // characters can be sent this way, and '<' and '^' cannot be typed as themselves.
    for (const QChar key : keys) {
        if (key == QLatin1Char('<'))
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (key == QLatin1Char('^'))
            QTest::keyClick(edit, Qt::Key_Home);
        else
            QTest::keyClick(edit, key.toLatin1());
    }
}

// Arrows as text: 'u' clicks the up arrow, 'd' the down arrow.
void TestOperatorInputs::click(UpDown* upDown, const QString& arrows)
{
    // One full press and release for each letter, so "uuud" from 0 passes through 1, 2 and 3 and
    // ends at 2.
    for (const QChar arrow : arrows)
        QTest::mouseClick(
            arrow == QLatin1Char('u') ? upDown->upArrow() : upDown->downArrow(), Qt::LeftButton);
}

// A snapshot keyed by field name. Comparing two of them shows at once whether a change in one
// field reached another.
QMap<QString, QString> TestOperatorInputs::fieldTexts() const
{
    QMap<QString, QString> texts;
    for (const char* name : numericFields)
        texts[QLatin1String(name)] = field(QLatin1String(name))->text();
    return texts;
}

void TestOperatorInputs::textArrivingWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("after");

    // The expected text follows from the message: an accepted text stays exactly as pasted, a
    // refused one is replaced by "0".
    const auto paste
        = [](const char* tag, const char* name, const QString& text, const QString& message) {
              QTest::newRow(tag) << QString::fromLatin1(name) << Arrival::Paste << text << message
                                 << (message.isEmpty() ? text : QStringLiteral("0"));
          };
    // edit_IP_0 holds three characters and Edit1 four, so the four-character texts below go to
    // Edit1; in the shorter field they would be cut before the check.
    paste("255", "edit_IP_0", "255", {});
    paste("256", "edit_IP_0", "256", above255);
    // Both "$" and "x" start a hex number, as does "0x" in either case. "$FF" is 255 and just
    // passes.
    paste("$FF", "edit_IP_0", "$FF", {});
    paste("xff", "edit_IP_0", "xff", {});
    paste("0xF", "edit_IP_0", "0xF", {});
    paste("0xFF", "Edit1", "0xFF", {});
    paste("0X1f", "Edit1", "0X1f", {});
    // Accepted text is not tidied: the zeros stay, and so do a sign or leading spaces in the rows
    // below.
    paste("007", "edit_IP_0", "007", {});
    // Only the upper limit is checked, so a negative number passes however far below zero it is.
    paste("-99", "edit_IP_0", "-99", {});
    paste("-999", "Edit1", "-999", {});
    paste("+12", "edit_IP_0", "+12", {});
    // Spaces are allowed before the number but not after or inside it, and a tab is refused even
    // in front.
    paste("leading space", "edit_IP_0", " 12", {});
    paste("leading spaces", "Edit1", "  12", {});
    paste("lone space", "edit_IP_0", " ", notANumber);
    paste("letter after digits", "edit_IP_0", "12a", notANumber);
    paste("trailing space", "edit_IP_0", "12 ", notANumber);
    paste("space inside", "edit_IP_0", "1 2", notANumber);
    paste("leading tab", "edit_IP_0", "\t12", notANumber);
    paste("lone minus", "edit_IP_0", "-", notANumber);
    paste("two signs", "edit_IP_0", "+-1", notANumber);
    paste("lone $", "edit_IP_0", "$", notANumber);
    paste("lone 0x", "edit_IP_0", "0x", notANumber);
    // A sign goes with decimal digits only; in front of either hex form it makes the text no
    // number.
    paste("signed hex", "edit_IP_0", "-$1", notANumber);
    paste("signed x", "edit_IP_0", "-x1", notANumber);
    paste("not a hex digit", "edit_IP_0", "$G", notANumber);
    // Only ASCII digits count, although Unicode classes the Arabic-Indic and fullwidth characters
    // here as decimal digits too.
    paste("Arabic-Indic digits", "edit_IP_0", QString::fromUtf8("\u0661\u0662"), notANumber);
    paste("fullwidth digits", "edit_IP_0", QString::fromUtf8("\uFF11\uFF12"), notANumber);
    paste("superscript two", "edit_IP_0", QString::fromUtf8("\u00B2"), notANumber);
    paste("8000", "Edit1", "8000", {});
    paste("8001", "Edit1", "8001", above8000);
    paste("9999", "edit_PortNumber", "9999", above8000);

    // Texts too long to be pasted, at the edges of a 32-bit integer. 2147483647 is still a number
    // and merely above 255, while 2147483648 is no number. Eight hex digits fill the 32 bits, so
    // $FFFFFFFF reads as -1 and passes, but 0x7FFFFFFF is above the limit. Leading hex zeros do
    // not count towards the eight: $000000000FF is 255. An empty text raises no message.
    const auto set = [](const char* tag, const QString& text, const QString& message) {
        QTest::newRow(tag) << QStringLiteral("Edit2") << Arrival::Set << text << message
                           << (message.isEmpty() ? text : QStringLiteral("0"));
    };
    set("int32 max", "2147483647", above255);
    set("int32 max + 1", "2147483648", notANumber);
    set("int32 min", "-2147483648", {});
    set("int32 min - 1", "-2147483649", notANumber);
    set("eight hex digits, negative", "$FFFFFFFF", {});
    set("eight hex digits, positive", "0x7FFFFFFF", above255);
    set("nine hex digits", "$100000000", notANumber);
    set("hex above the limit", "0x100", above255);
    set("hex zeros not counted", "$000000000FF", {});
    set("minus zero", "-0", {});
    set("empty", "", {});
}

// Whatever the text, the field ends empty, accepted as it is, or "0" after
// exactly one message, shown while the rejected text was still in the field.
void TestOperatorInputs::textArrivingWhole()
{
    QFETCH(QString, field);
    QFETCH(Arrival, arrival);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, after);

    // The fetched column is also called field and hides the method, hence this->.
    Edit* edit = this->field(field);
    watch(edit);
    if (arrival == Arrival::Paste) {
        // Four Backspaces empty even the longest fields, which hold four characters; the extra
        // ones in a shorter field do nothing. Passing through the empty text raises no message.
        type(edit, QStringLiteral("<<<<"));
        QCOMPARE(edit->text(), QString());
        paste(edit, text);
    } else {
        edit->setText(text);
    }
    QCOMPARE(dialogs->messages(), listOf(message));
    // One entry, holding the rejected text, shows that the box came before the replacement and
    // that the "0" written afterwards was not itself refused.
    QCOMPARE(textsWhileOpen, message.isEmpty() ? QStringList() : QStringList { text });
    QCOMPARE(edit->text(), after);
}

void TestOperatorInputs::everyFieldChecksItselfAgainstItsLimit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    for (const char* name : numericFields) {
        // Wrapped in QByteArray so that == compares the characters and not the pointers.
        const bool port = QByteArray(name) == "Edit1" || QByteArray(name) == "edit_PortNumber";
        QTest::newRow(name) << QString::fromLatin1(name) << (port ? 8000 : 255);
    }
}

// Each field is bound to its own check: the limit passes, one above it is
// refused with that limit's message, and no other field changes. The box
// keeps its text and names the field and what it refused under it.
void TestOperatorInputs::everyFieldChecksItselfAgainstItsLimit()
{
    QFETCH(QString, field);
    QFETCH(int, limit);
    Edit* edit = this->field(field);
    watch(edit);
    // Taken before any key is sent. Later only the entry of the field under test is changed, so a
    // difference anywhere else fails the comparison.
    QMap<QString, QString> expected = fieldTexts();
    // The name a screen reader would give the field; the detail line under a refusal must begin
    // with the same words.
    const QString name = QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name);
    QVERIFY(!name.isEmpty());

    type(edit, QStringLiteral("<<<<"));
    paste(edit, QString::number(limit));
    QVERIFY(dialogs->messages().isEmpty());
    QCOMPARE(edit->text(), QString::number(limit));

    type(edit, QStringLiteral("<<<<"));
    paste(edit, QString::number(limit + 1));
    // The list covers the whole test so far, so a single entry also shows that the limit itself
    // raised nothing. For a limit of 255 the detail then ends in ": 256 is more than 255".
    QCOMPARE(dialogs->messages(), QStringList { limit == 255 ? above255 : above8000 });
    QCOMPARE(dialogs->shown.back().detail,
        QStringLiteral("%1: %2 is more than %3").arg(name).arg(limit + 1).arg(limit));
    expected[field] = QStringLiteral("0");
    QCOMPARE(fieldTexts(), expected);

    type(edit, QStringLiteral("<<<<"));
    // Three characters, so it fits whole into the shorter fields too and the detail can quote it
    // uncut. The messages have added up by now, so only the last box is looked at.
    paste(edit, QStringLiteral("12a"));
    QCOMPARE(dialogs->shown.back().text, notANumber);
    QCOMPARE(dialogs->shown.back().detail, name + ": '12a' is not a valid integer value");
    QCOMPARE(edit->text(), QStringLiteral("0"));
}

void TestOperatorInputs::typedKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before"); // set by the program first
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("messages");
    // The field's text at each box, in step with the messages column.
    QTest::addColumn<QStringList>("whileOpen");
    QTest::addColumn<QString>("after");

    // The check runs on every key: 2 and 25 pass, and only the third key makes 256, which is above
    // the limit.
    QTest::newRow("2, 25 taken, 256 refused")
        << "edit_IP_0"
        << ""
        << "256" << QStringList { above255 } << QStringList { "256" } << "0";
    QTest::newRow("255 taken") << "edit_IP_0"
                               << ""
                               << "255" << QStringList() << QStringList() << "255";
    QTest::newRow("8000 taken") << "edit_PortNumber"
                                << ""
                                << "8000" << QStringList() << QStringList() << "8000";
    QTest::newRow("8001 refused") << "Edit1"
                                  << ""
                                  << "8001" << QStringList { above8000 } << QStringList { "8001" }
                                  << "0";
    QTest::newRow("lone minus") << "edit_IP_2"
                                << ""
                                << "-" << QStringList { notANumber } << QStringList { "-" } << "0";
    // A minus typed first is refused as a lone sign, so a negative number is reached from the
    // keyboard by putting the minus in front of digits already there.
    QTest::newRow("minus before digits") << "edit_IP_2"
                                         << "5"
                                         << "^-" << QStringList() << QStringList() << "-5";
    QTest::newRow("letter after digits")
        << "Edit3"
        << ""
        << "12a" << QStringList { notANumber } << QStringList { "12a" } << "0";
    QTest::newRow("trailing space")
        << "Edit4"
        << ""
        << "12 " << QStringList { notANumber } << QStringList { "12 " } << "0";
    // Hex can be pasted but not typed from its start: "$" alone is no number and is refused before
    // a digit can follow. With "0x" the 0 passes and the x is refused.
    QTest::newRow("hex refused at its $")
        << "edit_MAC_0"
        << ""
        << "$" << QStringList { notANumber } << QStringList { "$" } << "0";
    QTest::newRow("hex refused at its 0x")
        << "Edit1"
        << ""
        << "0x" << QStringList { notANumber } << QStringList { "0x" } << "0";
    QTest::newRow("007") << "edit_MAC_3"
                         << ""
                         << "007" << QStringList() << QStringList() << "007";
    // The minus is refused and becomes "0" with the cursor behind it, so the two nines that follow
    // give "099", which passes as 99.
    QTest::newRow("typing goes on after the 0")
        << "edit_IP_0"
        << ""
        << "-99" << QStringList { notANumber } << QStringList { "-" } << "099";
    QTest::newRow("backspace to empty") << "edit_MAC_1"
                                        << "51"
                                        << "<<" << QStringList() << QStringList() << "";
    // The field is full at three characters, so the key is dropped by the length limit and never
    // reaches the number check: no message, though 2089 would be above 255.
    QTest::newRow("fourth character") << "edit_IP_1"
                                      << "208"
                                      << "9" << QStringList() << QStringList() << "208";
    // The same at the start of a full four-character field: the 1 is not inserted and no digit is
    // pushed out at the end.
    QTest::newRow("fifth character") << "Edit1"
                                     << "8000"
                                     << "^1" << QStringList() << QStringList() << "8000";
}

void TestOperatorInputs::typedKeys()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, whileOpen);
    QFETCH(QString, after);

    Edit* edit = this->field(field);
    watch(edit);
    edit->setText(before);
    // The starting text must be acceptable by itself; otherwise its message would be counted among
    // those of the keys.
    QVERIFY(dialogs->messages().isEmpty());
    type(edit, keys);
    QCOMPARE(dialogs->messages(), messages);
    QCOMPARE(textsWhileOpen, whileOpen);
    QCOMPARE(edit->text(), after);
}

// Relies on edit_IP_1 holding "208" in a new window, which fills its three characters. A key at
// the end, a key at the start and a paste must each leave it alone without OnChange, so the check
// has nothing to run on.
void TestOperatorInputs::fullFieldRefusesAKeyBeforeAnyChange()
{
    Edit* edit = field(QStringLiteral("edit_IP_1"));
    watch(edit);
    QSignalSpy changes(edit, &Edit::OnChange);
    type(edit, QStringLiteral("9^9"));
    paste(edit, QStringLiteral("9"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(edit->text(), QStringLiteral("208"));
}

void TestOperatorInputs::pasteIsCutToTheFieldLength_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor"); // where the paste goes; -1: over the whole text, selected
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");

    // The cut comes before the check: 12345 becomes 123 and passes, though the whole number would
    // be refused.
    QTest::newRow("into an empty field") << "edit_IP_0"
                                         << "" << 0 << "12345"
                                         << ""
                                         << "123";
    // Cut to 256, which is still above 255, so the refusal is for the shortened text.
    QTest::newRow("cut, then refused") << "edit_IP_0"
                                       << "" << 0 << "2560" << above255 << "0";
    // The two spaces take up two of the four places, which leaves room for 1 and 2 only.
    QTest::newRow("leading spaces kept") << "Edit1"
                                         << "" << 0 << "  125"
                                         << ""
                                         << "  12";
    // The text already there keeps its place and the paste gets what is free: after "2" there is
    // room for 3 and 4.
    QTest::newRow("after a digit") << "edit_IP_3"
                                   << "2" << 1 << "345"
                                   << ""
                                   << "234";
    // One place is free between 1 and 2, so only the first 2 of the clipboard goes in, giving 1,
    // 2, 2.
    QTest::newRow("between digits") << "edit_IP_3"
                                    << "12" << 1 << "2345"
                                    << ""
                                    << "122";
    // The selected text is replaced, so its two places count as free and three digits fit.
    QTest::newRow("over a selection") << "edit_IP_3"
                                      << "10" << -1 << "2345"
                                      << ""
                                      << "234";
    QTest::newRow("port") << "edit_PortNumber"
                          << "" << 0 << "80009"
                          << ""
                          << "8000";
}

void TestOperatorInputs::pasteIsCutToTheFieldLength()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, clipboard);
    QFETCH(QString, message);
    QFETCH(QString, after);

    Edit* edit = this->field(field);
    watch(edit);
    edit->setText(before);
    if (cursor < 0)
        edit->selectAll();
    else
        edit->setCursorPosition(cursor);
    // Created after the starting text and cursor are set, so it counts only what the paste causes.
    QSignalSpy changes(edit, &Edit::OnChange);
    paste(edit, clipboard);
    QCOMPARE(dialogs->messages(), listOf(message));
    QCOMPARE(edit->text(), after);
    // One change for the paste (and one for the "0" after a refusal).
    QCOMPARE(changes.size(), message.isEmpty() ? 1 : 2);
}

void TestOperatorInputs::upDownEchoes_data()
{
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<QString>("arrows"); // u: up arrow, d: down arrow
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("position");

    const QString u = QStringLiteral("u");
    // The position cannot go below 0, so nothing is written and the label keeps the "0X" it starts
    // with.
    QTest::newRow("down at 0") << "UpDown2"
                               << "d"
                               << "Label1"
                               << "0X" << 0;
    QTest::newRow("first up") << "UpDown2"
                              << "u"
                              << "Label1"
                              << "1" << 1;
    QTest::newRow("up, down") << "UpDown6"
                              << "uuud"
                              << "Label2"
                              << "2" << 2;
    // Coming back to 0 is a real move, so the label shows a plain "0" and not its starting text.
    QTest::newRow("back to 0") << "UpDown9"
                               << "ud"
                               << "Label3"
                               << "0" << 0;
    // Two clicks more than the range holds; they neither wrap round nor raise the position.
    QTest::newRow("stops at 255") << "UpDown10" << u.repeated(257) << "Label4"
                                  << "255" << 255;
    // The 256th click up is lost at 255 and not remembered, so one click down gives 254 at once.
    QTest::newRow("down from the top") << "UpDown10" << u.repeated(256) + "d"
                                       << "Label4"
                                       << "254" << 254;
    // This one ends at 100 instead of 255; the last three clicks do nothing.
    QTest::newRow("control byte stops at 100") << "UpDown1" << u.repeated(103) << "Label34"
                                               << "100" << 100;
    QTest::newRow("PWM value") << "UpDown11"
                               << "uu"
                               << "Label13"
                               << "2" << 2;
}

// Each up-down writes only its own label, with the position it moved to.
void TestOperatorInputs::upDownEchoes()
{
    QFETCH(QString, upDown);
    QFETCH(QString, arrows);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(int, position);

    // Label20 is left out because UpDown11 changes it as well as Label13; showPwm() checks it.
    const QStringList echoLabels { "Label1", "Label2", "Label3", "Label4", "Label13", "Label34" };
    QMap<QString, QString> expected;
    for (const QString& name : echoLabels)
        expected[name] = form->findChild<Label*>(name)->caption();
    // The other labels are expected to keep the captions read just before the clicks.
    expected[label] = caption;

    auto* control = form->findChild<UpDown*>(upDown);
    click(control, arrows);
    QCOMPARE(control->position(), position);
    for (const QString& name : echoLabels)
        QCOMPARE(form->findChild<Label*>(name)->caption(), expected[name]);
}

// A click that cannot move the position leaves whatever the label shows,
// such as the "xx" UDP SEND writes.
void TestOperatorInputs::clickAtALimitWritesNothing()
{
    // After three clicks the caption is overwritten, and the next click still gives 4: the
    // position is kept in the up-down and not read back from the label.
    click(form->UpDown2, QStringLiteral("uuu"));
    form->Label1->setCaption(QStringLiteral("xx"));
    click(form->UpDown2, QStringLiteral("u"));
    QCOMPARE(form->Label1->caption(), QStringLiteral("4"));

    form->Label1->setCaption(QStringLiteral("xx"));
    // Four clicks down from 4 reach 0 and write on the way, so "xx" has to be set again before the
    // click that cannot move.
    click(form->UpDown2, QStringLiteral("dddd"));
    form->Label1->setCaption(QStringLiteral("xx"));
    click(form->UpDown2, QStringLiteral("d"));
    QCOMPARE(form->Label1->caption(), QStringLiteral("xx"));

    click(form->UpDown1, QStringLiteral("u").repeated(100));
    form->Label34->setCaption(QStringLiteral("xx"));
    click(form->UpDown1, QStringLiteral("u"));
    QCOMPARE(form->Label34->caption(), QStringLiteral("xx"));
    QCOMPARE(form->UpDown1->position(), 100);
}

void TestOperatorInputs::keysAndWheelOnEveryUpDown_data()
{
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("max");

    // In the order Tab reaches them after Memo1.
    QTest::newRow("output byte 1") << "UpDown2"
                                   << "Label1" << 255;
    QTest::newRow("output byte 2") << "UpDown6"
                                   << "Label2" << 255;
    QTest::newRow("output byte 3") << "UpDown9"
                                   << "Label3" << 255;
    QTest::newRow("output byte 4") << "UpDown10"
                                   << "Label4" << 255;
    QTest::newRow("PWM value") << "UpDown11"
                               << "Label13" << 255;
    QTest::newRow("control byte") << "UpDown1"
                                  << "Label34" << 100;
}

// Reached with Tab, each up-down takes the keys and the wheel and echoes
// every move into its label; a key at a limit writes nothing.
void TestOperatorInputs::keysAndWheelOnEveryUpDown()
{
    QFETCH(QString, upDown);
    QFETCH(QString, label);
    QFETCH(int, max);

    auto* control = form->findChild<UpDown*>(upDown);
    auto* echo = form->findChild<Label*>(label);
    form->Memo1->setFocus();
    // Six hops reach the last row's up-down from Memo1; the bound ends the loop if Tab never gets
    // there, and the comparison below then fails.
    for (int hops = 0; hops < 6 && QApplication::focusWidget() != control; ++hops)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control);

    const auto press = [&](Qt::Key key) { QTest::keyClick(control, key); };
    press(Qt::Key_End);
    QCOMPARE(echo->caption(), QString::number(max));
    // Only the PWM up-down has a volts label: 255 times 0.0196 is 4.998. Other decimal separators
    // are left to the comma test.
    if (upDown == QLatin1String("UpDown11")
        && QLocale::system().decimalPoint() == QLatin1String("."))
        QCOMPARE(form->Label20->caption(), QStringLiteral("4.998"));
    // A marker no up-down writes. Without it, writing the same number again could not be told from
    // writing nothing.
    echo->setCaption(QStringLiteral("xx"));
    press(Qt::Key_Up);
    press(Qt::Key_PageUp);
    press(Qt::Key_End);
    QCOMPARE(echo->caption(), QStringLiteral("xx"));
    // A page is 16 steps: from 255 to 239 and then, with Down, 238; for the control byte from 100
    // to 84 and then 83.
    press(Qt::Key_PageDown);
    QCOMPARE(echo->caption(), QString::number(max - 16));
    press(Qt::Key_Down);
    QCOMPARE(echo->caption(), QString::number(max - 17));
    press(Qt::Key_Home);
    QCOMPARE(echo->caption(), QStringLiteral("0"));
    // The same marker at the lower limit, where Down and PageDown have nowhere to go.
    echo->setCaption(QStringLiteral("xx"));
    press(Qt::Key_Down);
    press(Qt::Key_PageDown);
    QCOMPARE(echo->caption(), QStringLiteral("xx"));

    const QPointF middle(control->width() / 2.0, control->height() / 2.0);
    // Qt gives wheel angles in eighths of a degree, so 120 is one notch of 15 degrees. From 0, two
    // notches up and one down end at 1.
    for (const int eighths : { 120, 120, -120 }) {
        QWheelEvent wheel(middle, control->mapToGlobal(middle), QPoint(), QPoint(0, eighths),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    }
    QCOMPARE(echo->caption(), QStringLiteral("1"));
    QCOMPARE(control->position(), 1);
}

void TestOperatorInputs::pwmVolts_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("volts");

    QTest::newRow("0") << 0 << "0";
    QTest::newRow("1") << 1 << "0.0196";
    QTest::newRow("5") << 5 << "0.098";
    QTest::newRow("50") << 50 << "0.98";
    QTest::newRow("51") << 51 << "0.9996";
    QTest::newRow("100") << 100 << "1.96";
    QTest::newRow("128") << 128 << "2.5088";
    QTest::newRow("255") << 255 << "4.998";
}

void TestOperatorInputs::pwmVolts()
{
    QFETCH(int, position);
    QFETCH(QString, volts);
    // The caption follows the system locale, so these texts can only match where the separator is
    // a full stop; elsewhere the rows are skipped, not failed.
    if (QLocale::system().decimalPoint() != QLatin1String("."))
        QSKIP("the system locale's decimal separator is not a full stop");
    showPwm(position, volts);
}

void TestOperatorInputs::pwmVoltsWithADecimalComma_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("volts");

    // The same values as in the table with full stops; only the separator differs.
    QTest::newRow("1") << 1 << "0,0196";
    QTest::newRow("100") << 100 << "1,96";
    QTest::newRow("255") << 255 << "4,998";
}

// Run by itself (test_operator_inputs_comma) with LC_NUMERIC naming a locale
// whose decimal separator is a comma.
void TestOperatorInputs::pwmVoltsWithADecimalComma()
{
    QFETCH(int, position);
    QFETCH(QString, volts);
    if (QLocale::system().decimalPoint() != QLatin1String(","))
        QSKIP("the system locale's decimal separator is not a comma");
    showPwm(position, volts);
}

// Brings a new window's PWM up-down to the position by clicks alone and checks both of its labels.
// It counts on starting from 0, so call it once per window.
void TestOperatorInputs::showPwm(int position, const QString& volts)
{
    // A click down at 0 writes nothing, so 0 is reached by going up and back; otherwise the labels
    // would still show their starting texts.
    const QString arrows
        = position == 0 ? QStringLiteral("ud") : QStringLiteral("u").repeated(position);
    click(form->UpDown11, arrows);
    QCOMPARE(form->Label13->caption(), QString::number(position));
    QCOMPARE(form->Label20->caption(), volts);
}

void TestOperatorInputs::clearEmptiesBothUdpLogsOnly()
{
    for (Memo* memo : { form->Memo1, form->Memo2, form->Memo3 }) {
        memo->appendLine(QStringLiteral("logged"));
        // Lets the appended line be shown before typing starts, so each log holds both program
        // text and typed text.
        QCoreApplication::processEvents();
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("typed"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("more"));
        // An append not yet shown must go too.
        memo->appendLine(QStringLiteral("pending"));
    }
    QCoreApplication::processEvents();
    // The events just processed have shown the earlier appends, so this one makes sure that
    // something is still waiting when Clear is clicked.
    form->Memo2->appendLine(QStringLiteral("pending"));
    const QString serialLog = form->Memo1->text();
    // Makes sure the typing did land in the log that must survive; two empty texts would also
    // compare equal further down.
    QVERIFY(serialLog.contains(QLatin1String("typed")));

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    // Gives an append that outlived the Clear the chance to show up before the logs are checked.
    QCoreApplication::processEvents();
    QCOMPARE(form->Memo2->text(), QString());
    QCOMPARE(form->Memo3->text(), QString());
    // An empty log still shows one line, the one the cursor stands on.
    QCOMPARE(form->Memo2->shownLineCount(), 1);
    QCOMPARE(form->Memo1->text(), serialLog);
    // Clear does its work without asking or telling the operator anything.
    QVERIFY(dialogs->shown.empty());
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestOperatorInputs)
#include "test_operator_inputs.moc"
