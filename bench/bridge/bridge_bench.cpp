// The bridge at plant scale, on loopback, inside a private network namespace:
// 200 simulated boards -> zuvezuz-bridge -> a real mosquitto (started here)
// -> a subscriber that counts, at QoS 1. Printed beside two baselines from the
// same run: the same datagrams counted by `zuvezuzctl watch` alone, and the
// broker's own throughput between two plain clients. Then the offered rate is
// raised (a paced sender on the same 200 addresses) until something gives,
// with each process's share of a core, so that the limit can be named.
//   bridge_bench [seconds of the 10,000/s run, default 10]
#include "child_process.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using namespace zuvezuz::bench;

namespace {

constexpr int kBoards = 200;
constexpr unsigned kInFlight = 256; // the bridge's window of unconfirmed messages
constexpr std::uint32_t kFirstBoard = 0x7F000101; // 127.0.1.1
const char* const kBridgeErr = "/tmp/zuvezuz_bridge_bench_err";
const char* const kWatchErr = "/tmp/zuvezuz_bridge_bench_watch";

double realtimeUs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Seconds of processor time a process has used (user and system).
double cpuSeconds(pid_t pid)
{
    const std::string stat = readFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    unsigned long long utime = 0, stime = 0;
    // After the command's closing bracket: state, then 10 fields before utime.
    if (std::sscanf(stat.c_str() + close + 2,
            "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime)
        != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}

bool waitFor(const char* path, const std::string& text, double seconds)
{
    const auto giveUp = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < giveUp) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool statusPortBound()
{
    return readFile("/proc/net/udp").find(":138A 00000000:0000") != std::string::npos;
}

void waitForStatusPort(bool bound)
{
    while (statusPortBound() != bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The microseconds since 1970 of the record's "time" (the bridge's receive
// time of the datagram), or NaN.
double recordTimeUs(const char* payload, int length)
{
    if (length < 36 || std::strncmp(payload, "{\"time\":\"", 9) != 0)
        return NAN;
    std::tm parts {};
    int micros = 0;
    if (std::sscanf(payload + 9, "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &parts.tm_year, &parts.tm_mon,
            &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &micros)
        != 7)
        return NAN;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return double(timegm(&parts)) * 1e6 + micros;
}

// A QoS 1 subscriber on its own network thread: counts every status message
// published while it listens, and how long after the bridge received its datagram it arrived.
class Subscriber {
public:
    explicit Subscriber(int port, const char* filter = "zuvezuz/+/status") : filter_(filter)
    {
        latencies_.resize(4'000'000);
        client_ = mosquitto_new(nullptr, true, this);
        // Its acknowledgements go at once, as the bridge's do.
        mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* m) {
                // A retained value handed over at subscription is an
                // earlier run's: not a delivery of this one.
                if (m->retain)
                    return;
                auto& me = *static_cast<Subscriber*>(self);
                const double sent
                    = recordTimeUs(static_cast<const char*>(m->payload), m->payloadlen);
                const std::size_t n = me.count_.load(std::memory_order_relaxed);
                if (!std::isnan(sent) && n < me.latencies_.size())
                    me.latencies_[n] = (realtimeUs() - sent) / 1000.0;
                me.count_.store(n + 1, std::memory_order_release);
            });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed_ = true;
        });
        mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int) {
            mosquitto_subscribe(client, nullptr, static_cast<Subscriber*>(self)->filter_, 1);
        });
        mosquitto_connect(client_, "127.0.0.1", port, 60);
        mosquitto_loop_start(client_);
        while (!subscribed_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Subscriber()
    {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    [[nodiscard]] std::size_t count() const { return count_.load(std::memory_order_acquire); }
    // Waits until `expected` arrived or nothing came for `quiet` seconds.
    void settle(std::size_t expected, double quiet)
    {
        std::size_t last = count();
        auto lastChange = Clock::now();
        while (count() < expected
            && Clock::now() - lastChange < std::chrono::duration<double>(quiet)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (count() != last) {
                last = count();
                lastChange = Clock::now();
            }
        }
    }
    // Percentile of the latencies in milliseconds.
    [[nodiscard]] double latencyMs(double p) const
    {
        std::vector<double> sorted(latencies_.begin(),
            latencies_.begin() + std::ptrdiff_t(std::min(count(), latencies_.size())));
        if (sorted.empty())
            return NAN;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * p))];
    }

private:
    const char* filter_;
    mosquitto* client_ = nullptr;
    std::atomic<bool> subscribed_ { false };
    std::atomic<std::size_t> count_ { 0 };
    std::vector<double> latencies_;
};

// The broker's own throughput: one plain client publishes `count` messages
// of the record's size at QoS 1 with as many in flight as the bridge keeps
// (256), the subscriber counts.
double brokerBaseline(int port, std::size_t count, std::size_t payloadBytes)
{
    Subscriber subscriber(port);
    std::atomic<std::size_t> confirmed { 0 };
    mosquitto* publisher = mosquitto_new(nullptr, true, &confirmed);
    mosquitto_max_inflight_messages_set(publisher, kInFlight);
    mosquitto_int_option(publisher, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_publish_callback_set(publisher, [](mosquitto*, void* self, int) {
        static_cast<std::atomic<std::size_t>*>(self)->fetch_add(1);
    });
    mosquitto_connect(publisher, "127.0.0.1", port, 60);
    mosquitto_loop_start(publisher);
    std::string payload(payloadBytes, 'x');
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        while (i - confirmed.load() >= kInFlight)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const std::string topic = "zuvezuz/" + std::to_string(i % kBoards) + "/status";
        mosquitto_publish(
            publisher, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, true);
    }
    subscriber.settle(count, 5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t received = subscriber.count();
    mosquitto_disconnect(publisher);
    mosquitto_loop_stop(publisher, false);
    mosquitto_destroy(publisher);
    return double(received) / seconds;
}

// Sends status datagrams from 200 sockets on 127.0.1.1.. to 127.0.0.1:5002,
// `rate` a second in all, round the boards, for `seconds`. Returns the
// number sent.
std::uint64_t sendFromBoards(double rate, double seconds)
{
    std::vector<int> sockets;
    for (int i = 0; i < kBoards; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(8000);
        local.sin_addr.s_addr = htonl(kFirstBoard + std::uint32_t(i));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            std::perror("bind a board's address");
        sockets.push_back(fd);
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(5002);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::array<unsigned char, 80> datagram {};
    const auto start = Clock::now();
    const auto total = std::uint64_t(rate * seconds);
    std::uint64_t sent = 0;
    while (sent < total) {
        const double due = std::chrono::duration<double>(Clock::now() - start).count() * rate;
        while (double(sent) < due && sent < total) {
            datagram[64] = std::uint8_t(sent / kBoards); // the ADC count moves
            if (::sendto(sockets[sent % kBoards], datagram.data(), datagram.size(), 0,
                    reinterpret_cast<sockaddr*>(&to), sizeof to)
                == ssize_t(datagram.size()))
                ++sent;
            else
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const int fd : sockets)
        ::close(fd);
    return sent;
}

struct Pipeline {
    std::size_t delivered = 0;
    double bridgeCpu = 0; // share of one core
    double bridgeCpuSeconds = 0;
    double brokerCpu = 0;
    double p50 = NAN, p99 = NAN, max = NAN;
    std::string summary; // the bridge's closing line
};

// The bridge started, `send` run, the subscriber settled, the bridge stopped.
template <typename Send>
Pipeline runPipeline(int port, pid_t broker, std::size_t expected, Send send)
{
    Subscriber subscriber(port);
    const pid_t bridge = spawnChild(
        { ZUVEZUZ_BRIDGE, "--broker", "mqtt://127.0.0.1:" + std::to_string(port), "--qos", "1" },
        "/dev/null", kBridgeErr);
    if (!waitFor(kBridgeErr, "connected to", 10)) {
        std::fprintf(stderr, "the bridge did not connect: %s\n", readFile(kBridgeErr).c_str());
        std::exit(1);
    }
    const double bridgeBefore = cpuSeconds(bridge);
    const double brokerBefore = cpuSeconds(broker);
    const auto start = Clock::now();
    send();
    subscriber.settle(expected, 3);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Pipeline result;
    result.bridgeCpuSeconds = cpuSeconds(bridge) - bridgeBefore;
    result.bridgeCpu = result.bridgeCpuSeconds / seconds;
    result.brokerCpu = (cpuSeconds(broker) - brokerBefore) / seconds;
    ::kill(bridge, SIGTERM);
    waitChild(bridge);
    waitForStatusPort(false);
    result.delivered = subscriber.count();
    result.p50 = subscriber.latencyMs(0.50);
    result.p99 = subscriber.latencyMs(0.99);
    result.max = subscriber.latencyMs(1.0);
    const std::string err = readFile(kBridgeErr);
    const std::size_t line = err.rfind("received ");
    result.summary = line == std::string::npos ? err : err.substr(line);
    return result;
}

// The simulator's 200 boards at `perBoard` a second for `count` each.
std::uint64_t runSimulator(int perBoard, int count)
{
    const char* const out = "/tmp/zuvezuz_bridge_bench_sim";
    waitChild(spawnChild({ BOARD_SIM, "--boards", std::to_string(kBoards), "--address", "127.0.1.1",
                             "--rate", std::to_string(perBoard), "--count", std::to_string(count) },
        out, "/dev/null"));
    const std::string summary = readFile(out);
    return summary.starts_with("sent=") ? std::stoull(summary.substr(5)) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int perBoard = 50; // 200 boards x 50 = 10,000 datagrams a second
    const int perBoardCount = int(perBoard * seconds);
    const std::size_t expected = std::size_t(kBoards) * std::size_t(perBoardCount);
    if (statusPortBound()) {
        std::fprintf(stderr, "UDP port 5002 is taken: run inside a private network namespace\n");
        return 1;
    }
    mosquitto_lib_init();

    // The broker, with room for a subscriber that is briefly behind.
    const int port = freeTcpPort();
    const std::string config = "/tmp/zuvezuz_bridge_bench_mosquitto.conf";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
        std::fprintf(f,
            "listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n"
            "max_inflight_messages 1000\nmax_queued_messages 1000000\nset_tcp_nodelay true\n",
            port);
        std::fclose(f);
    }
    const pid_t broker = spawnChild({ MOSQUITTO, "-c", config }, "/dev/null", "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::printf("bridge benchmark: %d boards, QoS 1, %.0f s at 10,000 datagrams/s; load average "
                "%s  (a shared machine makes the rates and latencies noisy: compare within this "
                "run, and the processor time per datagram)\n",
        kBoards, seconds, readFile("/proc/loadavg").substr(0, 14).c_str());

    // Baseline 1: the broker's own throughput between two plain clients.
    const double brokerRate = brokerBaseline(port, 100000, 380);
    std::printf("  baseline: mosquitto between two plain clients   %9.0f messages/s (QoS 1, "
                "380 bytes, 256 in flight)\n",
        brokerRate);

    // Baseline 2: the same datagrams counted by `watch` alone.
    const pid_t watch
        = spawnChild({ ZUVEZUZCTL, "watch", "--format", "json" }, "/dev/null", kWatchErr);
    waitForStatusPort(true);
    const double watchBefore = cpuSeconds(watch);
    const auto watchStart = Clock::now();
    const std::uint64_t watchSent = runSimulator(perBoard, perBoardCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double watchCpuSeconds = cpuSeconds(watch) - watchBefore;
    const double watchCpu
        = watchCpuSeconds / std::chrono::duration<double>(Clock::now() - watchStart).count();
    ::kill(watch, SIGINT);
    waitChild(watch);
    waitForStatusPort(false);
    const double watchUs = watchCpuSeconds * 1e6 / double(std::max<std::uint64_t>(watchSent, 1));
    std::printf("  baseline: zuvezuzctl watch --format json alone  sent %llu, %s"
                "             watch used %.1f %% of a core, %.1f us of processor a datagram\n",
        static_cast<unsigned long long>(watchSent), readFile(kWatchErr).c_str(), watchCpu * 100,
        watchUs);

    // The goal: 10,000 a second from 200 boards, nothing lost, under 25 % of
    // a core, p99 within 20 ms.
    std::uint64_t sent = 0;
    const Pipeline goal = runPipeline(
        port, broker, expected, [&] { sent = runSimulator(perBoard, perBoardCount); });
    std::printf("  simulator -> bridge -> mosquitto -> subscriber: sent %llu, delivered %zu, "
                "lost %lld (goal 0)\n",
        static_cast<unsigned long long>(sent), goal.delivered,
        static_cast<long long>(sent) - static_cast<long long>(goal.delivered));
    const double bridgeUs = goal.bridgeCpuSeconds * 1e6 / double(std::max<std::uint64_t>(sent, 1));
    std::printf("    bridge %.1f %% of a core (goal < 25 %%; watch alone %.1f %%), %.1f us of "
                "processor a datagram (watch alone %.1f us, ratio %.2f); broker %.1f %%\n",
        goal.bridgeCpu * 100, watchCpu * 100, bridgeUs, watchUs, bridgeUs / watchUs,
        goal.brokerCpu * 100);
    std::printf("    datagram to subscriber: p50 %.2f ms, p99 %.2f ms (goal <= 20), max %.2f ms\n",
        goal.p50, goal.p99, goal.max);
    std::printf("    bridge: %s", goal.summary.c_str());

    // Raising the rate: a paced sender from the same 200 addresses, 3 s a step.
    std::printf("  raising the rate (3 s a step; offered, delivered/s, lost, bridge / broker "
                "share of a core, p99):\n");
    for (double rate = 20000; rate <= 320000; rate *= 2) {
        std::uint64_t offered = 0;
        const auto start = Clock::now();
        const Pipeline step = runPipeline(
            port, broker, std::size_t(rate * 3), [&] { offered = sendFromBoards(rate, 3); });
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const long long lost
            = static_cast<long long>(offered) - static_cast<long long>(step.delivered);
        std::printf("    %7.0f/s offered: %7.0f/s delivered, lost %lld, bridge %5.1f %%, broker "
                    "%5.1f %%, p99 %.1f ms\n      bridge: %s",
            double(offered) / 3, double(step.delivered) / std::max(3.0, elapsed - 3), lost,
            step.bridgeCpu * 100, step.brokerCpu * 100, step.p99, step.summary.c_str());
        if (lost > 0 || step.p99 > 1000)
            break;
    }
    std::printf("  (mosquitto alone took %.0f messages/s above; a step that loses while the "
                "broker is near 100 %% has reached the broker's limit)\n",
        brokerRate);

    ::kill(broker, SIGTERM);
    waitChild(broker);
    mosquitto_lib_cleanup();
    return 0;
}
