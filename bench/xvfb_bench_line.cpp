/*
 * Makes a pseudo-terminal line and drives both of its ends from threads. LineFlood writes a stream
 * computed from the byte index into the master. BareReader opens the slave, reads and formats
 * small blocks, and counts them. The counters are atomics, so another thread can read them while
 * the line runs, and each thread is joined before its object is gone.
 */
#include "xvfb_bench_line.h"

#include "dump_format.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zuvezuz::bench {

std::uint8_t streamByte(std::uint64_t index)
{
    // As 7 is odd, 256 indexes in a row from a multiple of 256 give 256 different values before
    // the swap below. The quotient shifts the next run by one: index 0 gives 0, index 256 gives 1.
    const auto b = std::uint8_t(index * 7 + index / 256);
    return b == 'V' ? std::uint8_t('v') : b;
}

std::int64_t dumpLength(std::int64_t bytes)
{
    return bytes * std::int64_t(kDumpCellSize) + bytes / kCellsPerDumpLine * 5;
}

std::int64_t monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

LinePty::LinePty()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0)
        return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || !::ptsname(m_master)) {
        ::close(m_master);
        // Back to -1, so that ok() reports the failure and the destructor does not close the
        // descriptor again.
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
}

LinePty::~LinePty()
{
    if (m_master >= 0)
        ::close(m_master);
}

LineFlood::LineFlood(int master, std::uint64_t from) : m_end(from)
{
    m_thread = std::thread([this, master] { run(master); });
}

void LineFlood::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void LineFlood::run(int master)
{
    std::uint8_t piece[4096];
    std::uint64_t next = m_end;
    std::size_t filled = 0, at = 0;
    while (!m_stop) {
        if (at == filled) {
            for (filled = 0; filled < sizeof piece; ++filled)
                piece[filled] = streamByte(next + filled);
            at = 0;
        }
        // Waits while the line is full, looking at the stop request now and then.
        pollfd entry { master, POLLOUT, 0 };
        // The 20 ms limit bounds how long stop() waits when nobody reads the line.
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const ssize_t put = ::write(master, piece + at, filled - at);
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        at += std::size_t(put);
        next += std::uint64_t(put);
        m_lastWriteNs = monotonicNs();
        m_end = next;
    }
}

BareReader::BareReader(const QString& path)
{
    fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Set before the thread reads: in a terminal's default mode the line would echo, translate
    // bytes and hold them until a line break.
    termios raw {};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    // The poll in run() has no time limit, so the destructor needs this descriptor to wake it.
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

BareReader::~BareReader()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_stop);
    ::close(fd);
}

void BareReader::run()
{
    DumpFormatter formatter;
    std::string dump;
    std::uint8_t buffer[256];
    pollfd entries[2] = { { fd, POLLIN, 0 }, { m_stop, POLLIN, 0 } };
    while (::poll(entries, 2, -1) >= 0 && !(entries[1].revents & POLLIN)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            continue;
        formatter.appendCells({ buffer, std::size_t(got) }, dump);
        blocks.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(std::uint64_t(got), std::memory_order_relaxed);
        if (dump.size() > (1u << 24))
            dump.clear();
    }
}

} // namespace zuvezuz::bench
