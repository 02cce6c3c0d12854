#pragma once
// The 80-byte command datagram written out from its layout, for every front
// end that sends one (zuvezuzctl send, the bridge): outputs (0..3), zeros,
// the fixed bytes 70..81 (48..59), zeros, PWM (66), zeros, the fixed bytes
// 76..79 (75..78), control (79). Arguments are hexadecimal text.

#include <QByteArray>

inline QByteArray commandFixture(const char* outputs, const char* pwm, const char* control)
{
    return QByteArray::fromHex(QByteArray(outputs) + QByteArray(88, '0')
        + "464748494A4B4C4D4E4F5051" + "000000000000" + pwm + "0000000000000000" + "4C4D4E4F"
        + control);
}
