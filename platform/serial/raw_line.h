#pragma once
// The board simulator's end of a serial line: the master side of a new
// pseudo-terminal pair, or a serial device, set raw at 9600 baud. Reads and
// writes never wait. POSIX only: the simulator is a test tool.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zuvezuz::serial {

class RawLine final {
public:
    // A new pseudo-terminal pair, served on its master side. Its slave side
    // is held open too, so the line stays up while a program closes and
    // reopens it. Null on failure, with the system's reason.
    [[nodiscard]] static std::unique_ptr<RawLine> openPseudoTerminal(std::string& reason);
    // A serial device (or any terminal). Null on failure, with the reason.
    [[nodiscard]] static std::unique_ptr<RawLine> openDevice(
        const std::string& path, std::string& reason);

    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    // What a program opens to reach this end: the slave's path or the device's.
    [[nodiscard]] const std::string& programSidePath() const { return programSidePath_; }
    // The descriptor to watch for input.
    [[nodiscard]] int descriptor() const { return fd_; }

    // What is queued, up to buffer.size() bytes; 0 when nothing is; nullopt
    // once the line has ended (the far side gone or failed).
    [[nodiscard]] std::optional<std::size_t> read(std::span<std::uint8_t> buffer);
    // Hands the bytes to the line, as much of them as it takes at once.
    void write(std::span<const std::uint8_t> bytes);

private:
    RawLine(int fd, int slaveKeeper, std::string programSidePath);

    const int fd_;
    const int slaveKeeper_;
    const std::string programSidePath_;
};

} // namespace zuvezuz::serial
