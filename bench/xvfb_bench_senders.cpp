/*
 * Sends bytes at a steady rate, as UDP datagrams or into a pseudo-terminal. Both senders wake at
 * fixed steps of the monotonic clock, add the step's share to a running debt and send whole units
 * while the debt allows, so fractions carry over to later ticks.
 */
#include "xvfb_bench_senders.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zuvezuz::bench {

namespace {

    // The deadline advances from the previous deadline, not from the present time, so late
    // wake-ups do not add up and slow the rate.
    void sleepUntil(timespec& next, long stepNs)
    {
        next.tv_nsec += stepNs;
        while (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
} // namespace

int udpSender(char** argv)
{
    const int port = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    const bool changing = std::atoi(argv[5]) != 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Ticks of at least 1 ms; several datagrams a tick at high rates.
    const long stepNs = std::max(1'000'000L, long(1e9 / rate));
    // At 5000 a second the tick is 1 ms and 5 datagrams fall due in each; at 100 a second it is 10
    // ms with one datagram.
    const double perTick = rate * double(stepNs) / 1e9;
    const auto total = std::uint64_t(rate * seconds);
    std::uint64_t sent = 0;
    double owed = 0;
    char datagram[80];
    timespec next {};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (sent < total) {
        owed += perTick;
        for (; owed >= 1 && sent < total; owed -= 1, ++sent) {
            std::memset(datagram, changing ? int(20 + sent % 200) : 20, sizeof datagram);
            ::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        sleepUntil(next, stepNs);
    }
    return 0;
}

int ptySender()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    std::printf("%s\n", ::ptsname(master));
    // Output to a pipe is buffered, so without this the parent would wait for a path that has not
    // left yet.
    std::fflush(stdout);
    constexpr long stepNs = 2'000'000;
    static const char pattern[] = "0123456789ABCDEF VERSION\r\n";
    // Kept outside the loop, so a new order goes on in the pattern where the last one ended.
    std::size_t at = 0;
    double rate = 0, seconds = 0;
    while (std::scanf("%lf %lf", &rate, &seconds) == 2) {
        const auto total = std::uint64_t(rate * seconds);
        const double perTick = rate * double(stepNs) / 1e9;
        std::uint64_t sent = 0;
        double owed = 0;
        timespec next {};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        char piece[4096];
        while (sent < total) {
            owed += perTick;
            // At 11520 bytes a second a tick owes 23.04: 23 go out and 0.04 stays owed. What a
            // full line refuses also stays owed and is tried again at later ticks.
            const auto n = std::size_t(std::min<double>(owed, double(total - sent)));
            const std::size_t size = std::min(n, sizeof piece);
            for (std::size_t i = 0; i < size; ++i, at = (at + 1) % (sizeof pattern - 1))
                piece[i] = pattern[at];
            const ssize_t put = size ? ::write(master, piece, size) : 0;
            if (put > 0) {
                owed -= double(put);
                sent += std::uint64_t(put);
            }
            // The master does not block, so the loop ends once nothing is waiting.
            char drain[256]; // what the window writes (the settings frame)
            while (::read(master, drain, sizeof drain) > 0) { }
            sleepUntil(next, stepNs);
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace zuvezuz::bench
