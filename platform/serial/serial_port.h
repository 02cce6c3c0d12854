#pragma once
// One open serial device, held exclusively: the operations the serial link
// needs (event mask and wait, purge, time-outs, line settings, DTR, status,
// reads and writes). Safe to use from two threads at once: one that waits
// and reads, one that writes, and either may change the mask, purge or close.
// Each system implements it in a file of its own; failures carry the
// system's codes (port_error.h).

#include "io_record.h"
#include "serial_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz::serial {

class SerialPort {
public:
    // Opens the device that a port name stands for (see devicePathForPort);
    // null when the name names no device (PortFailure::NoDevice) or the
    // device cannot be opened.
    [[nodiscard]] static std::unique_ptr<SerialPort> open(
        std::string_view portName, int* error = nullptr);
    // Opens a serial device for reading and writing, not as the controlling
    // terminal, and takes it exclusively, so a second opener fails. Null on
    // failure; *error then holds the system's reason: no such device, no
    // permission, no serial line, busy (held elsewhere).
    [[nodiscard]] static std::unique_ptr<SerialPort> openDevice(
        const std::string& path, int* error = nullptr);

    virtual ~SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    [[nodiscard]] const std::string& devicePath() const { return path_; }
    [[nodiscard]] virtual bool isOpen() const = 0;
    // True once the device has hung up or vanished (a USB adapter pulled,
    // the far end of a pseudo-terminal closed): nothing will pass any more.
    [[nodiscard]] virtual bool isGone() const = 0;

    // The events waitEvent reports. Changing it ends a wait in progress.
    virtual void setEventMask(std::uint32_t mask) = 0;
    [[nodiscard]] virtual std::uint32_t eventMask() const = 0;

    // Blocks until the mask's event happens (kEvRxChar: input is queued) and
    // returns the event bits; returns 0 when a mask change, purge, close or
    // cancelWait ends it. While the device is closed or gone (hung up,
    // unplugged) it blocks until one of those, without polling the device.
    [[nodiscard]] virtual std::uint32_t waitEvent(IoRecord* record) = 0;
    // Ends the wait in progress, or else the next one, at once.
    virtual void cancelWait() = 0;

    // Aborts a pending read or write (they fail with PortFailure::Cancelled)
    // and a wait, and empties both queues.
    virtual void purge() = 0;

    virtual void setTimeouts(const Timeouts& timeouts) = 0;
    [[nodiscard]] virtual Timeouts timeouts() const = 0;

    // The line as the driver reports it; nullopt when it cannot be read.
    [[nodiscard]] virtual std::optional<LineSettings> lineSettings() const = 0;
    // Applies the settings on top of the driver's current ones; false when
    // the driver refuses them or takes them only in part.
    [[nodiscard]] virtual bool setLineSettings(const LineSettings& settings) = 0;

    // Raises or drops DTR. Devices without modem lines (pseudo-terminals)
    // refuse it; that is traced and otherwise ignored.
    virtual void setDtr(bool raised) = 0;

    // The line errors since the last query (kErr* bits) and the bytes queued.
    [[nodiscard]] virtual LineStatus queryStatus() = 0;

    // Reads what is queued, up to buffer.size() bytes, without waiting
    // (0 bytes when none is): the status query and the read of the count it
    // gives, in one system call where the data is there. Line errors since
    // the last query are taken as queryStatus() takes them, and not reported.
    [[nodiscard]] virtual IoResult readQueued(std::span<std::uint8_t> buffer, IoRecord* record) = 0;
    // Reads up to buffer.size() bytes under the time-outs.
    [[nodiscard]] virtual IoResult read(std::span<std::uint8_t> buffer, IoRecord* record) = 0;
    // Writes all bytes unless the write time-out ends it short.
    [[nodiscard]] virtual IoResult write(std::span<const std::uint8_t> data, IoRecord* record) = 0;

    // Releases the device. Pending operations end; later ones fail, and a
    // wait blocks until cancelled. The device is let go only once no
    // operation uses it, so no other thread can touch a reused handle.
    virtual void close() = 0;

protected:
    explicit SerialPort(std::string path) : path_(std::move(path)) { }

private:
    const std::string path_;
};

} // namespace zuvezuz::serial
