// Measures the UDP link's receive path on loopback: the rate at which it
// empties a filled socket buffer, timer lateness under a steady stream, and CPU at a trickle, each
// beside a baseline of a plain QUdpSocket reader measured in the same run.
// The board link's status values (and their log lines) are timed beside a
// bare recvmmsg reader on the same event loop.

#include "board_link.h"
#include "datagram_batch.h"
#include "socket_drops.h"
#include "udp_link.h"

#include <QSocketNotifier>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace zuvezuz;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int datagramBytes = 80;
constexpr int receiveBufferBytes = 16 * 1024 * 1024;

// A receiver under test: where it listens, how many it has taken in, drops.
struct Receiver {
    std::function<quint16()> port;
    std::function<std::uint64_t()> drops;
    std::uint64_t delivered = 0;
};

// Sends `count` datagrams to 127.0.0.1:port at `rate` per second (0: flat out)
// from its own thread, so the receiving thread has the event loop to itself.
class Sender {
public:
    Sender(quint16 port, std::uint64_t count, double rate)
        : thread_([=, this] { run(port, count, rate); })
    {
    }
    ~Sender() { thread_.join(); }
    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] std::uint64_t sent() const { return sent_; }

private:
    void run(quint16 port, std::uint64_t count, double rate)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        char bytes[datagramBytes] = {};
        const auto start = Clock::now();
        for (std::uint64_t i = 0; i < count; ++i) {
            if (rate > 0)
                std::this_thread::sleep_until(
                    start + std::chrono::duration<double>(double(i) / rate));
            ::sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sent_.store(i + 1, std::memory_order_relaxed);
        }
        ::close(fd);
        done_ = true;
    }

    std::atomic<std::uint64_t> sent_ { 0 };
    std::atomic<bool> done_ { false };
    std::thread thread_;
};

double threadCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Fills the socket's buffer while the loop sleeps, then times how fast the
// receiver empties it: the receive path's capacity, free of the sender's pace.
void throughput(Receiver& receiver, const char* name)
{
    constexpr int rounds = 20;
    constexpr std::uint64_t perRound = 20'000;
    const std::uint64_t dropsBefore = receiver.drops();
    double seconds = 0;
    std::uint64_t total = 0;
    for (int round = 0; round < rounds; ++round) {
        receiver.delivered = 0;
        {
            const Sender fill(receiver.port(), perRound, 0);
        }
        const std::uint64_t dropsAtStart = receiver.drops();
        QElapsedTimer clock;
        clock.start();
        // The drop count is read only when a pass brought nothing: reading it
        // costs more than a datagram.
        while (receiver.delivered < perRound) {
            const std::uint64_t before = receiver.delivered;
            QCoreApplication::processEvents();
            if (receiver.delivered == before
                && receiver.delivered + (receiver.drops() - dropsAtStart) >= perRound)
                break;
        }
        seconds += double(clock.nsecsElapsed()) / 1e9;
        total += receiver.delivered;
    }
    std::printf("  %-28s %10.0f datagrams/s, %llu of %llu dropped\n", name, double(total) / seconds,
        static_cast<unsigned long long>(receiver.drops() - dropsBefore),
        static_cast<unsigned long long>(rounds * perRound));
}

// A 10 ms timer runs while datagrams stream in at `rate`; returns the 95th
// percentile of its lateness in milliseconds and the CPU share of this thread.
std::pair<double, double> steadyStream(Receiver* receiver, double rate, double seconds)
{
    std::vector<double> lateness;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    auto expected = Clock::now() + std::chrono::milliseconds(10);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const auto now = Clock::now();
        lateness.push_back(std::chrono::duration<double, std::milli>(now - expected).count());
        expected = now + std::chrono::milliseconds(10);
    });
    timer.start(10);
    const double cpuBefore = threadCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    std::optional<Sender> sender;
    if (receiver != nullptr)
        sender.emplace(receiver->port(), std::uint64_t(rate * seconds), rate);
    loop.exec();
    sender.reset();
    const double cpu = (threadCpuSeconds() - cpuBefore) / seconds * 100.0;
    timer.stop();
    std::sort(lateness.begin(), lateness.end());
    const double p95 = lateness.empty() ? 0.0 : lateness[lateness.size() * 95 / 100];
    return { p95, cpu };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    UdpLink link;
    link.LocalPort = 0; // any free port: the bench must not need 5002
    link.open();
    Receiver linkReceiver { [&link] { return quint16(link.boundPort()); },
        [&link] { return link.kernelDrops().value_or(0); } };
    link.OnDataReceived = [&linkReceiver](UdpLink* sender, int, const QString&, int) {
        char bytes[datagramBytes];
        sender->ReadBuffer(bytes);
        ++linkReceiver.delivered;
    };

    // Baseline: the usual QUdpSocket reader, one datagram per read, with the
    // same kernel buffer.
    QUdpSocket plain;
    plain.bind(QHostAddress::LocalHost, 0);
    const int plainFd = int(plain.socketDescriptor());
    ::setsockopt(
        plainFd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes);
    Receiver plainReceiver { [&plain] { return plain.localPort(); },
        [plainFd] { return kernelDropsOfSocket(plainFd).value_or(0); } };
    QObject::connect(&plain, &QUdpSocket::readyRead, &plain, [&] {
        char bytes[2048];
        while (plain.hasPendingDatagrams()) {
            plain.readDatagram(bytes, sizeof bytes);
            ++plainReceiver.delivered;
        }
    });

    std::printf("Receive throughput, %d-byte datagrams, emptying a filled buffer (kernel buffer %d "
                "bytes)\n",
        datagramBytes, link.receiveBufferBytes());
    throughput(linkReceiver, "UdpLink");
    throughput(plainReceiver, "baseline QUdpSocket");

    // The bare floor: recvmmsg batches read straight off a notifier.
    const int bareFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ::setsockopt(
        bareFd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in bareAddress {};
    bareAddress.sin_family = AF_INET;
    bareAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(bareFd, reinterpret_cast<const sockaddr*>(&bareAddress), sizeof bareAddress);
    socklen_t bareSize = sizeof bareAddress;
    ::getsockname(bareFd, reinterpret_cast<sockaddr*>(&bareAddress), &bareSize);
    DatagramBatch bareBatch(64);
    Receiver bareReceiver { [&bareAddress] { return quint16(ntohs(bareAddress.sin_port)); },
        [bareFd] { return kernelDropsOfSocket(bareFd).value_or(0); } };
    QSocketNotifier bareNotifier(bareFd, QSocketNotifier::Read);
    QObject::connect(&bareNotifier, &QSocketNotifier::activated, &bareNotifier, [&] {
        const int count = bareBatch.receive(bareFd);
        if (count > 0)
            bareReceiver.delivered += std::uint64_t(count);
    });

    // The board link's values, counted; and with the log line built as well.
    BoardLink board(BoardLinkSettings { 0x7F000001, 0, {} });
    board.open();
    Receiver boardReceiver { [&board] { return quint16(board.boundPort()); },
        [&board] { return board.kernelDrops().value_or(0); } };
    bool buildLogLine = false;
    std::size_t logBytes = 0;
    QObject::connect(&board, &BoardLink::statusReceived, &board, [&](const BoardStatus& status) {
        if (buildLogLine)
            logBytes += status.logLine().size();
        ++boardReceiver.delivered;
    });
    throughput(bareReceiver, "baseline bare recvmmsg");
    throughput(boardReceiver, "BoardLink values");
    buildLogLine = true;
    throughput(boardReceiver, "BoardLink values + log line");
    throughput(bareReceiver, "baseline bare recvmmsg again");
    std::printf("  (log lines built: %zu bytes)\n", logBytes);

    std::printf("10 ms timer lateness, 95th percentile, and CPU of the receiving thread\n");
    const auto idle = steadyStream(nullptr, 0, 2.0);
    std::printf(
        "  %-28s %6.2f ms, %5.2f %% of a core\n", "baseline, no traffic", idle.first, idle.second);
    for (const double rate : { 10.0, 10'000.0, 100'000.0 }) {
        const auto linkStream = steadyStream(&linkReceiver, rate, 2.0);
        std::printf("  UdpLink at %-17.0f %6.2f ms, %5.2f %% of a core\n", rate, linkStream.first,
            linkStream.second);
        const auto plainStream = steadyStream(&plainReceiver, rate, 2.0);
        std::printf("  baseline at %-16.0f %6.2f ms, %5.2f %% of a core\n", rate, plainStream.first,
            plainStream.second);
    }
    std::printf("Kernel drops so far: UdpLink %llu, baseline %llu\n",
        static_cast<unsigned long long>(linkReceiver.drops()),
        static_cast<unsigned long long>(plainReceiver.drops()));
    ::close(bareFd);
    return 0;
}
