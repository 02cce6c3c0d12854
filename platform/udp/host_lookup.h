#pragma once
// Finds the IPv4 address of a host text: dotted notation first, then a
// blocking host-name lookup. Plain POSIX: no Qt.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuvezuz {

// Host byte order; empty when no IPv4 address can be found.
[[nodiscard]] std::optional<std::uint32_t> lookUpIPv4(std::string_view host);

} // namespace zuvezuz
