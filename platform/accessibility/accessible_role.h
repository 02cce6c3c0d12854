#pragma once
// Qt gives a widget the role of a window only for the classes it knows as
// windows (a main window, a dialog), and any other plain widget reaches a
// screen reader as a filler. A widget that derives from this tells assistive
// tools its role itself: a top-level window (frame) that is a plain widget,
// or a notification.

#include <QAccessible>

namespace zuvezuz {

// A plain widget with a role of its own for assistive tools.
class AccessibleRole {
public:
    [[nodiscard]] virtual QAccessible::Role accessibleRole() const = 0;

protected:
    ~AccessibleRole() = default;
};

} // namespace zuvezuz
