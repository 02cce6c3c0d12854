#pragma once
// Makes up-downs known to assistive tools as spin buttons with a value
// (position, Min, Max) that can be set, increase and decrease actions, and
// their two arrows as pressable buttons.

class QAccessibleInterface;
class QWidget;

namespace zuvezuz {

class AccessibleSpinButton;

// The adapter of an up-down (the factory of accessible_factory.h makes it).
[[nodiscard]] QAccessibleInterface* makeUpDownAccessible(
    QWidget* upDown, AccessibleSpinButton& spinButton);

} // namespace zuvezuz
