// The datagram log line: its exact text, and that no byte can break it.
#include <QtTest>

#include "datagram_log.h"

using namespace zuvezuz;

namespace {

// A view without a copy: the QByteArray has to stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

} // namespace

// The rows fix the whole line, prefix and text together. The last test then takes the text alone
// through the byte values 1 to 255.
class TestDatagramLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_data();
    void line();
    void everyByteIsOneVisibleCharacter();
};

void TestDatagramLog::line_data()
{
    QTest::addColumn<QString>("fromIp");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");

    const QString ip = QStringLiteral("192.0.2.7");
    QByteArray abc(80, '\0');
    abc.replace(0, 3, "ABC");
    // Characters from '!' (33) up to 'p' (112): no zero, control or blank among them, so the 80
    // bytes must appear unchanged.
    QByteArray printable80;
    for (char c = '!'; c < '!' + 80; ++c)
        printable80 += c;

    // A leading zero leaves the text empty, yet the count remains 80.
    QTest::newRow("byte 0 zero") << ip << 8000 << QByteArray(80, '\0')
                                 << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:80  :");
    QTest::newRow("ABC") << ip << 8000 << abc
                         << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:80  :ABC");
    QTest::newRow("80 nonzero bytes")
        << ip << 8000 << printable80
        << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:80  :")
            + QString::fromLatin1(printable80);
    // The explicit length 5 is needed, because a plain literal would end at its own zero. The line
    // still counts 5 bytes while showing two.
    QTest::newRow("text ends at the first zero")
        << ip << 8000 << QByteArray("AB\0CD", 5)
        << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:5  :AB");
    // Without a zero the text ends with the datagram, and reading must not go beyond it.
    QTest::newRow("short, no zero")
        << QStringLiteral("10.208.4.20") << 65535 << QByteArray("xyz")
        << QStringLiteral("FromIP:10.208.4.20  :Port:65535  :Bytes:3  :xyz");
    QTest::newRow("empty") << QStringLiteral("127.0.0.1") << 0 << QByteArray()
                           << QStringLiteral("FromIP:127.0.0.1  :Port:0  :Bytes:0  :");
    // The data imitates a second log entry. With CR and LF turned into symbols it stays on one
    // line.
    QTest::newRow("CR LF cannot start a line")
        << ip << 8000 << QByteArray("OK\r\nFromIP:6.6.6.6  :Port:1  :Bytes:1  :x")
        << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:41  :OK\u240D\u240AFromIP:6.6.6.6  "
                          ":Port:1  :Bytes:1  :x");
    // A control code is shown as the symbol at 0x2400 plus its value, 1B as U+241B. DEL is the
    // exception: 7F becomes U+2421.
    QTest::newRow("other controls and DEL")
        << ip << 8000 << QByteArray("\x01\x09\x0B\x0C\x1B\x1F\x7F")
        << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:7  "
                          ":\u2401\u2409\u240B\u240C\u241B\u241F\u2421");
    // Bytes from 80 hex up become the code point of the same number, E9 for instance U+00E9.
    QTest::newRow("Latin-1") << ip << 8000 << QByteArray("caf\xE9 \xA0\xFF\x80\x85")
                             << QStringLiteral("FromIP:192.0.2.7  :Port:8000  :Bytes:9  :caf\u00E9 "
                                               "\u00A0\u00FF\u0080\u0085");
}

void TestDatagramLog::line()
{
    QFETCH(QString, fromIp);
    QFETCH(int, port);
    QFETCH(QByteArray, datagram);
    QFETCH(QString, expected);

    const std::string line
        = datagramLogLine(fromIp.toStdString(), port, int(datagram.size()), bytesOf(datagram));
    // The log line is UTF-8, so it is decoded before comparing. Its length is passed along, so a
    // stray zero would show up as a difference.
    QCOMPARE(QString::fromUtf8(line.data(), qsizetype(line.size())), expected);
}

void TestDatagramLog::everyByteIsOneVisibleCharacter()
{
    const QList<char16_t> lineBreaks = { u'\n', u'\r', u'\v', u'\f', 0x2028, 0x2029 };
    // Starts at 1, since a zero byte ends the text and would give no character.
    for (int byte = 1; byte < 256; ++byte) {
        const QByteArray datagram(1, char(byte));
        const std::string text = datagramText(bytesOf(datagram));
        const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // One UTF-16 unit for one byte, even where the UTF-8 form takes two or three bytes.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(!lineBreaks.contains(shown[0].unicode()), qPrintable(QString::number(byte)));
        // Controls and DEL must become a symbol character. Any other value keeps its number, 0x41
        // staying 'A'.
        if (byte < 0x20 || byte == 0x7F)
            QVERIFY2(shown[0].category() == QChar::Symbol_Other, qPrintable(QString::number(byte)));
        else
            QCOMPARE(shown[0].unicode(), char16_t(byte));
    }
}

QTEST_GUILESS_MAIN(TestDatagramLog)
#include "test_datagram_log.moc"
