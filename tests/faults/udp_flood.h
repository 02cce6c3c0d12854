#pragma once
// A flood of datagrams of random lengths (0 to 65,507 bytes) from many
// sockets on loopback, sent on a thread of its own to 127.0.0.1:5002. It
// keeps, for every datagram sent, the line the window's log should get.

#include "datagram_log.h"

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

class UdpFlood {
public:
    static constexpr int kLargest = 65507;

    // One datagram as sent, reduced to what the log shows of it.
    struct Sent {
        quint16 port;
        bool tooLong;
        QString line;
    };

    UdpFlood(int senders, std::uint32_t seed) : random_(seed)
    {
        for (int i = 0; i < senders; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof local;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
                || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
                continue;
            senders_.push_back({ fd, ntohs(local.sin_port) });
        }
        // Payloads are slices of one random pool: cheap to make, rich in values.
        pool_.resize(2 * kLargest);
        for (auto& byte : pool_)
            byte = std::uint8_t(random_());
    }

    ~UdpFlood()
    {
        stop();
        for (const Sender& sender : senders_)
            ::close(sender.fd);
    }
    UdpFlood(const UdpFlood&) = delete;
    UdpFlood& operator=(const UdpFlood&) = delete;

    [[nodiscard]] bool ok() const { return !senders_.empty(); }

    // Sends until stop() or until `most` datagrams have gone out.
    void start(int most)
    {
        thread_ = std::thread([this, most] {
            while (!stopRequested_ && sentCount_ < most)
                sendOne();
            running_ = false;
        });
    }

    void stop()
    {
        stopRequested_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    [[nodiscard]] int sentCount() const { return sentCount_; }
    [[nodiscard]] bool running() const { return running_; }

    // Valid once stop() has returned.
    [[nodiscard]] const std::vector<Sent>& sent() const { return sent_; }

private:
    struct Sender {
        int fd;
        quint16 port;
    };

    void sendOne()
    {
        const Sender& sender = senders_[random_() % senders_.size()];
        // Half of them short enough to be decoded, half too long: 81 to 65,507.
        const int length
            = random_() % 2 ? int(random_() % 81) : int(81 + random_() % (kLargest - 80));
        const std::span<const std::uint8_t> payload(
            pool_.data() + random_() % kLargest, std::size_t(length));

        sockaddr_in window {};
        window.sin_family = AF_INET;
        window.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        window.sin_port = htons(5002);
        if (::sendto(sender.fd, payload.data(), payload.size(), 0,
                reinterpret_cast<const sockaddr*>(&window), sizeof window)
            != length)
            return;
        const bool tooLong = length > 80;
        sent_.push_back({ sender.port, tooLong,
            tooLong ? QString()
                    : QString::fromStdString(
                        zuvezuz::datagramLogLine("127.0.0.1", sender.port, length, payload)) });
        ++sentCount_;
    }

    std::mt19937 random_;
    std::vector<Sender> senders_;
    std::vector<std::uint8_t> pool_;
    std::vector<Sent> sent_;
    std::thread thread_;
    std::atomic<bool> stopRequested_ { false };
    std::atomic<bool> running_ { true };
    std::atomic<int> sentCount_ { 0 };
};
