#pragma once
// The kernel's count of datagrams dropped for one UDP socket, as listed in
// the process's network namespace. Plain code: no Qt.

#include "udp_socket.h"

#include <cstdint>
#include <istream>
#include <optional>

namespace zuvezuz {

// Reads the table in the format of /proc/net/udp and returns the "drops"
// column of the row whose inode is `inode`.
[[nodiscard]] std::optional<std::uint64_t> dropsOfInode(std::istream& table, std::uint64_t inode);

// The drops of an IPv4 UDP socket; empty when it cannot be found.
[[nodiscard]] std::optional<std::uint64_t> kernelDropsOfSocket(SocketHandle socket);

} // namespace zuvezuz
