#include "comm_error_text.h"

#include <cerrno>
#include <cstring>

namespace zuvezuz {

std::string commErrorText(std::uint32_t value) { return "<CE-" + std::to_string(value) + ">"; }

std::string systemReasonText(int error) { return std::strerror(error); }

std::string writeFailureText(int error) { return systemReasonText(error == 0 ? ETIMEDOUT : error); }

} // namespace zuvezuz
