// The batch on Winsock, which has no call that reads several datagrams at
// once: each receive reads what is waiting with non-blocking recvfrom calls
// until the socket is empty or the batch is full. Winsock gives no kernel
// receive time for UDP on every Windows 10, so a datagram carries the time
// of the read that took it.
#include "datagram_batch.h"

#include "datagram_slots.h"

#include "winsock_windows.h"

#include <winsock2.h>

#include <cerrno>
#include <vector>

namespace zuvezuz {

struct DatagramBatch::Records : DatagramSlots {
    explicit Records(int capacity) : DatagramSlots(capacity), lengths(size()) { }
    std::vector<int> lengths;
};

DatagramBatch::DatagramBatch(int capacity) : d(std::make_unique<Records>(capacity)) { }

DatagramBatch::DatagramBatch(DatagramBatch&& other) noexcept = default;
DatagramBatch& DatagramBatch::operator=(DatagramBatch&& other) noexcept = default;
DatagramBatch::~DatagramBatch() = default;

DatagramSlots& DatagramBatch::slots() const { return *d; }

int DatagramBatch::receive(SocketHandle socket)
{
    d->count = 0;
    const auto slotCount = int(d->lengths.size());
    while (d->count < slotCount) {
        const auto slot = std::size_t(d->count);
        int senderSize = sizeof(sockaddr_in);
        const int received = ::recvfrom(static_cast<SOCKET>(socket), d->slot(slot), int(SlotBytes),
            0, reinterpret_cast<sockaddr*>(&d->senders[slot]), &senderSize);
        if (received == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                break;
            // The datagrams read before a failure are handed out; a
            // lasting failure meets the next read again.
            if (d->count > 0)
                break;
            return -winsock::errnoOf(error);
        }
        d->lengths[slot] = received;
        ++d->count;
    }
    if (d->count > 0)
        d->readAtUs = DatagramSlots::nowUs();
    return d->count;
}

std::span<const char> DatagramBatch::data(int index) const
{
    const auto slot = std::size_t(index);
    return { d->slot(slot), std::size_t(d->lengths[slot]) };
}

std::int64_t DatagramBatch::receivedAtUs(int) const { return d->readAtUs; }

} // namespace zuvezuz
