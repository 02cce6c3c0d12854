#pragma once
// The text of the box that shows an error code or a set of line error flags.

#include <cstdint>
#include <string>

namespace zuvezuz {

// "<CE-%u>": the value in decimal, so a framing error alone reads <CE-8>.
[[nodiscard]] std::string commErrorText(std::uint32_t value);

} // namespace zuvezuz
