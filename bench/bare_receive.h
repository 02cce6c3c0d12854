#pragma once
// The baseline of the receive benchmarks: a bare recvmmsg loop that reads
// datagrams off a socket, 64 per call, and does nothing with them.

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace zuvezuz::bench {

// Reads `expected` datagrams from the non-blocking socket `fd`, or stops once
// `limit` has passed (a lost datagram would otherwise hold it for ever).
// Returns the seconds it took.
inline double drainBare(
    int fd, std::uint64_t expected, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    using Clock = std::chrono::steady_clock;
    constexpr int batch = 64;
    static std::array<std::array<char, 2048>, batch> buffers;
    std::array<iovec, batch> vectors {};
    std::array<mmsghdr, batch> headers {};
    for (int i = 0; i < batch; ++i) {
        vectors[i] = { buffers[i].data(), buffers[i].size() };
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const auto start = Clock::now();
    std::uint64_t got = 0;
    while (got < expected && Clock::now() - start < limit) {
        const int n = ::recvmmsg(fd, headers.data(), batch, MSG_DONTWAIT, nullptr);
        if (n > 0)
            got += std::uint64_t(n);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace zuvezuz::bench
