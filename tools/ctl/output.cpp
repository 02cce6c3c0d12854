#include "output.h"

#include "exit_codes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuvezuz::ctl {

namespace {
    constexpr std::size_t kFlushBytes = 64 * 1024;
}

Output::Output() : terminal_(::isatty(STDOUT_FILENO) == 1) { buffer_.reserve(kFlushBytes + 4096); }

Output::~Output()
{
    // Best effort on the way out; the regular paths flush and check.
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += std::size_t(n);
    }
}

int finishStandardOutput()
{
    if (std::fflush(stdout) == 0)
        return kExitOk;
    return errno == EPIPE ? kExitOk : kExitIoError;
}

void Output::lineDone()
{
    if (terminal_ || buffer_.size() >= kFlushBytes)
        flush();
}

void Output::write(std::string_view text)
{
    buffer_ += text;
    lineDone();
}

void Output::flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            buffer_.clear();
            if (error == EPIPE)
                throw ReaderGone();
            throw Failure(kExitIoError, std::string("standard output: ") + std::strerror(error));
        }
        done += std::size_t(n);
    }
    buffer_.clear();
}

} // namespace zuvezuz::ctl
