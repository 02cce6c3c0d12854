/*
 * Turns a host text into an IPv4 address in host byte order. Dotted notation is tried first and
 * needs no resolver. Other text goes to the caller's lookup when one is set, else to getaddrinfo,
 * which blocks.
 */
#include "host_lookup.h"

#include "ipv4_text.h"
#include "socket_api.h"

#include <string>

namespace zuvezuz {

std::optional<std::uint32_t> systemNameLookup(const std::string& name)
{
    if (!socket_api::started())
        return std::nullopt;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    std::optional<std::uint32_t> address;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(found);
    return address;
}

std::optional<std::uint32_t> lookUpIPv4(std::string_view host, const NameLookup& lookUpName)
{
    if (const auto dotted = parseDottedIPv4(host))
        return dotted;
    // A name with a NUL inside would be looked up cut short: it names nothing.
    if (host.empty() || host.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A string_view need not end in a NUL, which the resolver's C string must.
    const std::string name(host);
    return lookUpName ? lookUpName(name) : systemNameLookup(name);
}

} // namespace zuvezuz
