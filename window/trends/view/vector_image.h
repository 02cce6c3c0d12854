#pragma once
// The vector format "Save image…" offers beside PNG: SVG, where this build
// has Qt's SVG writer. The Windows build's Qt is built without it (its
// source package is not at hand there), so that build offers PNG alone.

#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace zuvezuz {

// The file box's types: "PNG image (*.png)", then the vector one if any.
[[nodiscard]] QString imageFileTypes();
// Whether `path` names a vector image this build writes (*.svg).
[[nodiscard]] bool isVectorImagePath(const QString& path);
// Writes the vector image at `path`, `size` pixels, titled `title`, drawn
// by `paint`. False when it cannot be written (or this build has no writer).
[[nodiscard]] bool writeVectorImage(const QString& path, QSize size, const QString& title,
    const std::function<void(QPainter&)>& paint);

} // namespace zuvezuz
