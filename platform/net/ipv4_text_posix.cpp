// The dotted notation read by the C library's own inet_aton.
#include "ipv4_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace zuvezuz {

std::optional<std::uint32_t> parseDottedIPv4(std::string_view text)
{
    // The C library reads up to a NUL: a text with one inside would be read
    // cut short, as an address it does not say.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    in_addr address {};
    if (::inet_aton(terminated.c_str(), &address) == 0)
        return std::nullopt;
    return ntohl(address.s_addr);
}

} // namespace zuvezuz
