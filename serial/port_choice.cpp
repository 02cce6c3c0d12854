/*
 * Maps a zero-based index to a one-based port name: 2 gives "COM3".
 */
#include "port_choice.h"

namespace zuvezuz {

std::string portNameForChoice(int itemIndex)
{
    if (itemIndex < 0 || itemIndex > 3)
        return "ERROR";
    return "COM" + std::to_string(itemIndex + 1);
}

} // namespace zuvezuz
