// Conversions between numbers and text, checked against tables written by hand.
#include <QtTest>

#include "number_text.h"

using namespace zuvezuz;

// Checks the number and text conversions with Qt Test. A slot with a _data twin runs once for each
// row of its table, while the two sweeps compare the results for 0 to 255 with values worked out
// another way: integer arithmetic for volts, QByteArray::number for hex digits. The slots share no
// state, so one can run alone. The slots textToInt, intToText and realToText hide the functions of
// the same names inside the class, so calls to those functions need the zuvezuz:: prefix.
class TestNumberText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textToInt_data();
    void textToInt();
    void errorMessageQuotesWholeText();
    void intToText_data();
    void intToText();
    void realToText_data();
    void realToText();
    void voltsForEveryCount();
    void hexDigitsForEveryByte();
};

void TestNumberText::textToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    // Refused texts leave out the value: the 0 put in its place is not compared when ok is false.
    auto row = [](const char *name, QByteArray text, bool ok, int value = 0) {
        QTest::newRow(name) << text << ok << value;
    };
    row("digits", "255", true, 255);
    row("leading zeros", "007", true, 7);
    row("plus sign", "+12", true, 12);
    row("minus sign", "-5", true, -5);
    row("minus zero", "-0", true, 0);
    row("leading spaces", "  12", true, 12);
    row("int32 max", "2147483647", true, 2147483647);
    // Written as a difference because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    row("int32 min", "-2147483648", true, -2147483647 - 1);
    row("dollar hex", "$FF", true, 255);
    row("x hex", "xff", true, 255);
    row("X hex", "X1f", true, 31);
    row("0x hex", "0xFF", true, 255);
    row("0X hex", "0X10", true, 16);
    row("spaces then hex", " $A", true, 10);
    // Hex is read as a 32-bit pattern, so eight Fs give -1, while the decimal 2147483648 is
    // refused as too large.
    row("hex all ones", "$FFFFFFFF", true, -1);
    row("hex sign bit", "0x80000000", true, -2147483647 - 1);
    // Leading zeros do not count towards the limit: these nine digits give 1, but $100000000, also
    // nine, needs 33 bits and is refused.
    row("hex leading zeros beyond eight", "$000000001", true, 1);

    row("empty", "", false);
    row("spaces only", "   ", false);
    row("lone minus", "-", false);
    row("lone plus", "+", false);
    row("lone dollar", "$", false);
    row("lone 0x", "0x", false);
    row("lone x", "x", false);
    row("trailing space", "12 ", false);
    row("letter after digits", "12a", false);
    row("tab before digits", "\t12", false);
    row("sign before hex", "-$FF", false);
    row("double sign", "--1", false);
    row("above int32 max", "2147483648", false);
    row("below int32 min", "-2147483649", false);
    row("nine hex digits", "$100000000", false);
    row("bad hex digit", "$FG", false);
    row("space inside", "1 2", false);
    row("arabic-indic digit", "\xd9\xa3", false);
    row("fullwidth digit", "\xef\xbc\x91", false);
    row("decimal point", "1.0", false);
}

void TestNumberText::textToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, value);

    // No row expects 12345, so a call that reports success without storing a number is noticed.
    std::int32_t got = 12345;
    QCOMPARE(tryTextToInt(text.toStdString(), got), ok);
    if (ok) {
        QCOMPARE(got, value);
        QCOMPARE(zuvezuz::textToInt(text.toStdString()), value);
    } else {
        // The throwing form has to refuse the same texts as tryTextToInt.
        QVERIFY_THROWS_EXCEPTION(ConvertError, (void)zuvezuz::textToInt(text.toStdString()));
    }
}

void TestNumberText::errorMessageQuotesWholeText()
{
    try {
        (void)zuvezuz::textToInt("  12a ");
        QFAIL("no exception");
    } catch (const ConvertError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("'  12a ' is not a valid integer value"));
    }
}

void TestNumberText::intToText_data()
{
    // A 64-bit column, since it has to hold both -2147483648 and 4294967295.
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0LL << QByteArray("0");
    QTest::newRow("positive") << 8000LL << QByteArray("8000");
    QTest::newRow("negative") << -1LL << QByteArray("-1");
    QTest::newRow("int32 min") << -2147483648LL << QByteArray("-2147483648");
    QTest::newRow("uint32 max") << 4294967295LL << QByteArray("4294967295");
}

void TestNumberText::intToText()
{
    QFETCH(qlonglong, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(zuvezuz::intToText(value)), text);
}

void TestNumberText::realToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("integer") << 3.0 << QByteArray("3");
    // As a double the sum is about 0.30000000000000004; cut to 15 significant digits it becomes
    // 0.3.
    QTest::newRow("rounded to 15 digits") << 0.1 + 0.2 << QByteArray("0.3");
    QTest::newRow("fifteen digits kept") << 1.23456789012345 << QByteArray("1.23456789012345");
    QTest::newRow("smallest plain") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("negative") << -2.5 << QByteArray("-2.5");
    QTest::newRow("largest plain") << 999999999999999.0 << QByteArray("999999999999999");
}

void TestNumberText::realToText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(zuvezuz::realToText(value)), text);
}

// Expected volts come from integer arithmetic: count * 196 ten-thousandths.
static QByteArray exactVolts(int count, char separator)
{
    // Count 255 gives 49980, so 4 whole volts and 9980, which loses its zero and makes 4.998.
    const int tenThousandths = count * 196;
    QByteArray text = QByteArray::number(tenThousandths / 10000);
    // Padding keeps the place of the digits: count 1 gives 196, hence 0196 and 0.0196; without it
    // the text would be 0.196.
    QByteArray fraction = QByteArray::number(tenThousandths % 10000).rightJustified(4, '0');
    while (fraction.endsWith('0'))
        fraction.chop(1);
    // For count 0 all four zeros are trimmed away, and the text is 0 with no separator.
    if (!fraction.isEmpty())
        text += separator + fraction;
    return text;
}

void TestNumberText::voltsForEveryCount()
{
    // Two values fixed by hand, so the sweep below does not rest on exactVolts alone.
    QCOMPARE(QByteArray::fromStdString(voltsText(255)), QByteArray("4.998"));
    QCOMPARE(QByteArray::fromStdString(voltsText(51)), QByteArray("0.9996"));
    for (int count = 0; count <= 255; ++count) {
        QCOMPARE(QByteArray::fromStdString(voltsText(count)), exactVolts(count, '.'));
        QCOMPARE(QByteArray::fromStdString(voltsText(count, ",")), exactVolts(count, ','));
    }
}

void TestNumberText::hexDigitsForEveryByte()
{
    const auto hexOf = [](int b) {
        // The high four bits pick the first digit and the low four the second. The array has no
        // closing NUL, so its length is passed along.
        const char digits[] = { kHexDigits[b >> 4], kHexDigits[b & 0x0F] };
        return QByteArray(digits, 2);
    };
    QCOMPARE(hexOf(10), QByteArray("0A"));
    for (int b = 0; b <= 255; ++b)
        QCOMPARE(hexOf(b), QByteArray::number(b, 16).toUpper().rightJustified(2, '0'));
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_number_text.moc"
