/*
 * Words a socket error through the C library's own strerror.
 */
#include "error_text.h"

#include <cstring>

namespace zuvezuz {

std::string socketErrorText(int error) { return std::strerror(error); }

} // namespace zuvezuz
