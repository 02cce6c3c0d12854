// The settings frame from any field values, most of them read from texts by
// the conversion the window uses: the frame holds the low bytes of the
// values (the port's high byte first) and five spaces, and nothing else.
#include "number_text.h"
#include "settings_frame.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

unsigned lowByte(std::int64_t value) { return unsigned(((value % 256) + 256) % 256); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // MAC 0..5, IP 0..3, port: the order in which the window reads them.
    std::array<std::int32_t, 11> values {};
    for (std::int32_t& value : values) {
        const std::string text = input.ConsumeRandomLengthString(16);
        if (!zuvezuz::tryTextToInt(text, value))
            value = input.ConsumeIntegral<std::int32_t>();
    }

    zuvezuz::EepromSettings settings;
    for (std::size_t i = 0; i < 6; ++i)
        settings.mac[i] = values[i];
    for (std::size_t i = 0; i < 4; ++i)
        settings.ip[i] = values[6 + i];
    settings.port = values[10];

    const zuvezuz::SettingsFrame frame = zuvezuz::encodeSettingsFrame(settings);
    std::array<unsigned, 17> expected {};
    for (std::size_t i = 0; i < 10; ++i)
        expected[i] = lowByte(values[i]);
    const std::int64_t port = values[10];
    expected[10] = lowByte((port - lowByte(port)) / 256);
    expected[11] = lowByte(port);
    for (std::size_t i = 12; i < 17; ++i)
        expected[i] = 0x20;
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (frame[i] != expected[i])
            std::abort();
    return 0;
}
