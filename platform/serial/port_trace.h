#pragma once
// The serial port's own trace lines (open failures, hang-ups, DTR), as a
// plain function, so that a program can use the port without Qt. The
// definition in serial_trace.cpp sends them to the zuvezuz.serial category;
// a program that links no Qt defines portTrace itself.

namespace zuvezuz::serial {

// printf-style; the line is formatted only when someone reads it.
void portTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace zuvezuz::serial
