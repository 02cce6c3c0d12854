#pragma once
// The serial line of the Xvfb benchmark's fast-stream section: a
// pseudo-terminal whose writer takes bytes as fast as the reader on the
// other side lets it, the stream it writes (every byte value, known by its
// index, so a reader can check order and completeness), and the floor a
// bare reader thread sets on the same kind of line.

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

namespace zuvezuz::bench {

// Byte `index` of the fast stream: every value, but never a 'V', so the
// marker word never completes and the text goes over in whole pieces.
[[nodiscard]] std::uint8_t streamByte(std::uint64_t index);
// Memo1's characters for the first `bytes` of a fresh dump.
[[nodiscard]] std::int64_t dumpLength(std::int64_t bytes);
// CLOCK_MONOTONIC in nanoseconds: the same clock in every process.
[[nodiscard]] std::int64_t monotonicNs();

// The master side of a fresh pseudo-terminal; the slave is left for the
// reader under test to open.
class LinePty {
public:
    LinePty();
    ~LinePty();
    LinePty(const LinePty&) = delete;
    LinePty& operator=(const LinePty&) = delete;
    [[nodiscard]] bool ok() const { return m_master >= 0; }
    [[nodiscard]] int master() const { return m_master; }
    [[nodiscard]] const QString& slavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    QString m_slavePath;
};

// A thread that writes the stream from byte `from` on into the master as
// fast as the line takes it, until stopped.
class LineFlood {
public:
    LineFlood(int master, std::uint64_t from);
    ~LineFlood() { stop(); }
    LineFlood(const LineFlood&) = delete;
    LineFlood& operator=(const LineFlood&) = delete;
    void stop();
    // Bytes written so far (the stream's index of the next one).
    [[nodiscard]] std::uint64_t end() const { return m_end.load(); }
    // When the last write that took bytes returned.
    [[nodiscard]] std::int64_t lastWriteNs() const { return m_lastWriteNs.load(); }

private:
    void run(int master);

    std::atomic<bool> m_stop { false };
    std::atomic<std::uint64_t> m_end;
    std::atomic<std::int64_t> m_lastWriteNs { 0 };
    std::thread m_thread;
};

// The floor: one thread that waits for its pseudo-terminal, reads what is
// there (256 bytes at most, as the monitor does) and formats the dump into
// memory.
class BareReader {
public:
    explicit BareReader(const QString& path);
    ~BareReader();
    BareReader(const BareReader&) = delete;
    BareReader& operator=(const BareReader&) = delete;
    int fd = -1;
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<std::uint64_t> bytes { 0 };

private:
    void run();
    int m_stop = -1;
    std::thread m_thread;
};

} // namespace zuvezuz::bench
