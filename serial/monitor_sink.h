#pragma once
// Where the receive monitor hands what it found. Called on the monitor's own
// thread; an implementation queues and returns at once. A sink whose queue is
// full says so, and the monitor reads nothing more until the sink has room:
// the bytes wait in the driver's queue and on the line.

#include <cstdint>
#include <span>
#include <string_view>

namespace zuvezuz {

class MonitorSink {
public:
    virtual ~MonitorSink() = default;

    // One block as read: its bytes, their dump text (one character per
    // byte, Latin-1) and how many times it completed the marker word. The
    // announcements follow the whole block's dump.
    virtual void blockReceived(
        std::span<const std::uint8_t> bytes, std::string_view dumpText, int markerCompletions)
        = 0;
    // A value for the "<CE-%u>" box: a read's failure code or the line's
    // error flags.
    virtual void commErrorFound(std::uint32_t value) = 0;
    // The device hung up or vanished; the monitor has ended.
    virtual void deviceGone(int error) = 0;
    // Asked before each wait for the line: false holds the monitor until
    // TReceiveThrd::roomFreed() (or a stop). A sink that never fills keeps
    // this answer.
    [[nodiscard]] virtual bool hasRoom() { return true; }
};

} // namespace zuvezuz
