// The JSON and CSV pieces on their own: escaping of every byte a text can
// hold, the time stamp, and the shape of an over-long datagram's line.
#include <QtTest>

#include "status_formats.h"

using namespace zuvezuz;

// Qt Test runs escaping and timestamp once for each row their _data partner adds, while
// overLongLines runs once. Nothing here needs a socket or an event loop.
class TestStatusFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escaping_data();
    void escaping();
    void timestamp_data();
    void timestamp();
    void overLongLines();
};

void TestStatusFormats::escaping_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("csv");

    QTest::newRow("plain") << QByteArray("10.0.0.1") << QByteArray("\"10.0.0.1\"")
                           << QByteArray("\"10.0.0.1\"");
    // JSON puts a backslash before both characters, while CSV doubles the quote and leaves the
    // backslash as it is.
    QTest::newRow("quote and backslash")
        << QByteArray("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"") << QByteArray("\"a\"\"b\\c\"");
    QTest::newRow("line ends and controls")
        << QByteArray("a\r\nb\x01\x1f\x7f", 7)
        << QByteArray("\"a\\u000d\\u000ab\\u0001\\u001f\\u007f\"")
        << QByteArray("\"a\\u000d\\u000ab\\u0001\\u001f\\u007f\"");
    // The length 3 is needed: without it QByteArray would stop at the NUL and the row would test
    // only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("\"a\\u0000b\"")
                         << QByteArray("\"a\\u0000b\"");
    QTest::newRow("comma, UTF-8 passes")
        << QByteArray("x,\xC3\xA9") << QByteArray("\"x,\xC3\xA9\"") << QByteArray("\"x,\xC3\xA9\"");
}

void TestStatusFormats::escaping()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, csv);

    std::string out;
    appendJsonString(out, { text.constData(), std::size_t(text.size()) });
    QCOMPARE(QByteArray::fromStdString(out), json);
    // Emptied so that the second comparison sees the CSV field alone.
    out.clear();
    appendCsvField(out, { text.constData(), std::size_t(text.size()) });
    QCOMPARE(QByteArray::fromStdString(out), csv);
}

void TestStatusFormats::timestamp_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("expected");

    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000000Z";
    QTest::newRow("one microsecond") << qint64(1) << "1970-01-01T00:00:00.000001Z";
    // The split into seconds has to round down: -1 is second -1 plus 999999 microseconds. Rounding
    // toward zero would give second 0 and a negative fraction.
    QTest::newRow("before the epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
    // The qint64 cast comes before the multiplication, as the product doesn't fit in 32 bits.
    // 951782400 is 11016 whole days: 10957 up to 2000-01-01, then 59 more to 29 February.
    QTest::newRow("leap day") << qint64(951782400) * 1000000 + 123456
                              << "2000-02-29T00:00:00.123456Z";
    // Follows a row with the same second, and the next row moves on by one, so a date text wrongly
    // kept from an earlier call would show up.
    QTest::newRow("same second again")
        << qint64(951782400) * 1000000 + 999999 << "2000-02-29T00:00:00.999999Z";
    QTest::newRow("next second") << qint64(951782401) * 1000000 << "2000-02-29T00:00:01.000000Z";
}

void TestStatusFormats::timestamp()
{
    QFETCH(qint64, micros);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(utcTimestamp(micros)), expected);
}

void TestStatusFormats::overLongLines()
{
    // One byte more than 80, and all line feeds: if any of the content reached the output, it
    // would break the line.
    const std::vector<std::uint8_t> bytes(81, '\n');
    const ReceivedDatagram datagram { 0, "192.0.2.1", 8000, bytes };
    std::string json;
    appendStatusJson(json, datagram);
    QCOMPARE(json,
        std::string("{\"time\":\"1970-01-01T00:00:00.000000Z\",\"from\":\"192.0.2.1\",\"port\":"
                    "8000,\"length\":81,\"over_long\":true}\n"));
    std::string csv;
    appendStatusCsv(csv, datagram);
    // Five filled fields and 19 commas for empty ones make 24 columns, the number the header is
    // checked for below. The over-long flag is 1 here, where JSON has true.
    QCOMPARE(csv,
        std::string("1970-01-01T00:00:00.000000Z,\"192.0.2.1\",8000,81,1") + std::string(19, ',')
            + "\n");
    QCOMPARE(QString::fromUtf8(statusCsvHeader().data()).count(u',') + 1, 24);
}

// The functions under test are called directly, so no application object is created.
QTEST_APPLESS_MAIN(TestStatusFormats)
#include "test_status_formats.moc"
