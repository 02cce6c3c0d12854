#pragma once
// Labels as static texts with a text interface: the name and the text are
// the caption last set (not the one the next frame will show), and every
// boundary query is answered without Qt's boundary finder. Qt's own labels
// of plain text (a find result) get the same interface over their text.

namespace zuvezuz {

// Installs the accessibility factory for Label and plain QLabels once per process.
void installLabelAccessibility();

} // namespace zuvezuz
