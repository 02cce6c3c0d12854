#pragma once
// What the receive monitor may ask of the window. Each call is one display
// step, carried out on the window's thread before the call returns.

#include "receive_block.h"

#include <string_view>

namespace zuvezuz {

class MonitorDisplay {
public:
    virtual ~MonitorDisplay() = default;

    // Each returns false when the step was not carried out because the
    // window is closing; the monitor then ends without another step.

    // Appends text at the end of Memo1; one character per byte (Latin-1).
    [[nodiscard]] virtual bool appendToMemo1(std::string_view text) = 0;
    [[nodiscard]] virtual bool setLabel10Caption(std::string_view caption) = 0;
    // The modal message box; returns when the operator has closed it.
    [[nodiscard]] virtual bool showMessage(std::string_view text) = 0;

    // The steps of one received block in their order: its dump, then one
    // "EEPROM LOADED!" caption per completed marker. A crossing may carry
    // them over together; the window sees the same steps either way.
    [[nodiscard]] virtual bool showBlock(std::string_view dumpText, int markerCompletions)
    {
        if (!appendToMemo1(dumpText))
            return false;
        for (int i = 0; i < markerCompletions; ++i)
            if (!setLabel10Caption(kEepromLoadedText))
                return false;
        return true;
    }
};

} // namespace zuvezuz
