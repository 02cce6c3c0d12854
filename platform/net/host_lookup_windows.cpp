// The system's resolver through Winsock's getaddrinfo.
#include "host_lookup.h"

#include "winsock_windows.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zuvezuz {

std::optional<std::uint32_t> systemNameLookup(const std::string& name)
{
    // Winsock's getaddrinfo fails until WSAStartup has succeeded in this process.
    if (!winsock::ensureStarted())
        return std::nullopt;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    std::optional<std::uint32_t> address;
    // The first IPv4 entry wins; leaving by break rather than return lets the list still be freed.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(found);
    return address;
}

} // namespace zuvezuz
