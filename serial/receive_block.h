#pragma once
// Turns each block of received bytes into what the monitor shows: the dump
// text of the whole block first, then one announcement per completed marker.

#include "dump_format.h"
#include "marker_tracker.h"

#include <cstdint>
#include <span>
#include <string>

namespace zuvezuz {

inline constexpr const char* kEepromLoadedText = "EEPROM LOADED!";

// The display steps for one block, in the order they are carried out.
struct BlockDisplay {
    std::string dumpText; // every cell and line break of the block, in order
    int markerCompletions = 0; // how many times the block completed VERSION
};

class ReceiveBlockProcessor {
public:
    // Replaces out's contents (its storage is reused from block to block).
    void process(std::span<const std::uint8_t> block, BlockDisplay& out);

private:
    DumpFormatter dump_;
    MarkerTracker marker_;
};

} // namespace zuvezuz
