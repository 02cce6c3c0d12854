// Status datagrams decoded into the texts of the displays, from byte layouts
// written out by hand; and the board-side encoder against the same layouts.
#include <QtTest>

#include "status_datagram.h"

using namespace zuvezuz;

// Lets a StatusRecord travel through a test data column, which stores its values as QVariants. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(StatusRecord)

namespace {

// Patches a zero datagram with bytes given in hex. Offset and patch together must stay within 80,
// or the result would grow.
QByteArray zerosWith(int offset, const char* hex)
{
    QByteArray bytes(80, '\0');
    const QByteArray patch = QByteArray::fromHex(hex);
    bytes.replace(offset, patch.size(), patch);
    return bytes;
}

// The span points into the QByteArray, which must outlive it. An empty array gives an empty span.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Every field a different value; EE in each byte nobody reads.
const QByteArray kDistinct = QByteArray::fromHex("01020304 EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "11121314 EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "EEEEEEEE EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "EEEEEEEE EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "40EEEEEE CD5F0100 4849EEEE EEEEEE4F");

// outputs 0..3, inputs 0..3, ADC count, volts, days, hours, minutes, seconds,
// error 1, error 2, control
QStringList textsOf(const StatusTexts& t)
{
    // Flattens the texts into 4 + 4 + 9 = 17 entries in the order named above, so that one list
    // comparison covers every display. The rows depend on this order.
    QStringList list;
    for (const auto& s : t.outputs)
        list << QString::fromStdString(s);
    for (const auto& s : t.inputs)
        list << QString::fromStdString(s);
    for (const auto* s : { &t.adcCount, &t.volts, &t.days, &t.hours, &t.minutes, &t.seconds,
             &t.error1, &t.error2, &t.control })
        list << QString::fromStdString(*s);
    return list;
}

} // namespace

// Three angles on the same layout: bytes to display texts, the time split by itself, and record to
// bytes and back. The hand-written hex is what ties them together.
class TestStatusDatagram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void plcTimeSplit_data();
    void plcTimeSplit();
    void boardEncoder_data();
    void boardEncoder();
};

void TestStatusDatagram::texts_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("texts");

    const QString dot = QStringLiteral(".");
    // Splits at single blanks, so a row needs 17 words. A doubled blank would add an empty entry
    // and fail the comparison.
    auto texts = [](const char* all) { return QString::fromUtf8(all).split(u' '); };

    QTest::newRow("all zero") << QByteArray(80, '\0') << dot
                              << texts("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    // Texts are decimal: 11 hex shows as 17 and 4F as 79. An ADC count of 40 hex is 64, and 64
    // times 0.0196 gives 1.2544 volts. An EE byte read by mistake would show up as 238.
    QTest::newRow("every field apart")
        << kDistinct << dot << texts("1 2 3 4 17 18 19 20 64 1.2544 1 1 1 1 72 73 79");
    QTest::newRow("PLC CD 5F 01 00")
        << zerosWith(68, "CD5F0100") << dot << texts("0 0 0 0 0 0 0 0 0 0 1 1 1 1 0 0 0");
    // Low byte first this is 2147483648, one more than a signed 32-bit number can hold. Taken as
    // signed it would turn negative.
    QTest::newRow("PLC 00 00 00 80 is unsigned")
        << zerosWith(68, "00000080") << dot << texts("0 0 0 0 0 0 0 0 0 0 24855 3 14 8 0 0 0");
    QTest::newRow("PLC FF FF FF FF")
        << zerosWith(68, "FFFFFFFF") << dot << texts("0 0 0 0 0 0 0 0 0 0 49710 6 28 15 0 0 0");
    QTest::newRow("ADC 1") << zerosWith(64, "01") << dot
                           << texts("0 0 0 0 0 0 0 0 1 0.0196 0 0 0 0 0 0 0");
    // The top of the ADC range: 255 times 0.0196 is 4.998, shown without a trailing zero.
    QTest::newRow("ADC 255") << zerosWith(64, "FF") << dot
                             << texts("0 0 0 0 0 0 0 0 255 4.998 0 0 0 0 0 0 0");
    QTest::newRow("ADC 255, comma") << zerosWith(64, "FF") << QStringLiteral(",")
                                    << texts("0 0 0 0 0 0 0 0 255 4,998 0 0 0 0 0 0 0");
    // 33 hex is 51, giving 0.9996. This separator takes two bytes in UTF-8, so it must be handled
    // as a string and not as a single char.
    QTest::newRow("ADC 51, Arabic separator") << zerosWith(64,
        "33") << QStringLiteral("\u066B") << texts("0 0 0 0 0 0 0 0 51 0\u066B9996 0 0 0 0 0 0 0");
    // A whole number of volts shows no separator at all, whichever is set.
    QTest::newRow("ADC 0, comma") << QByteArray(80, '\0') << QStringLiteral(",")
                                  << texts("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    QTest::newRow("all FF") << QByteArray(80, '\xFF') << dot
                            << texts("255 255 255 255 255 255 255 255 255 4.998 49710 6 28 15 255 "
                                     "255 255");

    // Short datagrams: whatever lies beyond the end reads as zero.
    QTest::newRow("empty") << QByteArray() << dot << texts("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    // Offset 16 is the last byte left, so the first input still reads 17 and the other three read
    // 0. In the row after this one, 24525 s splits into 6 hours, 48 minutes and 45 seconds.
    QTest::newRow("cut after the first input byte")
        << kDistinct.left(17) << dot << texts("1 2 3 4 17 0 0 0 0 0 0 0 0 0 0 0 0");
    // Bytes 68 and 69 only: CD 5F is 24525 s.
    QTest::newRow("cut inside the PLC time")
        << kDistinct.left(70) << dot << texts("1 2 3 4 17 18 19 20 64 1.2544 0 6 48 45 0 0 0");
    // The control value sits at offset 79, so losing one byte clears it and leaves both error
    // bytes as they were.
    QTest::newRow("cut before the control byte")
        << kDistinct.left(79) << dot << texts("1 2 3 4 17 18 19 20 64 1.2544 1 1 1 1 72 73 0");
}

void TestStatusDatagram::texts()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, separator);
    QFETCH(QStringList, texts);

    // A previous datagram full of FF must leave nothing behind.
    const QByteArray previous(80, '\xFF');
    (void)decodeStatusDatagram(bytesOf(previous));

    // Decoded right after a datagram of FF, so a value kept between calls would turn up in the
    // rows with short datagrams.
    const StatusRecord record = decodeStatusDatagram(bytesOf(datagram));
    QCOMPARE(textsOf(statusTexts(record, separator.toStdString())), texts);
}

// Rows stand on both sides of a carry: 59 and 60, 3599 and 3600, 86399 and 86400. The rows around
// 2^31 are one second apart and must differ by just that second.
void TestStatusDatagram::plcTimeSplit_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QList<quint32>>("dhms");

    QTest::newRow("0") << 0u << QList<quint32> { 0, 0, 0, 0 };
    QTest::newRow("59") << 59u << QList<quint32> { 0, 0, 0, 59 };
    QTest::newRow("60") << 60u << QList<quint32> { 0, 0, 1, 0 };
    QTest::newRow("3599") << 3599u << QList<quint32> { 0, 0, 59, 59 };
    QTest::newRow("3600") << 3600u << QList<quint32> { 0, 1, 0, 0 };
    QTest::newRow("86399") << 86399u << QList<quint32> { 0, 23, 59, 59 };
    QTest::newRow("86400") << 86400u << QList<quint32> { 1, 0, 0, 0 };
    QTest::newRow("2^31 - 1") << 2147483647u << QList<quint32> { 24855, 3, 14, 7 };
    QTest::newRow("2^31") << 2147483648u << QList<quint32> { 24855, 3, 14, 8 };
    // 49710 days are 4294944000 s. The remaining 23295 s are 6 hours, 28 minutes and 15 seconds.
    QTest::newRow("2^32 - 1") << 4294967295u << QList<quint32> { 49710, 6, 28, 15 };
}

void TestStatusDatagram::plcTimeSplit()
{
    QFETCH(quint32, seconds);
    QFETCH(QList<quint32>, dhms);
    const PlcTimeParts parts = splitPlcTime(seconds);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE((QList<quint32> { parts.days, parts.hours, parts.minutes, parts.seconds }), dhms);
}

void TestStatusDatagram::boardEncoder_data()
{
    QTest::addColumn<StatusRecord>("record");
    QTest::addColumn<QByteArray>("expected");

    StatusRecord apart;
    apart.outputs = { 1, 2, 3, 4 };
    apart.inputs = { 0x11, 0x12, 0x13, 0x14 };
    apart.adcCount = 0x40;
    // 90061 is 0x00015FCD, written low byte first as CD 5F 01 00.
    apart.plcTime = 90061;
    apart.error1 = 0x48;
    apart.error2 = 0x49;
    apart.control = 0x4F;
    // Bytes that belong to no field must be written as zero, unlike the EE filler used to test the
    // decoder.
    QTest::newRow("every field apart")
        << apart
        << QByteArray::fromHex("01020304 00000000 00000000 00000000"
                               "11121314 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "40000000 CD5F0100 48490000 0000004F");
    StatusRecord highTime;
    // With both the top and the bottom bit set, the expected 01 00 00 80 shows the byte order and
    // that the highest bit survives.
    highTime.plcTime = 0x80000001u;
    QTest::newRow("top bit of the time") << highTime << zerosWith(68, "01000080");
}

void TestStatusDatagram::boardEncoder()
{
    QFETCH(StatusRecord, record);
    QFETCH(QByteArray, expected);
    const StatusDatagram bytes = encodeStatusDatagram(record);
    // Hex text on both sides makes the differing byte easy to find in a failure.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(' '),
        expected.toHex(' '));
    // Decoding the encoder's output has to give back an equal record, so no field may be lost or
    // cut on the way.
    QCOMPARE(decodeStatusDatagram(bytes), record);
}

QTEST_GUILESS_MAIN(TestStatusDatagram)
#include "test_status_datagram.moc"
