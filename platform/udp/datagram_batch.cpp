#include "datagram_batch.h"

#include <arpa/inet.h>

#include <cerrno>

namespace zuvezuz {

namespace {

    std::size_t atLeastOne(int capacity) { return capacity > 0 ? std::size_t(capacity) : 1; }

} // namespace

// The slots are left uninitialised on purpose: zeroing would commit every page.
DatagramBatch::DatagramBatch(int capacity)
    : slots_(new char[SlotBytes * atLeastOne(capacity)]), headers_(atLeastOne(capacity)),
      vectors_(headers_.size()), senders_(headers_.size())
{
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        vectors_[i].iov_base = slots_.get() + i * SlotBytes;
        vectors_[i].iov_len = SlotBytes;
        msghdr& header = headers_[i].msg_hdr;
        header = msghdr {};
        header.msg_iov = &vectors_[i];
        header.msg_iovlen = 1;
        header.msg_name = &senders_[i];
    }
}

int DatagramBatch::receive(int fd)
{
    for (auto& entry : headers_) {
        entry.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        entry.msg_hdr.msg_flags = 0;
        entry.msg_len = 0;
    }
    int received;
    do {
        received
            = ::recvmmsg(fd, headers_.data(), unsigned(headers_.size()), MSG_DONTWAIT, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        count_ = 0;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -errno;
    }
    count_ = received;
    return received;
}

std::span<const char> DatagramBatch::data(int index) const
{
    const auto& entry = headers_[std::size_t(index)];
    return { static_cast<const char*>(vectors_[std::size_t(index)].iov_base), entry.msg_len };
}

std::uint32_t DatagramBatch::senderAddress(int index) const
{
    return ntohl(senders_[std::size_t(index)].sin_addr.s_addr);
}

std::uint16_t DatagramBatch::senderPort(int index) const
{
    return ntohs(senders_[std::size_t(index)].sin_port);
}

} // namespace zuvezuz
