// Opening, waiting, reading, writing and closing on a POSIX terminal device.
#include "serial_port_posix.h"

#include "port_trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zuvezuz::serial {

namespace {

    using Clock = std::chrono::steady_clock;

    // One read takes an eventfd's whole counter back to zero, so several signals vanish together.
    // The descriptor is non-blocking, so draining one that was never signalled returns at once.
    void drainEventFd(int fd)
    {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd, &value, sizeof value);
    }

    // The counter stays above zero, and poll() keeps reporting the descriptor readable, until it
    // is drained. A signal sent before the wait begins is therefore not lost.
    void signalEventFd(int fd)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }

    // Milliseconds left until the deadline (none: no limit, -1 for poll).
    int remainingMs(std::optional<Clock::time_point> deadline)
    {
        if (!deadline)
            return -1;
        // Rounded up, so 0.4 ms left waits 1 ms instead of timing out early. A deadline already
        // past gives 0, which makes poll() only look.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    // The limit grows with the bytes asked for: multiplier 2, constant 100 and count 50 give 200
    // ms from now. A total of zero means no limit, not an immediate time-out.
    std::optional<Clock::time_point> deadlineFor(
        std::uint32_t multiplier, std::uint32_t constant, std::size_t count)
    {
        const std::uint64_t total = std::uint64_t { multiplier } * count + constant;
        if (total == 0)
            return std::nullopt;
        return Clock::now() + std::chrono::milliseconds(total);
    }

} // namespace

std::unique_ptr<SerialPort> SerialPort::openDevice(const std::string& path, int* error)
{
    auto fail = [&](int reason) -> std::unique_ptr<SerialPort> {
        portTrace("open %s: %s", path.c_str(), std::strerror(reason));
        if (error)
            *error = reason;
        return nullptr;
    };
    // O_NONBLOCK matters beyond the open: readOnce() and writeToDevice() rely on EAGAIN to come
    // back, and all waiting is left to poll().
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
        // errno is saved before close() can change it. A lock held elsewhere is reported as EBUSY.
        const int reason = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return fail(reason);
    }
    // A refusal here is only traced; the port still opens, held by the lock alone.
    if (::ioctl(fd, TIOCEXCL) != 0)
        portTrace("TIOCEXCL on %s: %s", path.c_str(), std::strerror(errno));

    // Zeroed so that the clean-up below can pass over entries not yet made (0) as well as the one
    // that failed (-1).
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
    auto port = std::make_unique<PosixSerialPort>(path, fd, wakeFds);
    // Done before the caller gets the port, so that errors counted earlier are not reported as
    // new.
    port->takeErrorSnapshot();
    return port;
}

PosixSerialPort::PosixSerialPort(std::string path, int fd, std::array<int, kSideCount> wakeFds)
    : AbortablePort(std::move(path), "hung up"), fd_(fd), wakeFds_(wakeFds)
{
}

PosixSerialPort::~PosixSerialPort()
{
    // Closing comes first because setWake() and clearWake() use the eventfds, and because this
    // class's overrides can still be called here.
    close();
    for (const int wakeFd : wakeFds_)
        ::close(wakeFd);
}

void PosixSerialPort::setWake(std::size_t side) { signalEventFd(wakeFds_[side]); }

void PosixSerialPort::clearWake(std::size_t side) { drainEventFd(wakeFds_[side]); }

// A readable eventfd alone does not prove an abort; the generation decides. On false the signal
// was stale, and the caller goes on to look at the device.
bool PosixSerialPort::wokenByAbort(Side& side, std::uint64_t generation)
{
    std::lock_guard guard(stateLock_);
    drainWake(side);
    return abortedSinceLocked(side, generation);
}

// How a pending read or write ends when its wait ends without the device
// being ready: aborted by a purge or close, the device gone, or the time-out
// (which completes the operation short, with the count it got).
IoResult PosixSerialPort::resultOfEndedWait(WaitEnd end, std::uint32_t count)
{
    switch (end) {
    case WaitEnd::Aborted:
        return { IoOutcome::FailedAfterWait, count, ECANCELED };
    case WaitEnd::Gone:
        return { IoOutcome::FailedAfterWait, count, EIO };
    // Stands for TimedOut; both callers handle Ready before they get here.
    default:
        return { IoOutcome::CompletedAfterWait, count, 0 };
    }
}

PosixSerialPort::WaitEnd PosixSerialPort::waitDevice(
    Side& side, std::uint64_t generation, short events, Deadline deadline, int intervalMs)
{
    for (;;) {
        // Worked out afresh on each pass, so an interrupted poll() or a stale wake does not extend
        // the total limit.
        int timeoutMs = remainingMs(deadline);
        // The shorter limit wins: 500 ms left with an interval of 20 waits 20, and with no
        // deadline the interval stands alone. Either one running out is TimedOut.
        if (intervalMs > 0)
            timeoutMs = timeoutMs < 0 ? intervalMs : std::min(timeoutMs, intervalMs);
        std::array<pollfd, 2> fds { { { wakeFds_[side.index], POLLIN, 0 }, { fd_, events, 0 } } };
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitEnd::Gone;
        }
        if (ready == 0)
            return WaitEnd::TimedOut;
        // Checked before the device, so an abort wins even when bytes are ready too.
        if (fds[0].revents && wokenByAbort(side, generation))
            return WaitEnd::Aborted;
        // poll() reports these flags without being asked. They are tested before the requested
        // events, so a hang-up ends the wait even if POLLIN is set as well.
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            markGone();
            return WaitEnd::Gone;
        }
        if (fds[1].revents & events)
            return WaitEnd::Ready;
    }
}

bool PosixSerialPort::hangupPending() const
{
    pollfd entry { fd_, POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL));
}

std::uint32_t PosixSerialPort::waitForEvent(std::uint64_t generation, bool watchDevice)
{
    for (;;) {
        // poll() skips a negative descriptor and leaves its revents zero, so without watchDevice
        // only the wake can end this wait.
        std::array<pollfd, 2> fds { { { wakeFds_[waitSide_.index], POLLIN, 0 },
            { watchDevice ? fd_ : -1, POLLIN, 0 } } };
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (fds[0].revents && wokenByAbort(waitSide_, generation))
            return 0;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            markGone();
            return 0;
        }
        if (fds[1].revents & POLLIN)
            return kEvRxChar;
    }
}

void PosixSerialPort::flushDevice() { ::tcflush(fd_, TCIOFLUSH); }

int PosixSerialPort::readOnce(std::span<std::uint8_t> buffer, std::uint32_t& count)
{
    // Needs room left in the buffer: a request for zero bytes would return 0 and look like end of
    // file.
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
    // End of file sets no errno, so a confirmed hang-up is given EIO here.
    const int error = got < 0 ? errno : EIO;
    if (error == EIO)
        markGone();
    // Put back after markGone(), since callers take the reason from errno.
    errno = error;
    return -1;
}

IoResult PosixSerialPort::readQueuedFromDevice(std::span<std::uint8_t> buffer)
{
    IoResult result { IoOutcome::CompletedAtOnce, 0, 0 };
    if (!buffer.empty()) {
        takeLineErrors(); // as the query before a read would
        if (readOnce(buffer, result.count) < 0)
            result = { IoOutcome::FailedAtOnce, 0, errno };
    }
    return result;
}

IoResult PosixSerialPort::readFromDevice(std::span<std::uint8_t> buffer)
{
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
    // No byte was queued, and these limits ask for no waiting, so the read succeeds with a count
    // of 0.
    if (anyByteEnds && limits.readTotalMultiplier == 0 && limits.readTotalConstant == 0)
        return { IoOutcome::CompletedAtOnce, count, 0 };

    const auto deadline
        = deadlineFor(limits.readTotalMultiplier, limits.readTotalConstant, buffer.size());
    const std::optional<std::uint64_t> generation = beginPending(readSide_);
    if (!generation)
        return { IoOutcome::FailedAfterWait, count, ECANCELED };
    IoResult result { IoOutcome::CompletedAfterWait, count, 0 };
    for (;;) {
        // The interval starts only after a first byte and restarts with each wait. With a 10-byte
        // buffer and an interval of 20, 4 bytes followed by 20 ms of silence complete the read
        // with 4.
        const int intervalMs
            = (count > 0 && !anyByteEnds) ? static_cast<int>(limits.readInterval) : 0;
        const WaitEnd end = waitDevice(readSide_, *generation, POLLIN, deadline, intervalMs);
        if (end != WaitEnd::Ready) {
            result = resultOfEndedWait(end, count);
            break;
        }
        // May add nothing despite Ready; the loop then simply waits again.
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
    // Every way out of the loop is a break, so the pending state begun above is always ended.
    endPending(readSide_);
    return result;
}

IoResult PosixSerialPort::writeToDevice(std::span<const std::uint8_t> data)
{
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
    // Complete means the terminal's driver took every byte, not that they have left the line.
    // Empty data also ends here.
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
        // Writes have no interval limit. If 60 of 100 bytes were taken by the deadline, the result
        // is a completion with count 60.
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

// Exclusive mode belongs to the terminal, not the descriptor, so it is lifted while fd_ is still
// open.
void PosixSerialPort::releaseDevice()
{
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    // Keeps later calls from reaching an unrelated file that was given the same number.
    fd_ = -1;
}

} // namespace zuvezuz::serial
