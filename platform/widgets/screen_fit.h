#pragma once
// A window on a screen smaller than it was designed for: it keeps its
// designed place when its whole frame fits the screen's available area, and
// is otherwise moved, and if need be made smaller, so that the frame does;
// the window's own scroll bars then reach the rest.

#include <QRect>

class QWidget;

namespace zuvezuz {

// The frame rectangle that fits `available`: `frame` itself when it fits,
// else moved the least distance into it, and cut to its size when larger
// (keeping the top-left corner, and so the window's title, visible).
[[nodiscard]] QRect fitFrame(QRect frame, const QRect& available);

// Applies fitFrame to a top-level window on the screen it is placed on,
// using its frame as far as the platform knows it already.
void fitWindowToScreen(QWidget& window);

} // namespace zuvezuz
