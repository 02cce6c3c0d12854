#include "comm_error_text.h"

namespace zuvezuz {

std::string commErrorText(std::uint32_t value) { return "<CE-" + std::to_string(value) + ">"; }

} // namespace zuvezuz
