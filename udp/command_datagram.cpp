/*
 * Writes the values of a command into its fixed 80-byte layout and reads them back. The encoder
 * fills the whole array first, then sets values and markers over it; the decoder does not check
 * the markers.
 */
#include "command_datagram.h"

namespace zuvezuz {

namespace {

    // Values outside a byte wrap: 256 is sent as 0 and -1 as 255.
    std::uint8_t lowByte(int position) { return static_cast<std::uint8_t>(position & 0xFF); }

} // namespace

CommandDatagram encodeCommandDatagram(const CommandPositions& positions)
{
    CommandDatagram bytes;
    bytes.fill(kCommandFill);
    for (std::size_t i = 0; i < positions.outputs.size(); ++i)
        bytes[kCommandOutputs + i] = lowByte(positions.outputs[i]);
    for (std::uint8_t k = 0; k < 12; ++k)
        bytes[kCommandFixedHead + k] = static_cast<std::uint8_t>(70 + k);
    bytes[kCommandPwm] = lowByte(positions.pwm);
    // These take offsets 75 to 78, ending just before the control byte at 79.
    for (std::uint8_t k = 0; k < 4; ++k)
        bytes[kCommandFixedTail + k] = static_cast<std::uint8_t>(76 + k);
    bytes[kCommandControl] = lowByte(positions.control);
    return bytes;
}

CommandFields decodeCommandDatagram(std::span<const std::uint8_t, kDatagramSize> bytes)
{
    CommandFields fields;
    for (std::size_t i = 0; i < fields.outputs.size(); ++i)
        fields.outputs[i] = bytes[kCommandOutputs + i];
    fields.pwm = bytes[kCommandPwm];
    fields.control = bytes[kCommandControl];
    return fields;
}

} // namespace zuvezuz
