#pragma once
// What the serial subcommands print of received bytes: the window's dump
// cells or the bytes as they came.

#include "output.h"
#include "receive_block.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zuvezuz::ctl {

enum class SerialFormat { Dump, Raw };

[[nodiscard]] SerialFormat serialFormatOf(
    const std::optional<std::string>& text, SerialFormat defaultFormat);

// Prints blocks and counts the VERSION announcements they complete; one
// object per run, so the dump numbering and the marker go on across blocks
// (and across a device that vanished and came back).
class SerialPrinter {
public:
    SerialPrinter(Output& output, SerialFormat format);
    // Ends the dump as finish() does, on every way out (the output writes it
    // as it goes).
    ~SerialPrinter();
    SerialPrinter(const SerialPrinter&) = delete;
    SerialPrinter& operator=(const SerialPrinter&) = delete;

    // Prints the block at once; returns how often it completed VERSION.
    int print(std::span<const std::uint8_t> block);
    // Ends a dump that printed anything with the dump's line break (CR LF),
    // so that the output's last line is a whole line; once. The raw bytes
    // stay exactly as they came.
    void finish();

private:
    Output& output_;
    SerialFormat format_;
    bool dumpOpen_ = false;
    ReceiveBlockProcessor processor_;
    BlockDisplay display_;
};

} // namespace zuvezuz::ctl
