#pragma once
// The codes that the port's failures carry. A code is the system's own error
// number (the one the operator reads in a "<CE-%u>" box, and whose text
// explains an open or write that failed); the failures that callers decide
// themselves or act upon are named here, so no caller needs the system's
// error numbers.

#include <string>

namespace zuvezuz::serial {

enum class PortFailure {
    NoDevice, // the name or path names no device
    NotSerial, // the device is no serial line
    Busy, // held by another program
    NoPermission,
    Invalid, // line settings or an argument refused
    Cancelled, // aborted by a purge or close
    NotOpen, // the port is closed
    InputOutput, // the device failed or went away (unplugged, hung up)
    TimedOut,
    Other,
};

// The system's code for a failure that the port's callers report themselves.
[[nodiscard]] int failureCode(PortFailure failure);
// What a code from the port amounts to.
[[nodiscard]] PortFailure failureOf(int code);
// The system's text for a code ("Device or resource busy").
[[nodiscard]] std::string failureText(int code);

} // namespace zuvezuz::serial
