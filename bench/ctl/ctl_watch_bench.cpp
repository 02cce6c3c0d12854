// `zuvezuzctl watch --format json` to /dev/null against a bare recvmmsg loop
// on the same port, measured in the same run the way the window's benchmark
// measures its path: the socket is filled while the reader is held (the
// tool by SIGSTOP), then timed while it empties it. Then the tool at a
// steady 100,000 datagrams a second: loss.
#include "bare_receive.h"
#include "child_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

using namespace zuvezuz::bench;

namespace {

constexpr int kPort = 5002;

bool portBound()
{
    return readFile("/proc/net/udp").find(":138A 00000000:0000") != std::string::npos;
}

void waitForPort(bool bound)
{
    while (portBound() != bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The simulator sending `count` status datagrams as fast as it can.
void blast(std::uint64_t count, const char* rate = "max")
{
    waitChild(spawnChild(
        { BOARD_SIM, "--port", "8999", "--rate", rate, "--count", std::to_string(count) },
        "/dev/null", "/dev/null"));
}

double bareRate(std::uint64_t perRound, int rounds)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int bytes = 16 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind 5002");
        std::exit(1);
    }
    double seconds = 0;
    for (int r = 0; r < rounds; ++r) {
        blast(perRound);
        seconds += drainBare(fd, perRound);
    }
    ::close(fd);
    return double(perRound) * rounds / seconds;
}

struct ToolResult {
    double perSecond = 0;
    std::string summary;
};

ToolResult toolRate(std::uint64_t perRound, int rounds)
{
    double seconds = 0;
    std::string summary;
    for (int r = 0; r < rounds; ++r) {
        const pid_t tool = spawnChild(
            { ZUVEZUZCTL, "watch", "--format", "json", "--count", std::to_string(perRound) },
            "/dev/null", "/tmp/zuvezuzctl_bench_err");
        waitForPort(true);
        ::kill(tool, SIGSTOP);
        blast(perRound);
        const auto start = Clock::now();
        ::kill(tool, SIGCONT);
        waitChild(tool);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        summary = readFile("/tmp/zuvezuzctl_bench_err");
        waitForPort(false);
    }
    return { double(perRound) * rounds / seconds, summary };
}

// Sends `count` 80-byte status datagrams to 127.0.0.1:5002 at `rate` a
// second, in bursts of sendmmsg every millisecond (the simulator paces by
// the datagram and falls behind on a loaded machine). Returns the rate
// achieved.
double sendPaced(double rate, std::uint64_t count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::array<unsigned char, 80> datagram {};
    datagram[0] = 'A';
    constexpr int kBurstMax = 1024;
    std::array<iovec, kBurstMax> vectors {};
    std::array<mmsghdr, kBurstMax> headers {};
    for (int i = 0; i < kBurstMax; ++i) {
        vectors[i] = { datagram.data(), datagram.size() };
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_name = &to;
        headers[i].msg_hdr.msg_namelen = sizeof to;
    }
    const auto start = Clock::now();
    std::uint64_t sent = 0;
    while (sent < count) {
        // As many as are due by now, so a late wake-up catches up.
        const double due = std::chrono::duration<double>(Clock::now() - start).count() * rate;
        const auto burst = int(
            std::min<double>({ due - double(sent), double(count - sent), double(kBurstMax) }));
        if (burst > 0) {
            const int n = ::sendmmsg(fd, headers.data(), unsigned(burst), 0);
            if (n > 0)
                sent += std::uint64_t(n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return double(sent) / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t perRound = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
    constexpr int kRounds = 5;
    const double bare = bareRate(perRound, kRounds);
    const ToolResult tool = toolRate(perRound, kRounds);
    std::printf("watch --format json > /dev/null, %d rounds of %llu datagrams filled, then "
                "drained\n",
        kRounds, static_cast<unsigned long long>(perRound));
    std::printf("  %-40s %12.0f datagrams/s\n", "zuvezuzctl watch --format json", tool.perSecond);
    std::printf("  %-40s %12.0f datagrams/s\n", "baseline: bare recvmmsg loop", bare);
    std::printf(
        "  ratio %.2f (goal >= 0.5); last round: %s", tool.perSecond / bare, tool.summary.c_str());

    // Lossless at 100,000 a second, offered for three seconds.
    const std::uint64_t offered = 300000;
    const pid_t watch = spawnChild({ ZUVEZUZCTL, "watch", "--format", "json", "--count",
                                       std::to_string(offered), "--seconds", "30" },
        "/dev/null", "/tmp/zuvezuzctl_bench_err");
    waitForPort(true);
    const double achieved = sendPaced(100000, offered);
    const auto giveUp = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (::waitpid(watch, &status, WNOHANG) == 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Clock::now() >= giveUp) {
        ::kill(watch, SIGINT);
        waitChild(watch);
    }
    std::printf("at 100,000/s offered (%.0f/s achieved, %llu datagrams): %s", achieved,
        static_cast<unsigned long long>(offered), readFile("/tmp/zuvezuzctl_bench_err").c_str());
    return 0;
}
