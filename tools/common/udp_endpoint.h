#pragma once
// The tools' one UDP socket and everything they do with it, on the same
// socket calls, receive batch and drop count as the window's link (which
// itself needs Qt's event loop, whose start-up the tools cannot afford).

#include "datagram_batch.h"
#include "udp_socket.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zuvezuz::tools {

inline constexpr std::uint16_t kStatusPort = 5002;
inline constexpr std::uint16_t kBoardPort = 8000;

// An IPv4 address and port in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The address of a host text, read as the window reads it (dotted IPv4 by
// the inet_aton rules, else a host-name lookup). Exit 68 when none is found.
[[nodiscard]] std::uint32_t resolveHost(const std::string& host);

// The value of --listen: "ADDR:PORT", ADDR dotted IPv4 (0.0.0.0: every
// address). A usage error otherwise.
[[nodiscard]] Endpoint listenEndpoint(const std::string& text);

class UdpEndpoint {
public:
    // Bound to port 5002 on all addresses, as the window binds. When another
    // program holds that port: exit 69 if `needStatusPort`, else a socket
    // that sends from a port the system picks.
    static UdpEndpoint forBoard(bool needStatusPort);
    // Bound to `local` (address 0 is every address); exit 69 when it is taken.
    static UdpEndpoint listeningOn(const Endpoint& local);

    UdpEndpoint(UdpEndpoint&& other) noexcept;
    ~UdpEndpoint();

    [[nodiscard]] bool holdsStatusPort() const { return boundPort_ == kStatusPort; }

    // One datagram to `to`; exit 74 when the network layer refuses it.
    void send(const Endpoint& to, std::span<const std::uint8_t> bytes);

    enum class Wait { Datagrams, TimedOut, Signalled };
    // Waits up to timeoutMs (-1: no limit) for datagrams or a termination
    // request, then reads what is waiting into batch().
    Wait receive(int timeoutMs, const TerminationSignal& termination);
    [[nodiscard]] const DatagramBatch& batch() const { return batch_; }

    // For callers that wait on several descriptors themselves: the socket,
    // and a read of what is waiting into batch() (the count, 0 for none).
    [[nodiscard]] SocketHandle descriptor() const { return socket_; }
    int readWaiting();

    // Datagrams the kernel dropped for this socket (empty when unknown).
    [[nodiscard]] std::optional<std::uint64_t> kernelDrops() const;

private:
    UdpEndpoint(SocketHandle socket, std::uint16_t boundPort, int batchCapacity);

    SocketHandle socket_ = kNoSocket;
    std::uint16_t boundPort_ = 0;
    DatagramBatch batch_;
};

} // namespace zuvezuz::tools
