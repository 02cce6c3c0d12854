// The batch on Winsock, which has no call that reads several datagrams at
// once: each receive reads what is waiting with non-blocking recvfrom calls
// until the socket is empty or the batch is full. Winsock gives no kernel
// receive time for UDP on every Windows 10, so a datagram carries the time
// of the read that took it.
#include "datagram_batch.h"

#include "winsock_windows.h"

#include <winsock2.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace zuvezuz {

namespace {

    std::size_t atLeastOne(int capacity) { return capacity > 0 ? std::size_t(capacity) : 1; }

    std::int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }

} // namespace

struct DatagramBatch::Records {
    // Only the pages a datagram touches are ever committed, so the large
    // slots cost little for small datagrams.
    std::unique_ptr<char[]> slots;
    std::vector<int> lengths;
    std::vector<sockaddr_in> senders;
    std::int64_t readAtUs = 0;
    int count = 0;
};

// The slots are left uninitialised on purpose: zeroing would commit every page.
DatagramBatch::DatagramBatch(int capacity) : d(std::make_unique<Records>())
{
    const std::size_t size = atLeastOne(capacity);
    d->slots.reset(new char[SlotBytes * size]);
    d->lengths.resize(size);
    d->senders.resize(size);
}

DatagramBatch::DatagramBatch(DatagramBatch&& other) noexcept = default;
DatagramBatch& DatagramBatch::operator=(DatagramBatch&& other) noexcept = default;
DatagramBatch::~DatagramBatch() = default;

int DatagramBatch::receive(SocketHandle socket)
{
    d->count = 0;
    const auto slotCount = int(d->lengths.size());
    while (d->count < slotCount) {
        const auto slot = std::size_t(d->count);
        int senderSize = sizeof(sockaddr_in);
        const int received = ::recvfrom(static_cast<SOCKET>(socket),
            d->slots.get() + slot * SlotBytes, int(SlotBytes), 0,
            reinterpret_cast<sockaddr*>(&d->senders[slot]), &senderSize);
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
        d->readAtUs = nowUs();
    return d->count;
}

void DatagramBatch::clear() { d->count = 0; }

int DatagramBatch::capacity() const { return int(d->lengths.size()); }

int DatagramBatch::count() const { return d->count; }

std::span<const char> DatagramBatch::data(int index) const
{
    const auto slot = std::size_t(index);
    return { d->slots.get() + slot * SlotBytes, std::size_t(d->lengths[slot]) };
}

std::uint32_t DatagramBatch::senderAddress(int index) const
{
    return ntohl(d->senders[std::size_t(index)].sin_addr.s_addr);
}

std::uint16_t DatagramBatch::senderPort(int index) const
{
    return ntohs(d->senders[std::size_t(index)].sin_port);
}

std::int64_t DatagramBatch::receivedAtUs(int) const { return d->readAtUs; }

} // namespace zuvezuz
