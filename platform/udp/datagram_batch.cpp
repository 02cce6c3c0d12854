/*
 * Fetches many waiting datagrams with one recvmmsg call and gives access to each one's bytes,
 * sender and receive time in place. The constructor ties each message header to its own slot,
 * sender and control area; receive() then resets only the fields that the kernel overwrites. The
 * span from data() points into a slot, so it holds only until the next receive().
 */
#include "datagram_batch.h"

#include <arpa/inet.h>

#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>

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

// The slots are left uninitialised on purpose: zeroing would commit every page.
DatagramBatch::DatagramBatch(int capacity)
    : slots_(new char[SlotBytes * atLeastOne(capacity)]), headers_(atLeastOne(capacity)),
      vectors_(headers_.size()), senders_(headers_.size()),
      controls_(headers_.size() * controlBytes)
{
    // The headers keep raw pointers into the other arrays, so none of these may be resized
    // afterwards.
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        vectors_[i].iov_base = slots_.get() + i * SlotBytes;
        vectors_[i].iov_len = SlotBytes;
        msghdr& header = headers_[i].msg_hdr;
        header = msghdr {};
        header.msg_iov = &vectors_[i];
        header.msg_iovlen = 1;
        header.msg_name = &senders_[i];
        header.msg_control = controls_.data() + i * controlBytes;
    }
}

int DatagramBatch::receive(int fd)
{
    // The kernel replaces the given sizes with those it used; left alone, a message without a time
    // stamp would leave no room for the next one's.
    for (auto& entry : headers_) {
        entry.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        entry.msg_hdr.msg_flags = 0;
        entry.msg_hdr.msg_controllen = controlBytes;
        entry.msg_len = 0;
    }
    int received;
    do {
        received
            = ::recvmmsg(fd, headers_.data(), unsigned(headers_.size()), MSG_DONTWAIT, nullptr);
    } while (received < 0 && errno == EINTR);
    // Nothing waiting is 0, not an error; other failures come back as a negative errno.
    if (received < 0) {
        count_ = 0;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -errno;
    }
    count_ = received;
    // One clock reading serves the whole batch, for datagrams that carry no time stamp.
    readAtUs_ = nowUs();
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

std::int64_t DatagramBatch::receivedAtUs(int index) const
{
    // The header is not const for the CMSG macros, though nothing is changed.
    auto& header = const_cast<msghdr&>(headers_[std::size_t(index)].msg_hdr);
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
         message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level == SOL_SOCKET && message->cmsg_type == SCM_TIMESTAMP
            && message->cmsg_len >= CMSG_LEN(sizeof(timeval))) {
            timeval stamp {};
            // Copied out because the control data need not be aligned for a timeval.
            std::memcpy(&stamp, CMSG_DATA(message), sizeof stamp);
            // 2 s and 500 µs give 2000500.
            return std::int64_t(stamp.tv_sec) * 1'000'000 + stamp.tv_usec;
        }
    }
    return readAtUs_;
}

} // namespace zuvezuz
