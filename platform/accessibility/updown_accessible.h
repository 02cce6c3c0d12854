#pragma once
// Makes up-downs known to assistive tools as spin buttons with a value
// (position, Min, Max) that can be set, increase and decrease actions, and
// their two arrows as pressable buttons.

namespace zuvezuz {

// Installs the accessibility factory for UpDown once per process.
void installUpDownAccessibility();

} // namespace zuvezuz
