/*
 * Writes an address's four bytes from the highest down: 0x7f000001 gives 127.0.0.1.
 */
#include "ipv4_text.h"

namespace zuvezuz {

std::string formatIPv4(std::uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            text += '.';
        text += std::to_string((address >> shift) & 0xff);
    }
    return text;
}

} // namespace zuvezuz
