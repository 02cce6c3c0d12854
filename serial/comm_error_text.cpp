/*
 * Formats port error values; a write failure first settles its code, then takes the same path as
 * other reasons.
 */
#include "comm_error_text.h"

#include "port_error.h"

namespace zuvezuz {

std::string commErrorText(std::uint32_t value) { return "<CE-" + std::to_string(value) + ">"; }

std::string systemReasonText(int error) { return serial::failureText(error); }

std::string writeFailureText(int error)
{
    return systemReasonText(
        error == 0 ? serial::failureCode(serial::PortFailure::TimedOut) : error);
}

} // namespace zuvezuz
