#pragma once
// Watches received bytes for the letters of VERSION arriving in order, with
// anything between them; the board sends the word once its EEPROM is set.

#include <cstdint>

namespace zuvezuz {

class MarkerTracker {
public:
    // True when b completed the word; the tracker then starts over.
    [[nodiscard]] bool MarkerStep(std::uint8_t b);

    [[nodiscard]] int markerState() const { return MarkerState; }

private:
    int MarkerState = 0; // letters seen in order, 0 to 6
};

} // namespace zuvezuz
