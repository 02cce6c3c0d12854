#pragma once
// Value types that travel between the serial port object and its callers:
// line settings, time-outs, event and error bits, I/O results.

#include <cstdint>

namespace zuvezuz::serial {

// The one port event the system waits for: a character was received.
inline constexpr std::uint32_t kEvRxChar = 0x0001;

// Line error flags reported by SerialPort::queryStatus. The operator sees
// them as decimal numbers, so their values are fixed: a framing error is 8.
inline constexpr std::uint32_t kErrRxOver = 0x0001; // input queue overflow
inline constexpr std::uint32_t kErrOverrun = 0x0002; // character lost by the hardware
inline constexpr std::uint32_t kErrRxParity = 0x0004;
inline constexpr std::uint32_t kErrFrame = 0x0008;
inline constexpr std::uint32_t kErrBreak = 0x0010;

// "No interval limit" for Timeouts::readInterval: a read returns as soon as
// it has any byte.
inline constexpr std::uint32_t kNoIntervalLimit = 0xFFFFFFFFu;

enum class Parity { None, Odd, Even };
enum class StopBits { One, Two };

// How the line is driven; the defaults are what the board's configuration
// port speaks: 9600 baud, 8N1, raw binary, no XON/XOFF.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool binary = true; // no line editing, no translation of CR/LF, NUL kept
    bool parityCheck = true; // harmless without a parity bit; kept as the board's tool set it
    bool xonXoffOutput = false;
    bool xonXoffInput = false;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Read and write time-outs in milliseconds. A read asks for n bytes and is
// given readTotalMultiplier * n + readTotalConstant ms; a write of n bytes
// writeTotalMultiplier * n + writeTotalConstant ms (n ms with the defaults).
// A total of 0 means no limit.
struct Timeouts {
    std::uint32_t readInterval = kNoIntervalLimit;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 1000;
    std::uint32_t writeTotalMultiplier = 1;
    std::uint32_t writeTotalConstant = 0;

    friend bool operator==(const Timeouts&, const Timeouts&) = default;
};

// What a status query found: the error flags since the last query and the
// number of bytes waiting in the input queue. ok is false when the port
// could not be asked (closed, gone); the other fields are then 0.
struct LineStatus {
    bool ok = false;
    std::uint32_t errors = 0;
    std::uint32_t inQueue = 0;
};

// How a read or write ended. "AtOnce" outcomes never waited; the others had
// to wait for the line (the caller may trace that) and then ended.
enum class IoOutcome { CompletedAtOnce, FailedAtOnce, CompletedAfterWait, FailedAfterWait };

struct IoResult {
    IoOutcome outcome = IoOutcome::FailedAtOnce;
    std::uint32_t count = 0; // bytes transferred, also when the operation failed later
    int error = 0; // the system's code when failed (PortFailure::Cancelled: purge or close)

    [[nodiscard]] bool wentPending() const
    {
        return outcome == IoOutcome::CompletedAfterWait || outcome == IoOutcome::FailedAfterWait;
    }
    [[nodiscard]] bool failed() const
    {
        return outcome == IoOutcome::FailedAtOnce || outcome == IoOutcome::FailedAfterWait;
    }
};

} // namespace zuvezuz::serial
