// The dotted IPv4 reader against hand-worked cases and against the C
// library's inet_aton, whose grammar it follows.

#include "ipv4_text.h"

#include <QRandomGenerator>
#include <QTest>

#include <arpa/inet.h>

#include <string>

using zuvezuz::formatIPv4;
using zuvezuz::parseDottedIPv4;

// Checks the text-to-address reader and the address-to-text formatter as a pair. A table of texts
// goes through the reader, and accepted values come back through the formatter to be compared as
// dotted text, so a table failure can lie in either function. The random comparison uses numbers
// alone and the formatter has fixed cases of its own, which helps tell the two apart. Addresses
// are 32-bit host-order numbers throughout.
class TestUdpLinkIpv4 final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsDottedNotation_data();
    void readsDottedNotation();
    void agreesWithInetAton();
    void formatsFourDecimalBytes();
};

void TestUdpLinkIpv4::readsDottedNotation_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected"); // empty: not dotted notation

    const auto row = [](const char* name, QByteArray text, const char* expected) {
        QTest::newRow(name) << text << QString::fromLatin1(expected);
    };
    row("four decimal parts", "192.0.2.17", "192.0.2.17");
    row("leading zero is octal", "010.1.1.1", "8.1.1.1");
    row("octal last part", "10.208.4.020", "10.208.4.16");
    row("three parts, last fills 16 bits", "1.2.3", "1.2.0.3");
    // With three parts the last one covers two bytes: 65535 is 0xFFFF and gives 255.255, while
    // 65536 needs a 17th bit and is refused.
    row("three parts, last at 65535", "1.2.65535", "1.2.255.255");
    row("three parts, last too large", "1.2.65536", "");
    row("two parts", "127.1", "127.0.0.1");
    row("two parts, last at 24 bits", "1.16777215", "1.255.255.255");
    row("two parts, last too large", "1.16777216", "");
    row("hex first part", "0x7f.1", "127.0.0.1");
    row("hex upper case", "0X7F.0XA.0xb.0xFf", "127.10.11.255");
    // 0x100 is 256, which fits the 24 bits left to the last of two parts and spreads over them as
    // 0.1.0.
    row("hex last part of two", "1.0x100", "1.0.1.0");
    row("one decimal part", "3232235777", "192.168.1.1");
    row("one hex part", "0xC0A80101", "192.168.1.1");
    row("one octal part", "030052000401", "192.168.1.1");
    row("all ones", "255.255.255.255", "255.255.255.255");
    row("all ones as one part", "4294967295", "255.255.255.255");
    row("one part beyond 32 bits", "4294967296", "");
    row("hex beyond 32 bits", "0x100000000", "");
    // These 23 digits exceed 64 bits too, so a reader that checks the range only after its sum has
    // wrapped could accept them. The random texts stop at 19 characters and cannot reach this.
    row("many digits", "99999999999999999999999", "");
    row("long hex with leading zeros", "0x00000000000000000000ff", "0.0.0.255");
    row("zero", "0", "0.0.0.0");
    row("double zero", "00", "0.0.0.0");
    row("zeros dotted", "0.0.0.0", "0.0.0.0");
    row("part above 255", "256.1.1.1", "");
    row("last part above 255", "1.2.3.256", "");
    row("empty part", "10..4.20", "");
    row("empty text", "", "");
    row("dot only", ".", "");
    row("leading dot", ".1.2.3", "");
    row("trailing dot", "1.2.3.4.", "");
    row("trailing dot after three", "1.2.3.", "");
    row("five parts", "1.2.3.4.5", "");
    row("8 in octal", "08.1.1.1", "");
    row("9 in octal", "1.2.3.09", "");
    row("prefix without digits", "0x", "");
    row("prefix without digits, dotted", "0x.1.1.1", "");
    row("not a hex digit", "0xg.1.1.1", "");
    row("letter after digits", "1.2.3.4x", "");
    row("plus sign", "+1.2.3.4", "");
    row("minus sign inside", "1.-2.3.4", "");
    row("leading space", " 1.2.3.4", "");
    row("space after a dot", "1. 2.3.4", "");
    row("space ends the text", "1.2.3.4 ", "1.2.3.4");
    row("text after a space is ignored", "1.2.3.4 junk", "1.2.3.4");
    row("tab ends the text", "1.2.3\t9", "1.2.0.3");
    // The explicit length 8 keeps the NUL as part of the text. A C string would end before it and
    // read as a valid address, so this case cannot be compared with inet_aton.
    row("NUL inside", QByteArray("1.2.3.4\0", 8), "");
    row("host name", "localhost", "");
}

void TestUdpLinkIpv4::readsDottedNotation()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const auto address
        = parseDottedIPv4(std::string_view(text.constData(), std::size_t(text.size())));
    if (expected.isEmpty()) {
        // The address is empty when this check passes, so value_or keeps the message expression
        // defined where a plain dereference would not be.
        QVERIFY2(!address, formatIPv4(address.value_or(0)).c_str());
    } else {
        // A failed QVERIFY returns from the method, so the dereference below runs only with a
        // value.
        QVERIFY(address);
        QCOMPARE(QString::fromStdString(formatIPv4(*address)), expected);
    }
}

// Random texts over the characters that matter to the grammar, biased towards
// digits and dots so that many of them are valid.
void TestUdpLinkIpv4::agreesWithInetAton()
{
    static constexpr char alphabet[] = "0123456789012345678901234567890....xXaAfFg \t+";
    // The fixed seed repeats the same texts on every run, so a reported mismatch can be
    // reproduced.
    QRandomGenerator random(20240517);
    int validSeen = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        // The upper bound is exclusive: lengths run from 1 to 19.
        const int length = random.bounded(1, 20);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(sizeof alphabet - 1))];
        in_addr reference {};
        const bool referenceValid = ::inet_aton(text.c_str(), &reference) != 0;
        const auto ours = parseDottedIPv4(text);
        QVERIFY2(bool(ours) == referenceValid, ("\"" + text + "\"").c_str());
        if (ours) {
            // inet_aton stores network byte order, so ntohl is needed before comparing with the
            // reader's host-order value.
            QVERIFY2(*ours == ntohl(reference.s_addr), ("\"" + text + "\"").c_str());
            ++validSeen;
        }
    }
    // Guard against a generator that never exercises the valid paths.
    QVERIFY(validSeen > 1000);
}

void TestUdpLinkIpv4::formatsFourDecimalBytes()
{
    QCOMPARE(formatIPv4(0), std::string("0.0.0.0"));
    QCOMPARE(formatIPv4(0x7f000001), std::string("127.0.0.1"));
    QCOMPARE(formatIPv4(0xc0000a09), std::string("192.0.10.9"));
    QCOMPARE(formatIPv4(0xffffffff), std::string("255.255.255.255"));
}

QTEST_GUILESS_MAIN(TestUdpLinkIpv4)
#include "test_udp_link_ipv4.moc"
