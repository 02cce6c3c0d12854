#pragma once
// Keeps the order a screen reader needs when the focus moves into a field:
// its name first. Qt tells assistive tools of a field's new selection (a
// Tab selects the whole text) and caret while the field takes the focus,
// and of the focus itself only afterwards, and it tells of the selection
// cleared in the field left behind before either; a reader then says "20",
// "selected", "Text unselected" before the field's name. The gate holds the
// text events of the widgets losing and taking the focus until the focus
// event has passed (or the event loop turns), then lets them follow in their
// own order; the selection cleared in the widget left behind is not told
// (a reader would say "Text unselected" over the new field). Every other
// event passes untouched.

namespace zuvezuz {

// Installs the gate once per process (Qt calls it only while its bridge is
// active, or while a test has made accessibility active).
void installFocusOrderGate();

} // namespace zuvezuz
