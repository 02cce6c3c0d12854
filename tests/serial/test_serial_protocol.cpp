// The settings frame, the dump cells and line numbers, and the marker
// tracker, checked against fixtures written from the layouts by hand.
#include <QtTest>

#include "receive_block.h"
#include "settings_frame.h"

#include <string>
#include <vector>

using namespace zuvezuz;

namespace {

QByteArray frameBytes(const SettingsFrame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
}

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Every byte as two hex digits, 00 to FF, typed out rather than computed.
constexpr char kHexOfEveryByte[]
    = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D"
      "2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B"
      "5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F80818283848586878889"
      "8A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7"
      "B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5"
      "E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

} // namespace

// The tests feed bytes straight to the encoder, the dump formatter and the block processor, with
// no port or thread involved. Expected values are literals or a typed-out table, so an error in
// the code's own hex conversion cannot hide in the expectation.
class TestSerialProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsFrame_data();
    void settingsFrame();
    void dumpCellOfNotableBytes_data();
    void dumpCellOfNotableBytes();
    void dumpCellOfEveryByte();
    void dumpLineNumbers_data();
    void dumpLineNumbers();
    void blocksContinueTheLine();
    void marker_data();
    void marker();
    void splitPointsGiveTheSameText_data();
    void splitPointsGiveTheSameText();
};

// A frame is 17 bytes: six for the MAC, four for the IP, two for the port with the high byte
// first, then five spaces. Port 8000 is 0x1F40 and gives 1F 40; port 80 gives 00 50.
void TestSerialProtocol::settingsFrame_data()
{
    QTest::addColumn<QList<int>>("mac");
    QTest::addColumn<QList<int>>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("expectedHex");

    QTest::newRow("window defaults")
        << QList<int> { 1, 51, 10, 208, 4, 20 } << QList<int> { 10, 208, 4, 20 } << 8000
        << QByteArray("01 33 0A D0 04 14 0A D0 04 14 1F 40 20 20 20 20 20");
    QTest::newRow("minus one everywhere")
        << QList<int> { -1, -1, -1, -1, -1, -1 } << QList<int> { -1, -1, -1, -1 } << -1
        << QByteArray("FF FF FF FF FF FF FF FF FF FF FF FF 20 20 20 20 20");
    QTest::newRow("port below 256")
        << QList<int> { 0, 0, 0, 0, 0, 0 } << QList<int> { 192, 168, 0, 1 } << 80
        << QByteArray("00 00 00 00 00 00 C0 A8 00 01 00 50 20 20 20 20 20");
    QTest::newRow("port 255 and 256")
        << QList<int> { 0, 0, 0, 0, 0, 255 } << QList<int> { 0, 0, 0, 0 } << 256
        << QByteArray("00 00 00 00 00 FF 00 00 00 00 01 00 20 20 20 20 20");
    // Values out of range are cut, not rejected. 257 becomes 01, 511 becomes FF, -256 becomes 00,
    // and 1000, which is 0x3E8, becomes E8. The port keeps its low 16 bits, so 0x00051234 gives 12
    // 34.
    QTest::newRow("only low bits are kept")
        << QList<int> { 257, 511, -256, 0x12345678, 0, 0 } << QList<int> { 1000, 0, 0, 0 }
        << 0x00051234 << QByteArray("01 FF 00 78 00 00 E8 00 00 00 12 34 20 20 20 20 20");
}

void TestSerialProtocol::settingsFrame()
{
    QFETCH(QList<int>, mac);
    QFETCH(QList<int>, ip);
    QFETCH(int, port);
    QFETCH(QByteArray, expectedHex);

    EepromSettings settings;
    // std::copy does not check the target's size, so a row must not list more than six MAC or four
    // IP values.
    std::copy(mac.begin(), mac.end(), settings.mac.begin());
    std::copy(ip.begin(), ip.end(), settings.ip.begin());
    settings.port = port;
    QCOMPARE(frameBytes(encodeSettingsFrame(settings)).toHex(' ').toUpper(), expectedHex);
}

// A cell is always seven characters: the byte as shown, a space, 0x with two upper-case digits,
// and a space. NUL, TAB, LF and CR are shown as a percent sign.
void TestSerialProtocol::dumpCellOfNotableBytes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("letter A") << 0x41 << QByteArray("A 0x41 ");
    QTest::newRow("CR") << 0x0D << QByteArray("% 0x0D ");
    QTest::newRow("LF") << 0x0A << QByteArray("% 0x0A ");
    QTest::newRow("NUL") << 0x00 << QByteArray("% 0x00 ");
    QTest::newRow("TAB") << 0x09 << QByteArray("% 0x09 ");
    // A real percent sign looks just like a masked byte; the hex part alone tells them apart.
    QTest::newRow("percent sign itself") << 0x25 << QByteArray("% 0x25 ");
    QTest::newRow("space") << 0x20 << QByteArray("  0x20 ");
    // The space ends the \x01 escape, so the literal starts with one raw byte followed by readable
    // text.
    QTest::newRow("other control character stays raw") << 0x01 << QByteArray("\x01 0x01 ");
    QTest::newRow("DEL") << 0x7F << QByteArray("\x7F 0x7F ");
    QTest::newRow("high byte") << 0xFF << QByteArray("\xFF 0xFF ");
    QTest::newRow("lower-case hex digits never") << 0xAB << QByteArray("\xAB 0xAB ");
}

void TestSerialProtocol::dumpCellOfNotableBytes()
{
    QFETCH(int, byte);
    QFETCH(QByteArray, cell);
    const DumpCell got = FormatDumpCell(std::uint8_t(byte));
    QCOMPARE(QByteArray(got.data(), int(got.size())), cell);
}

void TestSerialProtocol::dumpCellOfEveryByte()
{
    // These are the bytes replaced by a percent sign; every other value, control characters
    // included, must appear raw.
    const std::vector<int> masked { 0x00, 0x09, 0x0A, 0x0D };
    for (int b = 0; b < 256; ++b) {
        const char shown
            = std::find(masked.begin(), masked.end(), b) != masked.end() ? '%' : char(b);
        // The table holds two digits per byte, so byte 0x41, which is 65, is read at offset 130.
        // The explicit lengths here and in the comparison keep embedded NULs from ending a string
        // early.
        const std::string expected
            = std::string(1, shown) + " 0x" + std::string(kHexOfEveryByte + 2 * b, 2) + " ";
        const DumpCell got = FormatDumpCell(std::uint8_t(b));
        QCOMPARE(std::string(got.data(), got.size()), expected);
    }
}

void TestSerialProtocol::dumpLineNumbers_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("lineBreak");
    // The break after the 16 * line-th byte since the start.
    QTest::newRow("16th byte") << 1 << QByteArray("\r\n01 ");
    QTest::newRow("32nd byte") << 2 << QByteArray("\r\n02 ");
    QTest::newRow("160th byte") << 10 << QByteArray("\r\n0A ");
    QTest::newRow("4080th byte") << 255 << QByteArray("\r\nFF ");
    QTest::newRow("4096th byte") << 256 << QByteArray("\r\n00 ");
    QTest::newRow("4112th byte") << 257 << QByteArray("\r\n01 ");
}

void TestSerialProtocol::dumpLineNumbers()
{
    QFETCH(int, line);
    QFETCH(QByteArray, lineBreak);

    DumpFormatter formatter;
    std::string text;
    for (int i = 0; i < 16 * line; ++i)
        formatter.appendCell('a', text);
    // Each full line is 16 cells of 7 characters and a 5-character break;
    // the first line has no number in front.
    const std::size_t lineLength = 16 * 7 + 5;
    // The break is written together with the 16th cell, not ahead of the 17th, so one full line
    // already measures 16 * 7 + 5 = 117 characters. That is also why no cells are counted in the
    // current line at the end.
    QCOMPARE(text.size(), lineLength * std::size_t(line));
    QCOMPARE(QByteArray::fromStdString(text.substr(text.size() - 5)), lineBreak);
    QCOMPARE(text.substr(0, 7), std::string("a 0x61 "));
    QCOMPARE(formatter.cellsInLine(), 0);
}

// The position in the line lives in the processor and carries over from block to block, while
// dumpText holds the text of the latest block alone. Four cells from the first block plus twelve
// from the second make 16, which puts break 01 after the letter l.
void TestSerialProtocol::blocksContinueTheLine()
{
    ReceiveBlockProcessor processor;
    BlockDisplay out;
    processor.process(bytesOf(QByteArray("AB\r\n")), out);
    QCOMPARE(QByteArray::fromStdString(out.dumpText), QByteArray("A 0x41 B 0x42 % 0x0D % 0x0A "));

    // 4 + 20 bytes: the break comes after the 12th byte of this block.
    processor.process(bytesOf(QByteArray("abcdefghijklmnopqrst")), out);
    QCOMPARE(QByteArray::fromStdString(out.dumpText),
        QByteArray(
            "a 0x61 b 0x62 c 0x63 d 0x64 e 0x65 f 0x66 g 0x67 h 0x68 i 0x69 j 0x6A k 0x6B l 0x6C "
            "\r\n01 m 0x6D n 0x6E o 0x6F p 0x70 q 0x71 r 0x72 s 0x73 t 0x74 "));

    // A NUL does not cut the block short.
    processor.process(bytesOf(QByteArray("x\0y", 3)), out);
    QCOMPARE(QByteArray::fromStdString(out.dumpText), QByteArray("x 0x78 % 0x00 y 0x79 "));
}

// The tracker looks for the letters of VERSION in order and skips whatever does not match, without
// starting over. After VERS it waits for I, so the O and N of VERSON are passed by and a later ION
// completes the word. In VErSION it waits for a capital R that never comes.
void TestSerialProtocol::marker_data()
{
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::addColumn<QList<int>>("completionsPerBlock");

    QTest::newRow("one block") << QList<QByteArray> { "xxVERSIONyy" } << QList<int> { 1 };
    QTest::newRow("split over blocks")
        << QList<QByteArray> { "VER", "SI", "ON" } << QList<int> { 0, 0, 1 };
    QTest::newRow("doubled V") << QList<QByteArray> { "VVERSION" } << QList<int> { 1 };
    QTest::newRow("bytes between the letters")
        << QList<QByteArray> { "V1E2R3S4I5O6N" } << QList<int> { 1 };
    QTest::newRow("VERSON then ION")
        << QList<QByteArray> { "VERSON", "board ION" } << QList<int> { 0, 1 };
    QTest::newRow("lower case never")
        << QList<QByteArray> { "version", "Version" } << QList<int> { 0, 0 };
    QTest::newRow("mixed case stalls") << QList<QByteArray> { "VErSION" } << QList<int> { 0 };
    QTest::newRow("twice in one block")
        << QList<QByteArray> { "VERSIONVERSION" } << QList<int> { 2 };
    QTest::newRow("announces again later")
        << QList<QByteArray> { "VERSION 1", "VERSION 2" } << QList<int> { 1, 1 };
    QTest::newRow("NUL between letters")
        << QList<QByteArray> { QByteArray("VER\0SION", 8) } << QList<int> { 1 };
}

void TestSerialProtocol::marker()
{
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(QList<int>, completionsPerBlock);

    // One processor serves all blocks of a row, so a word begun in one block can finish in the
    // next. The completion count, in contrast, starts afresh with each call, as the row expecting
    // 1 and 1 shows.
    ReceiveBlockProcessor processor;
    BlockDisplay out;
    QList<int> got;
    for (const QByteArray& block : blocks) {
        processor.process(bytesOf(block), out);
        got << out.markerCompletions;
    }
    QCOMPARE(got, completionsPerBlock);
}

void TestSerialProtocol::splitPointsGiveTheSameText_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("one block") << QList<int> {};
    QTest::newRow("inside the marker word") << QList<int> { 20, 23 };
    QTest::newRow("at a line end") << QList<int> { 16, 32 };
    QTest::newRow("uneven") << QList<int> { 1, 5, 17, 33, 34, 64 };
    QList<int> everyByte;
    for (int i = 1; i < 70; ++i)
        everyByte << i;
    QTest::newRow("every byte alone") << everyByte;
}

void TestSerialProtocol::splitPointsGiveTheSameText()
{
    QFETCH(QList<int>, cuts);
    static const char kText[]
        = "Board ready\r\n\0\tVERSION 1.2 % done, VERSON.. I O N\xFF\x80 tail end!";
    // sizeof minus one keeps the NUL inside the text and drops the terminating one. The text has
    // 61 bytes and nine z characters fill it up to 70.
    QByteArray stream(kText, sizeof kText - 1);
    stream += QByteArray(70 - stream.size(), 'z');

    auto run = [&](const QList<int>& cutsAt) {
        ReceiveBlockProcessor processor;
        BlockDisplay out;
        std::string text;
        int completions = 0;
        int from = 0;
        QList<int> bounds = cutsAt;
        // The end of the stream is added as the last bound, so an empty list of cuts yields a
        // single block and the bytes after the last cut are not lost.
        bounds << int(stream.size());
        for (int to : bounds) {
            // The temporary from mid() lives until the end of this statement, so the borrowed span
            // stays valid for the whole call.
            processor.process(bytesOf(stream.mid(from, to - from)), out);
            text += out.dumpText;
            completions += out.markerCompletions;
            from = to;
        }
        return std::pair(text, completions);
    };
    const auto whole = run({});
    const auto cut = run(cuts);
    QCOMPARE(cut.first, whole.first);
    // The first completion is the plain VERSION. The second starts in VERSON, skips its O and N
    // while waiting for I, and ends with the spaced-out I O N.
    QCOMPARE(cut.second, 2);
    // 70 cells of 7 characters fill four lines of 16 with six cells left over, so there are four
    // breaks of 5 characters, 510 in all.
    QCOMPARE(whole.first.size(), std::size_t(70 * 7 + 4 * 5));
}

// These tests need no event loop, so they run without an application object.
QTEST_APPLESS_MAIN(TestSerialProtocol)
#include "test_serial_protocol.moc"
