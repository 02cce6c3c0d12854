#include "host_lookup.h"

#include "ipv4_text.h"

#include <string>

namespace zuvezuz {

std::optional<std::uint32_t> lookUpIPv4(std::string_view host, const NameLookup& lookUpName)
{
    if (const auto dotted = parseDottedIPv4(host))
        return dotted;
    // A name with a NUL inside would be looked up cut short: it names nothing.
    if (host.empty() || host.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string name(host);
    return lookUpName ? lookUpName(name) : systemNameLookup(name);
}

} // namespace zuvezuz
