/*
 * Translates between the raw bytes of a status datagram and a StatusRecord, and turns a record
 * into display texts. Decoder and encoder use the same offset constants, so a record that is
 * encoded and decoded again compares equal. The texts are built from a decoded record alone, with
 * its running time split into parts on the way. Nothing is kept between calls.
 */
#include "status_datagram.h"

#include "number_text.h"

#include <algorithm>

namespace zuvezuz {

StatusRecord decodeStatusDatagram(std::span<const std::uint8_t> received)
{
    // A fresh zeroed copy: what a short datagram lacks reads as zero, never
    // as the leftovers of an earlier datagram.
    StatusDatagram bytes {};
    std::copy_n(received.begin(), std::min(received.size(), bytes.size()), bytes.begin());

    StatusRecord record;
    for (std::size_t i = 0; i < 4; ++i) {
        record.outputs[i] = bytes[kStatusOutputs + i];
        record.inputs[i] = bytes[kStatusInputs + i];
    }
    record.adcCount = bytes[kStatusAdc];
    // Lowest byte first: 0x10, 0x0E, 0, 0 gives 0x0E10, 3600 seconds. Each byte is widened before
    // its shift, as a plain byte would be shifted as a signed int.
    record.plcTime = static_cast<std::uint32_t>(bytes[kStatusPlcTime])
        | static_cast<std::uint32_t>(bytes[kStatusPlcTime + 1]) << 8
        | static_cast<std::uint32_t>(bytes[kStatusPlcTime + 2]) << 16
        | static_cast<std::uint32_t>(bytes[kStatusPlcTime + 3]) << 24;
    record.error1 = bytes[kStatusError1];
    record.error2 = bytes[kStatusError2];
    record.control = bytes[kStatusControl];
    return record;
}

StatusDatagram encodeStatusDatagram(const StatusRecord& record)
{
    StatusDatagram bytes {};
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[kStatusOutputs + i] = record.outputs[i];
        bytes[kStatusInputs + i] = record.inputs[i];
    }
    bytes[kStatusAdc] = record.adcCount;
    // The reverse of the decoder's assembly: the cast keeps just the low eight bits of each
    // shifted value.
    for (std::size_t i = 0; i < 4; ++i)
        bytes[kStatusPlcTime + i] = static_cast<std::uint8_t>(record.plcTime >> (8 * i));
    bytes[kStatusError1] = record.error1;
    bytes[kStatusError2] = record.error2;
    bytes[kStatusControl] = record.control;
    return bytes;
}

PlcTimeParts splitPlcTime(std::uint32_t seconds)
{
    PlcTimeParts parts;
    parts.seconds = seconds % 60u;
    // Days are not wrapped into larger units: the largest 32-bit time gives 49710. For 93784
    // seconds the parts are 1 day, 2 hours, 3 minutes, 4 seconds.
    parts.days = seconds / 86400u;
    std::uint32_t rest = seconds % 86400u;
    parts.hours = rest / 3600u;
    rest %= 3600u;
    parts.minutes = rest / 60u;
    return parts;
}

StatusTexts statusTexts(const StatusRecord& record, std::string_view decimalSeparator)
{
    StatusTexts texts;
    for (std::size_t i = 0; i < 4; ++i) {
        texts.outputs[i] = intToText(record.outputs[i]);
        texts.inputs[i] = intToText(record.inputs[i]);
    }
    texts.adcCount = intToText(record.adcCount);
    // Made from the raw count, like the text above; no other text here depends on the separator.
    texts.volts = voltsText(record.adcCount, decimalSeparator);
    const PlcTimeParts time = splitPlcTime(record.plcTime);
    texts.days = intToText(time.days);
    texts.hours = intToText(time.hours);
    texts.minutes = intToText(time.minutes);
    texts.seconds = intToText(time.seconds);
    texts.error1 = intToText(record.error1);
    texts.error2 = intToText(record.error2);
    texts.control = intToText(record.control);
    return texts;
}

} // namespace zuvezuz
