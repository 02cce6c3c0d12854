#pragma once
// Entry fields (every QLineEdit of the program: ours and those of the
// input boxes) as editable texts whose boundary queries never hang, and
// whose attribute runs span the whole text, so that a screen reader that
// splits a selection by attribute runs speaks all of it ("8000 selected",
// not "800 selected").

namespace zuvezuz {

// Installs the accessibility factory for line edits once per process.
void installEditAccessibility();

} // namespace zuvezuz
