#include "serial_port.h"

#include "port_names.h"
#include "port_trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zuvezuz::serial {

namespace {

    using Clock = std::chrono::steady_clock;

    struct BaudEntry {
        std::uint32_t rate;
        speed_t code;
    };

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

    void drainEventFd(int fd)
    {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd, &value, sizeof value);
    }

    void signalEventFd(int fd)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }

    void setRecord(IoRecord* record)
    {
        if (record && record->event)
            record->event->set();
    }

    void resetRecord(IoRecord* record)
    {
        if (record && record->event)
            record->event->reset();
    }

    // Milliseconds left until the deadline (none: no limit, -1 for poll).
    int remainingMs(std::optional<Clock::time_point> deadline)
    {
        if (!deadline)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    std::optional<Clock::time_point> deadlineFor(
        std::uint32_t multiplier, std::uint32_t constant, std::size_t count)
    {
        const std::uint64_t total = std::uint64_t { multiplier } * count + constant;
        if (total == 0)
            return std::nullopt;
        return Clock::now() + std::chrono::milliseconds(total);
    }

} // namespace

std::unique_ptr<SerialPort> SerialPort::open(std::string_view portName, int* error)
{
    const std::optional<std::string> path = devicePathForPort(portName);
    if (!path) {
        if (error)
            *error = ENODEV;
        return nullptr;
    }
    return openDevice(*path, error);
}

std::unique_ptr<SerialPort> SerialPort::openDevice(const std::string& path, int* error)
{
    auto fail = [&](int reason) -> std::unique_ptr<SerialPort> {
        portTrace("open %s: %s", path.c_str(), std::strerror(reason));
        if (error)
            *error = reason;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(ENOTTY);
    }
    // The lock keeps out every opener that locks too, root included (root
    // passes TIOCEXCL); TIOCEXCL keeps out the openers that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return fail(reason);
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
        portTrace("TIOCEXCL on %s: %s", path.c_str(), std::strerror(errno));

    std::array<int, 3> wakeFds {};
    for (int& wakeFd : wakeFds) {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            const int reason = errno;
            for (int made : wakeFds)
                if (made > 0)
                    ::close(made);
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return fail(reason);
        }
    }
    std::unique_ptr<SerialPort> port(new SerialPort(path, fd, wakeFds));
    port->takeErrorSnapshot();
    return port;
}

SerialPort::SerialPort(std::string path, int fd, std::array<int, 3> wakeFds)
    : path_(std::move(path)), fd_(fd)
{
    waitSide_.fd = wakeFds[0];
    readSide_.fd = wakeFds[1];
    writeSide_.fd = wakeFds[2];
}

SerialPort::~SerialPort()
{
    close();
    for (const WakeSide* side : { &waitSide_, &readSide_, &writeSide_ })
        ::close(side->fd);
}

bool SerialPort::isOpen() const { return !closing_.load() && !hungUp_.load(); }

std::optional<std::uint64_t> SerialPort::beginPending(WakeSide& side)
{
    std::lock_guard guard(stateLock_);
    if (closing_)
        return std::nullopt;
    // A wake written for an operation that has ended meanwhile is stale.
    drainWake(side);
    side.pending = true;
    return side.generation;
}

void SerialPort::endPending(WakeSide& side)
{
    std::lock_guard guard(stateLock_);
    side.pending = false;
}

void SerialPort::abortPending(WakeSide& side)
{
    ++side.generation;
    if (side.pending)
        signalWake(side);
}

void SerialPort::signalWake(WakeSide& side)
{
    signalEventFd(side.fd);
    side.signalled = true;
}

void SerialPort::drainWake(WakeSide& side)
{
    // Only a written eventfd needs a read: one system call less per block.
    if (!side.signalled)
        return;
    drainEventFd(side.fd);
    side.signalled = false;
}

bool SerialPort::wokenByAbort(WakeSide& side, std::uint64_t generation)
{
    std::lock_guard guard(stateLock_);
    drainWake(side);
    if (side.generation == generation)
        return false;
    side.cancelRequested = false;
    return true;
}

// How a pending read or write ends when its wait ends without the device
// being ready: aborted by a purge or close, the device gone, or the time-out
// (which completes the operation short, with the count it got).
IoResult SerialPort::resultOfEndedWait(WaitEnd end, std::uint32_t count)
{
    switch (end) {
    case WaitEnd::Aborted:
        return { IoOutcome::FailedAfterWait, count, ECANCELED };
    case WaitEnd::Gone:
        return { IoOutcome::FailedAfterWait, count, EIO };
    default:
        return { IoOutcome::CompletedAfterWait, count, 0 };
    }
}

SerialPort::WaitEnd SerialPort::waitDevice(
    WakeSide& side, std::uint64_t generation, short events, Deadline deadline, int intervalMs)
{
    for (;;) {
        int timeoutMs = remainingMs(deadline);
        if (intervalMs > 0)
            timeoutMs = timeoutMs < 0 ? intervalMs : std::min(timeoutMs, intervalMs);
        std::array<pollfd, 2> fds { { { side.fd, POLLIN, 0 }, { fd_, events, 0 } } };
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitEnd::Gone;
        }
        if (ready == 0)
            return WaitEnd::TimedOut;
        if (fds[0].revents && wokenByAbort(side, generation))
            return WaitEnd::Aborted;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            markGone();
            return WaitEnd::Gone;
        }
        if (fds[1].revents & events)
            return WaitEnd::Ready;
    }
}

void SerialPort::markGone()
{
    if (!hungUp_.exchange(true))
        portTrace("%s hung up", path_.c_str());
}

bool SerialPort::hangupPending() const
{
    pollfd entry { fd_, POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void SerialPort::setEventMask(std::uint32_t mask)
{
    eventMask_.store(mask);
    std::lock_guard guard(stateLock_);
    abortPending(waitSide_);
}

std::uint32_t SerialPort::eventMask() const { return eventMask_.load(); }

void SerialPort::cancelWait()
{
    std::lock_guard guard(stateLock_);
    // Sticky: a cancel that finds no wait pending ends the next one, so a
    // stop request between the caller's test and its wait is not lost.
    waitSide_.cancelRequested = true;
    ++waitSide_.generation;
    signalWake(waitSide_);
}

std::uint32_t SerialPort::waitEvent(IoRecord* record)
{
    resetRecord(record);
    std::shared_lock fdGuard(fdLock_);
    std::uint64_t generation;
    bool watchDevice;
    {
        std::lock_guard guard(stateLock_);
        if (waitSide_.cancelRequested) {
            waitSide_.cancelRequested = false;
            setRecord(record);
            return 0;
        }
        drainWake(waitSide_);
        waitSide_.pending = true;
        generation = waitSide_.generation;
        watchDevice = !closing_ && !hungUp_ && (eventMask_.load() & kEvRxChar);
    }
    // A closed or vanished device is not polled (it would report a hang-up
    // at once, over and over): only a mask change, purge or cancel ends it.
    if (!watchDevice)
        fdGuard.unlock();

    std::uint32_t events = 0;
    for (;;) {
        std::array<pollfd, 2> fds { { { waitSide_.fd, POLLIN, 0 },
            { watchDevice ? fd_ : -1, POLLIN, 0 } } };
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents && wokenByAbort(waitSide_, generation))
            break;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            markGone();
            break;
        }
        if (fds[1].revents & POLLIN) {
            events = kEvRxChar;
            break;
        }
    }
    endPending(waitSide_);
    setRecord(record);
    return events;
}

void SerialPort::purge()
{
    {
        std::lock_guard guard(stateLock_);
        abortPending(waitSide_);
        abortPending(readSide_);
        abortPending(writeSide_);
    }
    std::shared_lock fdGuard(fdLock_);
    if (!closing_)
        ::tcflush(fd_, TCIOFLUSH);
}

void SerialPort::setTimeouts(const Timeouts& timeouts)
{
    std::lock_guard guard(stateLock_);
    timeouts_ = timeouts;
}

Timeouts SerialPort::timeouts() const
{
    std::lock_guard guard(stateLock_);
    return timeouts_;
}

std::optional<LineSettings> SerialPort::lineSettings() const
{
    std::shared_lock fdGuard(fdLock_);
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
    settings.parity = !(tio.c_cflag & PARENB) ? Parity::None
        : (tio.c_cflag & PARODD)              ? Parity::Odd
                                              : Parity::Even;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    settings.binary = !(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(tio.c_oflag & OPOST)
        && !(tio.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | IGNBRK | BRKINT));
    settings.parityCheck = tio.c_iflag & INPCK;
    settings.xonXoffOutput = tio.c_iflag & IXON;
    settings.xonXoffInput = tio.c_iflag & IXOFF;
    return settings;
}

bool SerialPort::setLineSettings(const LineSettings& settings)
{
    const std::optional<speed_t> speed = speedCode(settings.baudRate);
    if (!speed || settings.dataBits < 5 || settings.dataBits > 8)
        return false;
    {
        std::shared_lock fdGuard(fdLock_);
        termios tio {};
        if (closing_ || ::tcgetattr(fd_, &tio) != 0)
            return false;
        // Flags the settings do not name keep what the driver reports
        // (hardware flow control, HUPCL, the special characters).
        ::cfsetispeed(&tio, *speed);
        ::cfsetospeed(&tio, *speed);
        constexpr std::array<tcflag_t, 4> kSizes { CS5, CS6, CS7, CS8 };
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[settings.dataBits - 5];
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
    return applied && *applied == settings;
}

void SerialPort::setDtr(bool raised)
{
    std::shared_lock fdGuard(fdLock_);
    if (closing_)
        return;
    int line = TIOCM_DTR;
    if (::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &line) != 0)
        portTrace("DTR on %s: %s", path_.c_str(), std::strerror(errno));
}

void SerialPort::takeErrorSnapshot()
{
    serial_icounter_struct counts {};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return;
    hasErrorCounters_ = true;
    std::lock_guard guard(stateLock_);
    errorSnapshot_
        = { counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun };
}

LineStatus SerialPort::queryStatus()
{
    std::shared_lock fdGuard(fdLock_);
    if (closing_ || hungUp_)
        return {};
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0)
        return {};
    return { true, takeLineErrors(), static_cast<std::uint32_t>(std::max(queued, 0)) };
}

std::uint32_t SerialPort::takeLineErrors()
{
    // Devices without error counters (pseudo-terminals) report no errors.
    serial_icounter_struct counts {};
    if (!hasErrorCounters_ || ::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return 0;
    std::uint32_t errors = 0;
    std::lock_guard guard(stateLock_);
    const ErrorCounts& last = errorSnapshot_;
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
    errorSnapshot_
        = { counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun };
    return errors;
}

IoResult SerialPort::read(std::span<std::uint8_t> buffer, IoRecord* record)
{
    resetRecord(record);
    std::shared_lock fdGuard(fdLock_);
    const IoResult result = readLocked(buffer);
    fdGuard.unlock();
    setRecord(record);
    return result;
}

int SerialPort::readOnce(std::span<std::uint8_t> buffer, std::uint32_t& count)
{
    const ssize_t got = ::read(fd_, buffer.data() + count, buffer.size() - count);
    if (got > 0) {
        count += static_cast<std::uint32_t>(got);
        return 1;
    }
    if (got < 0 && errno == EAGAIN)
        return 0;
    // A hung-up terminal reads as end of file or EIO.
    if (got == 0 && !hangupPending())
        return 0;
    const int error = got < 0 ? errno : EIO;
    if (error == EIO)
        markGone();
    errno = error;
    return -1;
}

IoResult SerialPort::readQueued(std::span<std::uint8_t> buffer, IoRecord* record)
{
    resetRecord(record);
    std::shared_lock fdGuard(fdLock_);
    IoResult result { IoOutcome::CompletedAtOnce, 0, 0 };
    if (closing_)
        result = { IoOutcome::FailedAtOnce, 0, EBADF };
    else if (hungUp_)
        result = { IoOutcome::FailedAtOnce, 0, EIO };
    else if (!buffer.empty()) {
        takeLineErrors(); // as the query before a read would
        if (readOnce(buffer, result.count) < 0)
            result = { IoOutcome::FailedAtOnce, 0, errno };
    }
    fdGuard.unlock();
    setRecord(record);
    return result;
}

IoResult SerialPort::readLocked(std::span<std::uint8_t> buffer)
{
    if (closing_)
        return { IoOutcome::FailedAtOnce, 0, EBADF };
    if (hungUp_)
        return { IoOutcome::FailedAtOnce, 0, EIO };
    if (buffer.empty())
        return { IoOutcome::CompletedAtOnce, 0, 0 };
    const Timeouts limits = timeouts();
    const bool anyByteEnds = limits.readInterval == kNoIntervalLimit;

    std::uint32_t count = 0;
    auto readMore = [&] { return readOnce(buffer, count); };

    int step = readMore();
    if (step < 0)
        return { IoOutcome::FailedAtOnce, 0, errno };
    if (count == buffer.size() || (count > 0 && anyByteEnds))
        return { IoOutcome::CompletedAtOnce, count, 0 };
    if (anyByteEnds && limits.readTotalMultiplier == 0 && limits.readTotalConstant == 0)
        return { IoOutcome::CompletedAtOnce, count, 0 };

    const auto deadline
        = deadlineFor(limits.readTotalMultiplier, limits.readTotalConstant, buffer.size());
    const std::optional<std::uint64_t> generation = beginPending(readSide_);
    if (!generation)
        return { IoOutcome::FailedAfterWait, count, ECANCELED };
    IoResult result { IoOutcome::CompletedAfterWait, count, 0 };
    for (;;) {
        const int intervalMs
            = (count > 0 && !anyByteEnds) ? static_cast<int>(limits.readInterval) : 0;
        const WaitEnd end = waitDevice(readSide_, *generation, POLLIN, deadline, intervalMs);
        if (end != WaitEnd::Ready) {
            result = resultOfEndedWait(end, count);
            break;
        }
        step = readMore();
        if (step < 0) {
            result = { IoOutcome::FailedAfterWait, count, errno };
            break;
        }
        if (count == buffer.size() || (count > 0 && anyByteEnds)) {
            result = { IoOutcome::CompletedAfterWait, count, 0 };
            break;
        }
    }
    endPending(readSide_);
    return result;
}

IoResult SerialPort::write(std::span<const std::uint8_t> data, IoRecord* record)
{
    resetRecord(record);
    std::shared_lock fdGuard(fdLock_);
    const IoResult result = writeLocked(data);
    fdGuard.unlock();
    setRecord(record);
    return result;
}

IoResult SerialPort::writeLocked(std::span<const std::uint8_t> data)
{
    if (closing_)
        return { IoOutcome::FailedAtOnce, 0, EBADF };
    if (hungUp_)
        return { IoOutcome::FailedAtOnce, 0, EIO };
    std::uint32_t count = 0;
    auto writeMore = [&]() -> int {
        const ssize_t put = ::write(fd_, data.data() + count, data.size() - count);
        if (put >= 0) {
            count += static_cast<std::uint32_t>(put);
            return 1;
        }
        if (errno == EAGAIN)
            return 0;
        if (errno == EIO)
            markGone();
        return -1;
    };

    if (writeMore() < 0)
        return { IoOutcome::FailedAtOnce, 0, errno };
    if (count == data.size())
        return { IoOutcome::CompletedAtOnce, count, 0 };

    const Timeouts limits = timeouts();
    const auto deadline
        = deadlineFor(limits.writeTotalMultiplier, limits.writeTotalConstant, data.size());
    const std::optional<std::uint64_t> generation = beginPending(writeSide_);
    if (!generation)
        return { IoOutcome::FailedAfterWait, count, ECANCELED };
    IoResult result;
    for (;;) {
        const WaitEnd end = waitDevice(writeSide_, *generation, POLLOUT, deadline, 0);
        if (end != WaitEnd::Ready) {
            result = resultOfEndedWait(end, count);
            break;
        }
        if (writeMore() < 0) {
            result = { IoOutcome::FailedAfterWait, count, errno };
            break;
        }
        if (count == data.size()) {
            result = { IoOutcome::CompletedAfterWait, count, 0 };
            break;
        }
    }
    endPending(writeSide_);
    return result;
}

void SerialPort::close()
{
    {
        std::lock_guard guard(stateLock_);
        if (closing_)
            return;
        closing_ = true;
        abortPending(waitSide_);
        abortPending(readSide_);
        abortPending(writeSide_);
    }
    // Waits for the operations that still use the descriptor; they end at
    // once, having been woken above or finding closing_ set.
    std::unique_lock fdGuard(fdLock_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

} // namespace zuvezuz::serial
