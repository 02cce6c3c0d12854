// `zuvezuzctl send` as a whole process, many runs: median and 90th percentile
// wall time beside a minimal C program that sends one datagram (the floor),
// measured in the same run, interleaved so both see the same machine load.
#include "child_process.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

using namespace zuvezuz::bench;

namespace {

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * std::size_t(p) / 100)];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    // A board that takes the datagrams, so no ICMP answer is provoked.
    const int board = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(8000);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(board, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind 127.0.0.1:8000");
        return 1;
    }
    int rcv = 8 << 20;
    ::setsockopt(board, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);

    const std::vector<std::string> tool
        = { ZUVEZUZCTL, "send", "127.0.0.1", "-o", "1,2,3,4", "-p", "128", "-c", "7" };
    const std::vector<std::string> floor = { SEND_ONE, "127.0.0.1", "8000" };
    std::vector<double> toolMs, floorMs;
    for (int i = 0; i < 20; ++i) { // warm the caches of both
        timedRun(tool);
        timedRun(floor);
    }
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        int code = 0;
        toolMs.push_back(timedRun(tool, &code));
        failures += code != 0;
        floorMs.push_back(timedRun(floor, &code));
        failures += code != 0;
    }
    const double toolMedian = percentile(toolMs, 50);
    const double floorMedian = percentile(floorMs, 50);
    std::printf("send, %d runs each (wall time per process, ms)\n", runs);
    std::printf(
        "  %-34s median %7.3f  p90 %7.3f\n", "zuvezuzctl send", toolMedian, percentile(toolMs, 90));
    std::printf("  %-34s median %7.3f  p90 %7.3f\n", "baseline: minimal C sender", floorMedian,
        percentile(floorMs, 90));
    std::printf("  ratio of medians %.2f (goal <= 2), tool median %.3f ms (goal <= 5), "
                "failed runs %d\n",
        toolMedian / floorMedian, toolMedian, failures);
    return 0;
}
