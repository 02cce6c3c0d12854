#pragma once
// Reads a batch of datagrams from a socket in one system call and keeps them,
// with their senders, until the next read. Plain POSIX: no Qt.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zuvezuz {

class DatagramBatch {
public:
    // Room for the largest UDP payload over IPv4 (65,507 bytes), so no
    // datagram is ever cut short.
    static constexpr std::size_t SlotBytes = 65536;

    explicit DatagramBatch(int capacity);

    // Reads what is waiting, without blocking, into the batch (replacing what
    // it held). Returns the count read, 0 when nothing is waiting, or -errno.
    int receive(int fd);

    // Forgets what the batch holds.
    void clear() { count_ = 0; }

    [[nodiscard]] int capacity() const { return int(headers_.size()); }
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::span<const char> data(int index) const;
    // Host byte order.
    [[nodiscard]] std::uint32_t senderAddress(int index) const;
    [[nodiscard]] std::uint16_t senderPort(int index) const;
    // When the kernel took the datagram in, in microseconds since 1970 (UTC),
    // from the socket's SO_TIMESTAMP; the time of the batch's read when the
    // socket does not stamp its datagrams.
    [[nodiscard]] std::int64_t receivedAtUs(int index) const;

private:
    // Only the pages a datagram touches are ever committed, so the large
    // slots cost little for small datagrams.
    std::unique_ptr<char[]> slots_;
    std::vector<mmsghdr> headers_;
    std::vector<iovec> vectors_;
    std::vector<sockaddr_in> senders_;
    std::vector<char> controls_;
    std::int64_t readAtUs_ = 0;
    int count_ = 0;
};

} // namespace zuvezuz
