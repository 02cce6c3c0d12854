#pragma once
// One status datagram as the board link received it: the bytes, who sent
// it and when, and what it says. A value: it may be kept, queued or spied.

#include "status_datagram.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <string>

namespace zuvezuz {

struct BoardStatus {
    QByteArray bytes; // every byte received, an over-long datagram's too
    std::uint32_t senderAddress = 0; // IPv4, host byte order
    std::uint16_t senderPort = 0;
    std::int64_t receivedAtUs = 0; // microseconds since 1970, UTC
    // Longer than the 80 bytes a status datagram has: not decoded, and
    // `record` stays all zero.
    bool overLong = false;
    StatusRecord record;

    [[nodiscard]] int length() const { return int(bytes.size()); }
    // "%d.%d.%d.%d" of the sender's address.
    [[nodiscard]] std::string senderText() const;
    // The datagram log line (UTF-8), or the over-long datagram's line.
    [[nodiscard]] std::string logLine() const;
    // Decodes a datagram as received.
    [[nodiscard]] static BoardStatus fromDatagram(std::span<const char> received,
        std::uint32_t senderAddress, std::uint16_t senderPort, std::int64_t receivedAtUs);
};

} // namespace zuvezuz

Q_DECLARE_METATYPE(zuvezuz::BoardStatus)
