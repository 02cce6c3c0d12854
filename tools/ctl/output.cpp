/*
 * Gathers text in one string and hands it to standard output in large writes, or after each
 * finished line on a terminal.
 */
#include "output.h"

#include "console.h"
#include "exit_codes.h"

#include <cstring>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

namespace {
    constexpr std::size_t kFlushBytes = 64 * 1024;
}

Output::Output() : terminal_(standardOutputIsTerminal()) { buffer_.reserve(kFlushBytes + 4096); }

Output::~Output()
{
    // Best effort on the way out; the regular paths flush and check.
    (void)writeStandardOutput(buffer_);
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
    const int error = writeStandardOutput(buffer_);
    // Cleared before the error is looked at, so when flush throws, the destructor finds an empty
    // buffer and does not try the same text again.
    buffer_.clear();
    if (error != 0 && readerWentAway(error))
        throw ReaderGone();
    if (error != 0)
        throw Failure(kExitIoError, std::string("standard output: ") + std::strerror(error));
}

} // namespace zuvezuz::ctl
