// `zuvezuzctl set-eeprom` against the board simulator on a pseudo-terminal:
// the tool's start-to-exit time beside the simulator's own answer time
// (frame written to VERSION read, by a bare client in this process),
// measured in the same run, interleaved.
#include "child_process.h"

#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace zuvezuz::bench;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes the frame and reads until VERSION has come; milliseconds.
double bareAnswerMs(const std::string& device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios raw {};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    ::tcsetattr(fd, TCSANOW, &raw);
    ::tcflush(fd, TCIOFLUSH);
    static const unsigned char frame[17] = { 0x01, 0x33, 0x0A, 0xD0, 0x04, 0x14, 0x0A, 0xD0, 0x04,
        0x14, 0x1F, 0x40, ' ', ' ', ' ', ' ', ' ' };
    const auto start = Clock::now();
    [[maybe_unused]] auto written = ::write(fd, frame, sizeof frame);
    std::string got;
    while (got.find("VERSION") == std::string::npos) {
        pollfd entry { fd, POLLIN, 0 };
        if (::poll(&entry, 1, 5000) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, std::size_t(n));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(fd);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    const pid_t sim = spawnChild({ BOARD_SIM, "--port", "8998", "--serial", "pty" },
        "/tmp/zuvezuzctl_bench_pty", "/dev/null");
    std::string device;
    while (device.empty()) {
        const std::string text = readFile("/tmp/zuvezuzctl_bench_pty");
        const auto at = text.find("serial: ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            device = text.substr(at + 8, text.find('\n', at) - at - 8);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The simulator takes half a second of silence as the end of a frame.
    const auto quiet = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    const std::vector<std::string> tool = { ZUVEZUZCTL, "set-eeprom", device, "--mac",
        "01:33:0A:D0:04:14", "--ip", "10.208.4.20", "--udp-port", "8000" };
    std::vector<double> toolMs, bareMs;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        int code = 0;
        quiet();
        toolMs.push_back(timedRun(tool, &code));
        failures += code != 0;
        quiet();
        bareMs.push_back(bareAnswerMs(device));
    }
    ::kill(sim, SIGTERM);
    waitChild(sim);
    const double toolMedian = median(toolMs);
    const double bareMedian = median(bareMs);
    std::printf("set-eeprom on a pseudo-terminal, %d runs each (ms)\n", runs);
    std::printf("  %-44s median %8.3f\n", "zuvezuzctl set-eeprom, start to exit", toolMedian);
    std::printf("  %-44s median %8.3f\n", "baseline: simulator's answer, bare client", bareMedian);
    std::printf(
        "  overhead %.3f ms (goal <= 50), failed runs %d\n", toolMedian - bareMedian, failures);
    return 0;
}
