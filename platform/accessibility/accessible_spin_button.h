#pragma once
// What an up-down gives its accessible adapter, which then reads no widget
// header: its position between its limits, and the operator's steps.

#include <QtGlobal>

namespace zuvezuz {

// A widget that assistive tools know as a spin button.
class AccessibleSpinButton {
public:
    [[nodiscard]] virtual qint16 min() const = 0;
    [[nodiscard]] virtual qint16 max() const = 0;
    [[nodiscard]] virtual qint16 position() const = 0;
    // An operator's step, as an arrow click is: within the limits, and the
    // widget's click event when the position moved.
    virtual void stepBy(int steps) = 0;
    virtual void stepTo(int position) = 0;

protected:
    ~AccessibleSpinButton() = default;
};

} // namespace zuvezuz
