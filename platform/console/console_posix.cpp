// Standard output and error as descriptors 1 and 2.
#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zuvezuz {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

    // One write may take only part of the bytes: if the first takes 4 of 10, the next starts at
    // byte 4 and asks for 6. Empty input returns 0 without a write.
    int writeAll(int descriptor, std::string_view bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            // A zero return sets no errno, and trying again could loop without end.
            if (n == 0)
                return EIO;
            done += std::size_t(n);
        }
        return 0;
    }

} // namespace

int writeStandardOutput(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); }

int writeStandardError(std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); }

void reachStartingConsole() { }

int flushStandardOutput()
{
    if (std::fflush(stdout) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

// Under the default SIGPIPE action the signal ends the process before any write can return EPIPE.
bool readerWentAway(int error) { return error == EPIPE; }

} // namespace zuvezuz
