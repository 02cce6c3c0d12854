#pragma once
// Entry fields (every QLineEdit of the program: ours and those of the
// input boxes) as editable texts whose boundary queries never hang, and
// whose attribute runs span the whole text, so that a screen reader that
// splits a selection by attribute runs speaks all of it ("8000 selected",
// not "800 selected").

class QAccessibleInterface;
class QLineEdit;

namespace zuvezuz {

// The adapter of a line edit (the factory of accessible_factory.h makes it).
[[nodiscard]] QAccessibleInterface* makeEditAccessible(QLineEdit* edit);

} // namespace zuvezuz
