#pragma once
// What a datagram batch keeps on every system: the slots the datagrams land
// in, their senders, the time of the read and the count. Each system's
// records add its own message records to it.

#include "datagram_batch.h"
#include "socket_api.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuvezuz {

struct DatagramSlots {
    // The slots are left uninitialised on purpose: zeroing would commit
    // every page.
    explicit DatagramSlots(int capacity)
        : bytes(new char[DatagramBatch::SlotBytes * atLeastOne(capacity)]),
          senders(atLeastOne(capacity))
    {
    }

    [[nodiscard]] std::size_t size() const { return senders.size(); }
    [[nodiscard]] char* slot(std::size_t index) const
    {
        return bytes.get() + index * DatagramBatch::SlotBytes;
    }
    [[nodiscard]] static std::int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }

    // Only the pages a datagram touches are ever committed, so the large
    // slots cost little for small datagrams.
    std::unique_ptr<char[]> bytes;
    std::vector<sockaddr_in> senders;
    std::int64_t readAtUs = 0;
    int count = 0;

private:
    static std::size_t atLeastOne(int capacity) { return capacity > 0 ? std::size_t(capacity) : 1; }
};

} // namespace zuvezuz
