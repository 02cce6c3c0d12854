// The batch on recvmmsg, with SO_TIMESTAMP's control message for the
// kernel's receive time.
#include "datagram_batch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace zuvezuz {

namespace {

    std::size_t atLeastOne(int capacity) { return capacity > 0 ? std::size_t(capacity) : 1; }

    // Room for the one control message asked for: the receive time stamp.
    constexpr std::size_t controlBytes = CMSG_SPACE(sizeof(timeval));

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
    std::vector<mmsghdr> headers;
    std::vector<iovec> vectors;
    std::vector<sockaddr_in> senders;
    std::vector<char> controls;
    std::int64_t readAtUs = 0;
    int count = 0;
};

// The slots are left uninitialised on purpose: zeroing would commit every page.
DatagramBatch::DatagramBatch(int capacity) : d(std::make_unique<Records>())
{
    const std::size_t size = atLeastOne(capacity);
    d->slots.reset(new char[SlotBytes * size]);
    d->headers.resize(size);
    d->vectors.resize(size);
    d->senders.resize(size);
    d->controls.resize(size * controlBytes);
    for (std::size_t i = 0; i < size; ++i) {
        d->vectors[i].iov_base = d->slots.get() + i * SlotBytes;
        d->vectors[i].iov_len = SlotBytes;
        msghdr& header = d->headers[i].msg_hdr;
        header = msghdr {};
        header.msg_iov = &d->vectors[i];
        header.msg_iovlen = 1;
        header.msg_name = &d->senders[i];
        header.msg_control = d->controls.data() + i * controlBytes;
    }
}

DatagramBatch::DatagramBatch(DatagramBatch&& other) noexcept = default;
DatagramBatch& DatagramBatch::operator=(DatagramBatch&& other) noexcept = default;
DatagramBatch::~DatagramBatch() = default;

int DatagramBatch::receive(SocketHandle socket)
{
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
        d->count = 0;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -errno;
    }
    d->count = received;
    d->readAtUs = nowUs();
    return received;
}

void DatagramBatch::clear() { d->count = 0; }

int DatagramBatch::capacity() const { return int(d->headers.size()); }

int DatagramBatch::count() const { return d->count; }

std::span<const char> DatagramBatch::data(int index) const
{
    const auto& entry = d->headers[std::size_t(index)];
    return { static_cast<const char*>(d->vectors[std::size_t(index)].iov_base), entry.msg_len };
}

std::uint32_t DatagramBatch::senderAddress(int index) const
{
    return ntohl(d->senders[std::size_t(index)].sin_addr.s_addr);
}

std::uint16_t DatagramBatch::senderPort(int index) const
{
    return ntohs(d->senders[std::size_t(index)].sin_port);
}

std::int64_t DatagramBatch::receivedAtUs(int index) const
{
    msghdr& header = d->headers[std::size_t(index)].msg_hdr;
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
         message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_TIMESTAMP
            && message->cmsg_len >= CMSG_LEN(sizeof(timeval))) {
            timeval stamp {};
            std::memcpy(&stamp, CMSG_DATA(message), sizeof stamp);
            return std::int64_t(stamp.tv_sec) * 1'000'000 + stamp.tv_usec;
        }
    }
    return d->readAtUs;
}

} // namespace zuvezuz
