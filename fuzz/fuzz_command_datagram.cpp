// The command datagram from any up-down positions: the low 8 bits of each in
// its place, the fixed bytes untouched, every other byte the fill, and the
// board's reading of it gives the same bytes back.
#include "command_datagram.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

unsigned lowByte(std::int64_t value) { return unsigned(((value % 256) + 256) % 256); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    zuvezuz::CommandPositions positions;
    for (int& output : positions.outputs)
        output = input.ConsumeIntegral<int>();
    positions.pwm = input.ConsumeIntegral<int>();
    positions.control = input.ConsumeIntegral<int>();

    const zuvezuz::CommandDatagram bytes = zuvezuz::encodeCommandDatagram(positions);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned expected = zuvezuz::kCommandFill;
        if (i < 4)
            expected = lowByte(positions.outputs[i]);
        else if (i >= 48 && i <= 59)
            expected = unsigned(70 + (i - 48));
        else if (i == 66)
            expected = lowByte(positions.pwm);
        else if (i >= 75 && i <= 78)
            expected = unsigned(76 + (i - 75));
        else if (i == 79)
            expected = lowByte(positions.control);
        if (bytes[i] != expected)
            std::abort();
    }

    const zuvezuz::CommandFields fields = zuvezuz::decodeCommandDatagram(bytes);
    for (std::size_t i = 0; i < 4; ++i)
        if (fields.outputs[i] != bytes[i])
            std::abort();
    if (fields.pwm != bytes[66] || fields.control != bytes[79])
        std::abort();
    return 0;
}
