#pragma once
// The texts of the port's failures: the box that shows an error code or a
// set of line error flags, and the system's reasons.

#include <cstdint>
#include <string>

namespace zuvezuz {

// "<CE-%u>": the value in decimal, so a framing error alone reads <CE-8>.
[[nodiscard]] std::string commErrorText(std::uint32_t value);

// The system's text for a port failure's code ("Device or resource busy").
[[nodiscard]] std::string systemReasonText(int error);
// Why a write failed: its code's text, or the time-out's when it only ended
// short (no call failed).
[[nodiscard]] std::string writeFailureText(int error);

} // namespace zuvezuz
