// The line itself on a POSIX terminal: speed, character format and flow
// control through termios, DTR and the error counters through ioctl.
#include "serial_port_posix.h"

#include "port_trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace zuvezuz::serial {

namespace {

    struct BaudEntry {
        std::uint32_t rate;
        speed_t code;
    };

    // The one list of supported speeds, searched both ways: speedCode refuses a rate that is not
    // here, and speedRate reports 0 for a code that is not here.
    constexpr std::array<BaudEntry, 12> kBaudRates { {
        { 300, B300 },
        { 600, B600 },
        { 1200, B1200 },
        { 2400, B2400 },
        { 4800, B4800 },
        { 9600, B9600 },
        { 19200, B19200 },
        { 38400, B38400 },
        { 57600, B57600 },
        { 115200, B115200 },
        { 230400, B230400 },
        { 460800, B460800 },
    } };

    // Rate 0 has no entry, so B0, which would hang up the line, cannot be requested by way of the
    // settings.
    std::optional<speed_t> speedCode(std::uint32_t rate)
    {
        for (const BaudEntry& entry : kBaudRates)
            if (entry.rate == rate)
                return entry.code;
        return std::nullopt;
    }

    std::uint32_t speedRate(speed_t code)
    {
        for (const BaudEntry& entry : kBaudRates)
            if (entry.code == code)
                return entry.rate;
        return 0;
    }

} // namespace

std::optional<LineSettings> PosixSerialPort::lineSettings() const
{
    // closing_ is tested under the lock and before fd_ is used; the shared mode lets other threads
    // work on the device at the same time.
    std::shared_lock fdGuard(deviceLock_);
    termios tio {};
    if (closing_ || ::tcgetattr(fd_, &tio) != 0)
        return std::nullopt;
    LineSettings settings;
    settings.baudRate = speedRate(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        settings.dataBits = 5;
        break;
    case CS6:
        settings.dataBits = 6;
        break;
    case CS7:
        settings.dataBits = 7;
        break;
    default:
        settings.dataBits = 8;
        break;
    }
    // PARODD counts only while PARENB is set, so parity being enabled is tested first.
    settings.parity = !(tio.c_cflag & PARENB) ? Parity::None
        : (tio.c_cflag & PARODD)              ? Parity::Odd
                                              : Parity::Even;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    // Binary means that none of these translations is on. A single one left, such as ICRNL, which
    // turns a received 0x0D into 0x0A, makes it false.
    settings.binary = !(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(tio.c_oflag & OPOST)
        && !(tio.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | IGNBRK | BRKINT));
    settings.parityCheck = tio.c_iflag & INPCK;
    settings.xonXoffOutput = tio.c_iflag & IXON;
    settings.xonXoffInput = tio.c_iflag & IXOFF;
    return settings;
}

bool PosixSerialPort::setLineSettings(const LineSettings& settings)
{
    // Checked before the device is touched, so a refused request changes nothing; the range check
    // also keeps the index into kSizes valid.
    const std::optional<speed_t> speed = speedCode(settings.baudRate);
    if (!speed || settings.dataBits < 5 || settings.dataBits > 8)
        return false;
    {
        // The block releases deviceLock_ before lineSettings() takes it again below, since a
        // thread must not lock a shared mutex it already holds.
        std::shared_lock fdGuard(deviceLock_);
        termios tio {};
        if (closing_ || ::tcgetattr(fd_, &tio) != 0)
            return false;
        // Flags the settings do not name keep what the driver reports
        // (hardware flow control, HUPCL, the special characters).
        ::cfsetispeed(&tio, *speed);
        ::cfsetospeed(&tio, *speed);
        constexpr std::array<tcflag_t, 4> kSizes { CS5, CS6, CS7, CS8 };
        // The old size bits are cleared first, as CSIZE is a field and not a single flag; 7 data
        // bits give index 2, CS7.
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[settings.dataBits - 5];
        // Cleared before the new format is set, or a change from odd to even parity would keep
        // PARODD and stay odd.
        tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        if (settings.parity != Parity::None)
            tio.c_cflag |= PARENB | (settings.parity == Parity::Odd ? PARODD : 0);
        if (settings.stopBits == StopBits::Two)
            tio.c_cflag |= CSTOPB;
        // The line carries no modem handshake; reads must not wait for carrier.
        tio.c_cflag |= CREAD | CLOCAL;
        if (settings.binary) {
            tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
            tio.c_oflag &= ~OPOST;
            tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        }
        tio.c_iflag = settings.parityCheck ? (tio.c_iflag | INPCK) : (tio.c_iflag & ~INPCK);
        tio.c_iflag
            = settings.xonXoffOutput ? (tio.c_iflag | IXON) : (tio.c_iflag & ~(IXON | IXANY));
        tio.c_iflag = settings.xonXoffInput ? (tio.c_iflag | IXOFF) : (tio.c_iflag & ~IXOFF);
        // Reads never block in the driver: waiting is done with poll().
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
            return false;
    }
    // tcsetattr succeeds when any part was taken; insist on all of it.
    const std::optional<LineSettings> applied = lineSettings();
    // The read-back compares the whole of the settings, so a flag that the driver silently ignored
    // makes the call fail although tcsetattr succeeded.
    return applied && *applied == settings;
}

void PosixSerialPort::setDtr(bool raised)
{
    std::shared_lock fdGuard(deviceLock_);
    if (closing_)
        return;
    // TIOCMBIS and TIOCMBIC change just the bits given here, so RTS keeps its state.
    int line = TIOCM_DTR;
    if (::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &line) != 0)
        portTrace("DTR on %s: %s", devicePath().c_str(), std::strerror(errno));
}

void PosixSerialPort::takeErrorSnapshot()
{
    // Sets the baseline for takeLineErrors: the driver's counters run on from before, and without
    // it old errors would show up as new ones. If the ioctl fails, hasErrorCounters_ is left as it
    // was.
    serial_icounter_struct counts {};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return;
    hasErrorCounters_ = true;
    std::lock_guard guard(stateLock_);
    errorSnapshot_
        = { counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun };
}

LineStatus PosixSerialPort::queryStatus()
{
    std::shared_lock fdGuard(deviceLock_);
    if (closing_ || gone_)
        return {};
    int queued = 0;
    // A failure here returns before takeLineErrors, so errors not yet reported wait for the next
    // query.
    if (::ioctl(fd_, FIONREAD, &queued) != 0)
        return {};
    return { true, takeLineErrors(), static_cast<std::uint32_t>(std::max(queued, 0)) };
}

std::uint32_t PosixSerialPort::takeLineErrors()
{
    // Devices without error counters (pseudo-terminals) report no errors.
    serial_icounter_struct counts {};
    // Uses fd_ without taking deviceLock_ itself; queryStatus calls it with that lock held, and
    // stateLock_ is taken inside it, in that order.
    if (!hasErrorCounters_ || ::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return 0;
    std::uint32_t errors = 0;
    std::lock_guard guard(stateLock_);
    const ErrorCounts& last = errorSnapshot_;
    // Any difference counts, so a counter that wraps around is still noticed. With 3 framing
    // errors in the snapshot and 5 now, kErrFrame is set once, without saying how many there were.
    if (counts.buf_overrun != last.bufOverrun)
        errors |= kErrRxOver;
    if (counts.overrun != last.overrun)
        errors |= kErrOverrun;
    if (counts.parity != last.parity)
        errors |= kErrRxParity;
    if (counts.frame != last.frame)
        errors |= kErrFrame;
    if (counts.brk != last.brk)
        errors |= kErrBreak;
    // Moving the snapshot on makes each change show up in one query only; the next one, still
    // reading 5, reports no framing error.
    errorSnapshot_
        = { counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun };
    return errors;
}

} // namespace zuvezuz::serial
