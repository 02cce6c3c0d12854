#pragma once
// The system calls of one IPv4 UDP socket, as plain functions, so that the
// window's link and the command-line tool make, bind and send alike.

#include <cstdint>
#include <span>

namespace zuvezuz {

// A datagram socket (close-on-exec) whose receive buffer is grown to
// receiveBufferBytes where the system allows (0: left alone) and that stamps
// every datagram with the kernel's receive time. -1 with errno on failure.
[[nodiscard]] int openUdpSocket(int receiveBufferBytes);

// Binds to address:port (host byte order; address 0 is every address).
// Returns 0 or the errno of the failure (EINVAL for a port beyond 65535).
[[nodiscard]] int bindUdpSocket(int fd, std::uint32_t address, int port);

// What sendUdpDatagram returns when the datagram went out short.
inline constexpr int kUdpSentShort = -1;

// Sends one datagram to address:port (host byte order), retried when a
// signal interrupts it. Returns 0, the errno of the failure, or
// kUdpSentShort.
[[nodiscard]] int sendUdpDatagram(
    int fd, std::uint32_t address, std::uint16_t port, std::span<const char> bytes);

} // namespace zuvezuz
