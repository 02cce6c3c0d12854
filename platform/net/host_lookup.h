#pragma once
// Finds the IPv4 address of a host text: dotted notation first, then a
// blocking host-name lookup. Plain code: no Qt.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuvezuz {

// Finds a host name's IPv4 address (host byte order), or nothing.
using NameLookup = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// The system's resolver (getaddrinfo: hosts file, DNS, ...), blocking.
[[nodiscard]] std::optional<std::uint32_t> systemNameLookup(const std::string& name);

// Host byte order; empty when no IPv4 address can be found. A text that is
// not dotted IPv4 goes to `lookUpName` (the system's resolver when unset).
[[nodiscard]] std::optional<std::uint32_t> lookUpIPv4(
    std::string_view host, const NameLookup& lookUpName = {});

} // namespace zuvezuz
