#pragma once
// The system calls of one IPv4 UDP socket, as plain functions, so that the
// window's link, the command-line tool and the bridge make, bind, send, wait
// and close alike. The header names no system type: the system's calls live
// in the implementation beside it.

#include <cstdint>
#include <span>

namespace zuvezuz {

class TerminationSignal;

// The system's handle of a socket; kNoSocket stands for none.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A datagram socket (not inherited by programs started later) whose receive
// buffer is grown to receiveBufferBytes where the system allows (0: left
// alone) and that stamps every datagram with the kernel's receive time.
// kNoSocket with errno set on failure.
[[nodiscard]] SocketHandle openUdpSocket(int receiveBufferBytes);

// Binds to address:port (host byte order; address 0 is every address).
// Returns 0 or the errno of the failure (EINVAL for a port beyond 65535).
[[nodiscard]] int bindUdpSocket(SocketHandle socket, std::uint32_t address, int port);

// What sendUdpDatagram returns when the datagram went out short.
inline constexpr int kUdpSentShort = -1;

// Sends one datagram to address:port (host byte order), retried when a
// signal interrupts it. Returns 0, the errno of the failure, or
// kUdpSentShort.
[[nodiscard]] int sendUdpDatagram(
    SocketHandle socket, std::uint32_t address, std::uint16_t port, std::span<const char> bytes);

void closeUdpSocket(SocketHandle socket);

// The local port the socket is bound to, 0 when none (or no socket).
[[nodiscard]] int boundUdpPort(SocketHandle socket);
// The kernel receive buffer actually granted, in bytes (0 without a socket).
[[nodiscard]] int udpReceiveBufferBytes(SocketHandle socket);

enum class SocketWait { Readable, TimedOut, Terminated };
// Waits up to timeoutMs (-1: no limit) until a datagram waits on the socket
// or `termination` has caught a request to end. Returns the errno of a wait
// that failed as a negative number, else 0 with `result` set.
[[nodiscard]] int waitForDatagrams(
    SocketHandle socket, int timeoutMs, const TerminationSignal& termination, SocketWait& result);

} // namespace zuvezuz
