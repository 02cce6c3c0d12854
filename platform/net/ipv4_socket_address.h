#pragma once
// An IPv4 socket address from host-order values, for both systems' socket
// files.

#include "socket_api.h"

#include <cstdint>

namespace zuvezuz {

inline sockaddr_in ipv4SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

} // namespace zuvezuz
