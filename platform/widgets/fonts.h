#pragma once
// The window's font faces on this platform, and the designed font heights.

class QFont;
class QWidget;

namespace zuvezuz {

// Makes the faces shipped beside the program known (a "fonts" folder, where
// a build ships one), then maps the designed faces to faces the set-up
// installs: "MS Sans Serif" to FreeSans (narrow enough for the designed label
// sizes), "Courier New" to the metric-compatible Liberation Mono. Idempotent.
void installFontSubstitutes();

// Fonts are stored in points as designed at 96 dots per inch; the designed
// character heights are whole pixels (8 pt -> 11 px, 10 pt -> 13 px). Turns
// every font set on `root` or a descendant into that pixel height.
void applyDesignedFontHeights(QWidget* root);

// The face the logs draw control pictures (U+2400..U+2421) with: `logFont`
// itself when it has them all, else the same size of a monospace face the
// set-up installs that has them (FreeMono).
[[nodiscard]] QFont controlPictureFont(const QFont& logFont);

// The pixel height of a font of `points` designed at 96 dots per inch.
[[nodiscard]] int designedPixelHeight(double points);

} // namespace zuvezuz
