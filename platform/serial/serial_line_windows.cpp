// The line itself on a Windows COM port: speed, character format and flow
// control through the DCB, DTR through EscapeCommFunction.
#include "serial_port_windows.h"

#include "port_trace.h"

namespace zuvezuz::serial {

std::optional<LineSettings> WindowsSerialPort::lineSettings() const
{
    std::shared_lock handleGuard(deviceLock_);
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (closing_ || !::GetCommState(handle_, &dcb))
        return std::nullopt;
    LineSettings settings;
    settings.baudRate = dcb.BaudRate;
    settings.dataBits = dcb.ByteSize;
    // Mark and space parity have no value of their own here.
    settings.parity = dcb.Parity == NOPARITY ? Parity::None
        : dcb.Parity == ODDPARITY            ? Parity::Odd
                                             : Parity::Even;
    settings.stopBits = dcb.StopBits == ONESTOPBIT ? StopBits::One : StopBits::Two;
    settings.binary = dcb.fBinary && !dcb.fNull;
    settings.parityCheck = dcb.fParity;
    settings.xonXoffOutput = dcb.fOutX;
    settings.xonXoffInput = dcb.fInX;
    return settings;
}

bool WindowsSerialPort::setLineSettings(const LineSettings& settings)
{
    if (settings.baudRate == 0 || settings.dataBits < 5 || settings.dataBits > 8)
        return false;
    {
        std::shared_lock handleGuard(deviceLock_);
        DCB dcb {};
        dcb.DCBlength = sizeof dcb;
        if (closing_ || !::GetCommState(handle_, &dcb))
            return false;
        // Members the settings do not name keep what the driver reports
        // (hardware flow control, DTR and RTS control, the special characters).
        dcb.BaudRate = settings.baudRate;
        dcb.ByteSize = BYTE(settings.dataBits);
        dcb.Parity = settings.parity == Parity::None ? NOPARITY
            : settings.parity == Parity::Odd         ? ODDPARITY
                                                     : EVENPARITY;
        dcb.StopBits = settings.stopBits == StopBits::One ? ONESTOPBIT : TWOSTOPBITS;
        // Windows transfers nothing but binary; a NUL is kept unless fNull.
        dcb.fBinary = TRUE;
        dcb.fNull = settings.binary ? FALSE : TRUE;
        dcb.fParity = settings.parityCheck ? TRUE : FALSE;
        dcb.fOutX = settings.xonXoffOutput ? TRUE : FALSE;
        dcb.fInX = settings.xonXoffInput ? TRUE : FALSE;
        dcb.XonLim = 100;
        dcb.XoffLim = 100;
        if (!::SetCommState(handle_, &dcb)) {
            portTrace("line settings on %s: refused with %u", devicePath().c_str(),
                unsigned(::GetLastError()));
            return false;
        }
    }
    // What shapes the characters on the wire must have been taken as given.
    const std::optional<LineSettings> applied = lineSettings();
    return applied && applied->baudRate == settings.baudRate
        && applied->dataBits == settings.dataBits && applied->parity == settings.parity
        && applied->stopBits == settings.stopBits;
}

void WindowsSerialPort::setDtr(bool raised)
{
    std::shared_lock handleGuard(deviceLock_);
    if (closing_ || gone_)
        return;
    if (!::EscapeCommFunction(handle_, raised ? SETDTR : CLRDTR))
        portTrace("DTR on %s: %u", devicePath().c_str(), unsigned(::GetLastError()));
}

} // namespace zuvezuz::serial
