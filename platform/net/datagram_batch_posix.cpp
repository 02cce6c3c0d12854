// The batch on recvmmsg, with SO_TIMESTAMP's control message for the
// kernel's receive time.
#include "datagram_batch.h"

#include "datagram_slots.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zuvezuz {

namespace {

    // Room for the one control message asked for: the receive time stamp.
    constexpr std::size_t controlBytes = CMSG_SPACE(sizeof(timeval));

} // namespace

// The headers hold raw pointers into the other vectors and the slots, so none of these may be
// resized after the constructor.
struct DatagramBatch::Records : DatagramSlots {
    using DatagramSlots::DatagramSlots;
    std::vector<mmsghdr> headers;
    std::vector<iovec> vectors;
    std::vector<char> controls;
};

DatagramBatch::DatagramBatch(int capacity) : d(std::make_unique<Records>(capacity))
{
    const std::size_t size = d->size();
    d->headers.resize(size);
    d->vectors.resize(size);
    d->controls.resize(size * controlBytes);
    for (std::size_t i = 0; i < size; ++i) {
        d->vectors[i].iov_base = d->slot(i);
        d->vectors[i].iov_len = SlotBytes;
        msghdr& header = d->headers[i].msg_hdr;
        header = msghdr {};
        header.msg_iov = &d->vectors[i];
        header.msg_iovlen = 1;
        header.msg_name = &d->senders[i];
        // Each header has its own stretch of `controls`: header 2 starts at 2 * controlBytes.
        header.msg_control = d->controls.data() + i * controlBytes;
    }
}

// A move hands over only the pointer, so the Records and the addresses kept inside them stay
// valid. The batch moved from has no Records and must not be read until it is assigned again.
DatagramBatch::DatagramBatch(DatagramBatch&& other) noexcept = default;
DatagramBatch& DatagramBatch::operator=(DatagramBatch&& other) noexcept = default;
DatagramBatch::~DatagramBatch() = default;

DatagramSlots& DatagramBatch::slots() const { return *d; }

int DatagramBatch::receive(SocketHandle socket)
{
    // recvmmsg overwrites these fields with what it received, so each header gets its full room
    // back before the call. A control length left at 0 would leave no room for the next time
    // stamp.
    for (auto& entry : d->headers) {
        entry.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        entry.msg_hdr.msg_flags = 0;
        entry.msg_hdr.msg_controllen = controlBytes;
        entry.msg_len = 0;
    }
    int received;
    do {
        received = ::recvmmsg(
            int(socket), d->headers.data(), unsigned(d->headers.size()), MSG_DONTWAIT, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // A read that finds nothing or fails also drops the previous batch.
        d->count = 0;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -errno;
    }
    d->count = received;
    // One time for the whole batch, used for datagrams that carry no stamp.
    d->readAtUs = DatagramSlots::nowUs();
    return received;
}

std::span<const char> DatagramBatch::data(int index) const
{
    const auto& entry = d->headers[std::size_t(index)];
    return { static_cast<const char*>(d->vectors[std::size_t(index)].iov_base), entry.msg_len };
}

std::int64_t DatagramBatch::receivedAtUs(int index) const
{
    msghdr& header = d->headers[std::size_t(index)].msg_hdr;
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
         message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_TIMESTAMP
            && message->cmsg_len >= CMSG_LEN(sizeof(timeval))) {
            timeval stamp {};
            // Copied out because CMSG_DATA need not be aligned for a timeval.
            std::memcpy(&stamp, CMSG_DATA(message), sizeof stamp);
            // A stamp of 5 s and 250 us gives 5,000,250.
            return std::int64_t(stamp.tv_sec) * 1'000'000 + stamp.tv_usec;
        }
    }
    return d->readAtUs;
}

} // namespace zuvezuz
