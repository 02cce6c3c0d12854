/*
 * Answers what needs only the slots both systems share; an index is passed on unchecked, so it
 * must lie between 0 and count() - 1.
 */
#include "datagram_batch.h"

#include "datagram_slots.h"

namespace zuvezuz {

void DatagramBatch::clear() { slots().count = 0; }

int DatagramBatch::capacity() const { return int(slots().size()); }

int DatagramBatch::count() const { return slots().count; }

std::uint32_t DatagramBatch::senderAddress(int index) const
{
    return ntohl(slots().senders[std::size_t(index)].sin_addr.s_addr);
}

std::uint16_t DatagramBatch::senderPort(int index) const
{
    return ntohs(slots().senders[std::size_t(index)].sin_port);
}

} // namespace zuvezuz
