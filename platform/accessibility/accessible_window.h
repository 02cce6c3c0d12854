#pragma once
// Qt gives a widget the role of a window only for the classes it knows as
// windows (a main window, a dialog); a plain top-level widget reaches a
// screen reader as a filler, not announced as a window. A top-level widget
// that derives from this is a window (frame) to assistive tools.

namespace zuvezuz {

// A top-level widget that assistive tools know as a window.
class AccessibleWindow {
public:
    virtual ~AccessibleWindow() = default;
};

} // namespace zuvezuz
