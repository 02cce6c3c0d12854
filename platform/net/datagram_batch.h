#pragma once
// Reads a batch of datagrams from a socket in one system call and keeps them,
// with their senders and receive times, until the next read. Plain code: no
// Qt; the system's own message records live in the implementation.

#include "udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zuvezuz {

struct DatagramSlots;

class DatagramBatch {
public:
    // Room for the largest UDP payload over IPv4 (65,507 bytes), so no
    // datagram is ever cut short.
    static constexpr std::size_t SlotBytes = 65536;

    explicit DatagramBatch(int capacity);
    DatagramBatch(DatagramBatch&& other) noexcept;
    DatagramBatch& operator=(DatagramBatch&& other) noexcept;
    ~DatagramBatch();

    // Reads what is waiting, without blocking, into the batch (replacing what
    // it held). Returns the count read, 0 when nothing is waiting, or -errno.
    int receive(SocketHandle socket);

    // Forgets what the batch holds.
    void clear();

    [[nodiscard]] int capacity() const;
    [[nodiscard]] int count() const;
    [[nodiscard]] std::span<const char> data(int index) const;
    // Host byte order.
    [[nodiscard]] std::uint32_t senderAddress(int index) const;
    [[nodiscard]] std::uint16_t senderPort(int index) const;
    // When the kernel took the datagram in, in microseconds since 1970 (UTC),
    // from the socket's receive time stamp; the time of the batch's read when
    // the socket does not stamp its datagrams.
    [[nodiscard]] std::int64_t receivedAtUs(int index) const;

private:
    // The system's message records, which keep the slots both systems share.
    struct Records;
    [[nodiscard]] DatagramSlots& slots() const;
    std::unique_ptr<Records> d;
};

} // namespace zuvezuz
