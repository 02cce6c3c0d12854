#pragma once
// Labels as static texts with a text interface: the name and the text are
// the caption last set (not the one the next frame will show), and every
// boundary query is answered without Qt's boundary finder.

namespace zuvezuz {

// Installs the accessibility factory for Label once per process.
void installLabelAccessibility();

} // namespace zuvezuz
