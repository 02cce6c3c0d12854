// The command datagram against byte layouts written out by hand from its table.
#include <QtTest>

#include "command_datagram.h"

using namespace zuvezuz;

// A row pairs six positions with the 80 bytes they must become. The single test uses the row in
// both directions, encoding the positions and decoding the hand-written bytes, so an error made
// alike in encoder and decoder does not cancel out.
class TestCommandDatagram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
};

// fromHex() skips the blanks between groups. Five lines of 16 bytes put offset 64 at the start of
// the last line, which makes offsets in it easy to count.
void TestCommandDatagram::layout_data()
{
    QTest::addColumn<QList<int>>("positions"); // UpDown2, 6, 9, 10, UpDown11, UpDown1
    QTest::addColumn<QByteArray>("expected"); // 80 bytes, 16 per line

    // Bytes 48..59 hold 46..51 hex and 75..78 hold 4C..4F in every datagram.
    QTest::newRow("all up-downs at 0")
        << QList<int> { 0, 0, 0, 0, 0, 0 }
        << QByteArray::fromHex("00000000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "46474849 4A4B4C4D 4E4F5051 00000000"
                               "00000000 00000000 0000004C 4D4E4F00");
    // The control value is the very last byte: 100 is 64 hex, at offset 79.
    QTest::newRow("UpDown1 at 100") << QList<int> { 0, 0, 0, 0, 0, 100 }
                                    << QByteArray::fromHex("00000000 00000000 00000000 00000000"
                                                           "00000000 00000000 00000000 00000000"
                                                           "00000000 00000000 00000000 00000000"
                                                           "46474849 4A4B4C4D 4E4F5051 00000000"
                                                           "00000000 00000000 0000004C 4D4E4F64");
    // FF is the third byte of the last line, offset 66.
    QTest::newRow("UpDown11 at 255") << QList<int> { 0, 0, 0, 0, 255, 0 }
                                     << QByteArray::fromHex("00000000 00000000 00000000 00000000"
                                                            "00000000 00000000 00000000 00000000"
                                                            "00000000 00000000 00000000 00000000"
                                                            "46474849 4A4B4C4D 4E4F5051 00000000"
                                                            "0000FF00 00000000 0000004C 4D4E4F00");
    // Six different values, so two swapped fields cannot go unnoticed. PWM 7 lands at 66 and
    // control 9 at 79.
    QTest::newRow("each output in its own byte")
        << QList<int> { 1, 2, 128, 255, 7, 9 }
        << QByteArray::fromHex("010280FF 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "46474849 4A4B4C4D 4E4F5051 00000000"
                               "00000700 00000000 0000004C 4D4E4F09");
    // Higher bits are dropped, with no clamping: 0x1FF becomes FF, -1 becomes FF, 256 becomes 00
    // and 0x1234 becomes 34. Clamping would have turned 256 into FF.
    QTest::newRow("only the low 8 bits of a position")
        << QList<int> { 0x1FF, -1, 256, 0, 0x1234, 0x100 }
        << QByteArray::fromHex("FFFF0000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "00000000 00000000 00000000 00000000"
                               "46474849 4A4B4C4D 4E4F5051 00000000"
                               "00003400 00000000 0000004C 4D4E4F00");
}

void TestCommandDatagram::layout()
{
    QFETCH(QList<int>, positions);
    QFETCH(QByteArray, expected);
    // Guards the hand-written row itself. The decoder below is told to read kDatagramSize bytes
    // from it, so a missing digit must stop the test before that.
    QCOMPARE(expected.size(), 80);

    CommandPositions in;
    in.outputs = { positions[0], positions[1], positions[2], positions[3] };
    in.pwm = positions[4];
    in.control = positions[5];
    const CommandDatagram bytes = encodeCommandDatagram(in);
    // Comparing hex text makes a mismatch readable, byte by byte, in the failure output.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(' '),
        expected.toHex(' '));

    // The board reads back what was sent.
    const CommandFields fields = decodeCommandDatagram(std::span<const std::uint8_t, kDatagramSize>(
        reinterpret_cast<const std::uint8_t*>(expected.constData()), kDatagramSize));
    // The decoder was given the expected bytes and not the encoder's output, so it is tested by
    // itself. Masking with 0xFF gives what survives the trip: -1 comes back as 255.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(fields.outputs[i], std::uint8_t(positions[i] & 0xFF));
    QCOMPARE(fields.pwm, std::uint8_t(positions[4] & 0xFF));
    QCOMPARE(fields.control, std::uint8_t(positions[5] & 0xFF));
}

QTEST_GUILESS_MAIN(TestCommandDatagram)
#include "test_command_datagram.moc"
