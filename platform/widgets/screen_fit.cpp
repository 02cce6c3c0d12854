/*
 * Moves and shrinks a window's frame into its screen's available area, leaving the window
 * untouched when fitFrame returns the frame unchanged.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zuvezuz {

QRect fitFrame(QRect frame, const QRect& available)
{
    if (available.isEmpty() || available.contains(frame))
        return frame;
    // Cutting the size first keeps each clamp's upper bound from falling below its lower one. With
    // left() 0, right() 799 and a frame 300 wide, the left edge may reach 799 - 300 + 1 = 500.
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

void fitWindowToScreen(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QRect fitted = fitFrame(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    // The frame's borders and title stay as they are: only the inside shrinks.
    const QSize borders = frame.size() - window.geometry().size();
    window.resize(fitted.size() - borders);
    window.move(fitted.topLeft());
}

} // namespace zuvezuz
