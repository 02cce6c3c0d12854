// The simulator's line on a POSIX pseudo-terminal or terminal device.
#include "raw_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zuvezuz::serial {

namespace {

    bool makeRaw9600(int fd)
    {
        termios tio {};
        if (::tcgetattr(fd, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        // CLOCAL ignores the modem lines, so a missing carrier neither blocks nor ends the line;
        // CREAD turns the receiver on.
        tio.c_cflag |= CREAD | CLOCAL;
        return ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }

} // namespace

std::unique_ptr<RawLine> RawLine::openPseudoTerminal(std::string& reason)
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The slave cannot be opened before grantpt and unlockpt have succeeded, so a failed step
    // leaves the pointer null.
    const char* slave
        = fd >= 0 && ::grantpt(fd) == 0 && ::unlockpt(fd) == 0 ? ::ptsname(fd) : nullptr;
    if (!slave) {
        // The reason is taken before close, which may overwrite errno.
        reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // Copied because ptsname returns static storage that a later call may overwrite.
    const std::string slavePath = slave;
    // Held open, so that the line stays up while the program closes and
    // reopens its side; it never reads.
    const int keeper = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode set through the slave keeps the terminal from echoing or translating bytes before a
    // program has opened it. A failed open leaves -1, which the destructor skips.
    if (keeper >= 0)
        makeRaw9600(keeper);
    return std::unique_ptr<RawLine>(new RawLine(fd, keeper, slavePath));
}

std::unique_ptr<RawLine> RawLine::openDevice(const std::string& path, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !makeRaw9600(fd)) {
        reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RawLine>(new RawLine(fd, -1, path));
}

RawLine::RawLine(int fd, int slaveKeeper, std::string programSidePath)
    : fd_(fd), slaveKeeper_(slaveKeeper), programSidePath_(std::move(programSidePath))
{
}

RawLine::~RawLine()
{
    ::close(fd_);
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
}

std::optional<std::size_t> RawLine::read(std::span<std::uint8_t> buffer)
{
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got > 0)
        return std::size_t(got);
    // An empty queue gives EAGAIN because the descriptor is non-blocking; like an interrupted
    // call, it means nothing yet, not the end of the line.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return std::nullopt;
}

void RawLine::write(std::span<const std::uint8_t> bytes)
{
    // One attempt, with no retry: if the line takes 6 of 10 bytes, the other 4 are dropped and the
    // caller is not told.
    [[maybe_unused]] const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
}

} // namespace zuvezuz::serial
