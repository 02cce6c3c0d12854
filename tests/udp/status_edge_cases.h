#pragma once
// The status datagrams every front end is tried with, and what each must
// show: the window's seventeen captions and its log line as the board at
// 127.0.0.1:8000 sends them. Written out by hand from the datagram's
// layout; the window test and the command-line tool's test both read it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace status_cases {

inline QByteArray zerosWith(int offset, const QByteArray& bytes)
{
    QByteArray datagram(80, '\0');
    datagram.replace(offset, bytes.size(), bytes);
    return datagram;
}

inline QByteArray printable80()
{
    QByteArray bytes;
    for (char c = '!'; c < '!' + 80; ++c)
        bytes += c;
    return bytes;
}

inline const QString kLogFromBoard = QStringLiteral("FromIP:127.0.0.1  :Port:8000  :Bytes:");

struct StatusCase {
    const char* name;
    QByteArray datagram;
    // outputs 0..3, inputs 0..3, ADC count, volts (with '.'), days, hours,
    // minutes, seconds, error 1, error 2, control; space-separated. Empty for
    // an over-long datagram, which the window does not decode.
    const char* captions;
    QString logLine;
    // The datagram text alone (the log line's tail), as UTF-8 text.
    QString text;
};

inline QList<StatusCase> statusCases()
{
    // Every field a different value; EE in each byte nobody reads.
    const QByteArray apart = QByteArray::fromHex("01020304 EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "11121314 EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "EEEEEEEE EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "EEEEEEEE EEEEEEEE EEEEEEEE EEEEEEEE"
                                                 "40EEEEEE CD5F0100 4849EEEE EEEEEE4F");
    const QString apartText = QStringLiteral("\u2401\u2402\u2403\u2404") + QString(12, u'\u00EE')
        + "\u2411\u2412\u2413\u2414" + QString(44, u'\u00EE') + "@" + QString(3, u'\u00EE')
        + "\u00CD_\u2401";
    const QString printableText = QString::fromLatin1(printable80());
    const QString crlfText = QStringLiteral("A\u240D\u240AB\u0085");
    return {
        { "all zero", QByteArray(80, '\0'), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
            kLogFromBoard + "80  :", "" },
        { "every field apart", apart, "1 2 3 4 17 18 19 20 64 1.2544 1 1 1 1 72 73 79",
            kLogFromBoard + "80  :" + apartText, apartText },
        { "PLC CD 5F 01 00", zerosWith(68, "\xCD\x5F\x01\x00"), "0 0 0 0 0 0 0 0 0 0 1 1 1 1 0 0 0",
            kLogFromBoard + "80  :", "" },
        { "PLC 00 00 00 80", zerosWith(68, QByteArray("\x00\x00\x00\x80", 4)),
            "0 0 0 0 0 0 0 0 0 0 24855 3 14 8 0 0 0", kLogFromBoard + "80  :", "" },
        { "PLC FF FF FF FF", zerosWith(68, "\xFF\xFF\xFF\xFF"),
            "0 0 0 0 0 0 0 0 0 0 49710 6 28 15 0 0 0", kLogFromBoard + "80  :", "" },
        { "ADC 1", zerosWith(64, "\x01"), "0 0 0 0 0 0 0 0 1 0.0196 0 0 0 0 0 0 0",
            kLogFromBoard + "80  :", "" },
        { "ADC 255", zerosWith(64, "\xFF"), "0 0 0 0 0 0 0 0 255 4.998 0 0 0 0 0 0 0",
            kLogFromBoard + "80  :", "" },
        { "text ABC", zerosWith(0, "ABC"), "65 66 67 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
            kLogFromBoard + "80  :ABC", "ABC" },
        { "80 nonzero bytes", printable80(),
            "33 34 35 36 49 50 51 52 97 1.9012 20273 5 28 5 105 106 112",
            kLogFromBoard + "80  :" + printableText, printableText },
        { "CR LF and NEL stay on the line", zerosWith(0, "A\r\nB\x85"),
            "65 13 10 66 0 0 0 0 0 0 0 0 0 0 0 0 0", kLogFromBoard + "80  :" + crlfText, crlfText },
        { "quote and backslash", zerosWith(0, "\"\\,"), "34 92 44 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
            kLogFromBoard + "80  :\"\\,", "\"\\," },
        { "81 bytes", QByteArray(81, 'A'), "", QStringLiteral("Buffer too small for data"), "" },
        { "short: ABC alone", QByteArray("ABC"), "65 66 67 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
            kLogFromBoard + "3  :ABC", "ABC" },
        { "short: empty", QByteArray(), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
            kLogFromBoard + "0  :", "" },
    };
}

} // namespace status_cases
