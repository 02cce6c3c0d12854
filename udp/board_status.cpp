/*
 * Turns a received datagram into a value that owns its bytes, and words it for the log. The record
 * is decoded from the copy, and not at all when the datagram is too long.
 */
#include "board_status.h"

#include "datagram_log.h"
#include "ipv4_text.h"

namespace zuvezuz {

namespace {

    std::span<const std::uint8_t> asBytes(const QByteArray& bytes)
    {
        // The span only borrows the array's memory, so it must not outlive the array or a change
        // to it.
        return { reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            std::size_t(bytes.size()) };
    }

} // namespace

std::string BoardStatus::senderText() const { return formatIPv4(senderAddress); }

std::string BoardStatus::logLine() const
{
    return statusLogLine(senderText(), senderPort, asBytes(bytes));
}

BoardStatus BoardStatus::fromDatagram(std::span<const char> received, std::uint32_t senderAddress,
    std::uint16_t senderPort, std::int64_t receivedAtUs)
{
    BoardStatus status;
    status.bytes = QByteArray(received.data(), qsizetype(received.size()));
    status.senderAddress = senderAddress;
    status.senderPort = senderPort;
    status.receivedAtUs = receivedAtUs;
    status.overLong = isOverLongStatus(received.size());
    if (!status.overLong)
        status.record = decodeStatusDatagram(asBytes(status.bytes));
    return status;
}

} // namespace zuvezuz
