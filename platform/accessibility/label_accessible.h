#pragma once
// Labels as static texts with a text interface: the name and the text are
// the caption last set (not the one the next frame will show), and every
// boundary query is answered without Qt's boundary finder.

class QAccessibleInterface;
class QWidget;

namespace zuvezuz {

class AccessibleCaption;

// The adapter of a label (the factory of accessible_factory.h makes it).
[[nodiscard]] QAccessibleInterface* makeLabelAccessible(
    QWidget* label, const AccessibleCaption& caption);

} // namespace zuvezuz
