// The serial ports' device names: COM1..COM4 are the ports of those numbers,
// in the form that opens every port number (COM10 and up need it).
#include "port_names.h"

#include <algorithm>

namespace zuvezuz::serial {

std::string systemDevicePath(int index) { return "\\\\.\\COM" + std::to_string(index + 1); }

// COMn in any case (the port opens it as \\.\COMn), or any name in the
// device namespace.
bool isDeviceName(std::string_view text)
{
    if (text.starts_with("\\\\.\\"))
        return text.size() > 4;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() > 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o')
        && (text[2] == 'M' || text[2] == 'm') && std::all_of(text.begin() + 3, text.end(), digit);
}

std::string_view deviceNameRule() { return "A COM port is COMn or \\\\.\\COMn"; }

} // namespace zuvezuz::serial
