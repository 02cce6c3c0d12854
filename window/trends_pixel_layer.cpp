#include "trends_pixel_layer.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuvezuz {

namespace {
    // A pass over a pixel of the layer (clearing it, drawing it) against a
    // call of the painter's fill for one row of a rectangle.
    constexpr qint64 kPixelsPerRowCall = 32;
} // namespace

bool TrendPixelLayer::suits(QPainter& painter)
{
    // A widget is painted moved to its place in the window: a shift by
    // whole pixels.
    const QTransform& shift = painter.deviceTransform();
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
        && shift.type() <= QTransform::TxTranslate && shift.dx() == std::round(shift.dx())
        && shift.dy() == std::round(shift.dy());
}

bool TrendPixelLayer::pays(qint64 rows, const QRect& area)
{
    return rows * kPixelsPerRowCall > qint64(area.width()) * area.height();
}

TrendPixelLayer::TrendPixelLayer(QImage& scratch, const QRect& area)
    : m_image(scratch), m_area(area)
{
    if (m_image.width() < area.width() || m_image.height() < area.height()
        || m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = QImage(std::max(m_image.width(), area.width()),
            std::max(m_image.height(), area.height()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < area.height(); ++y)
        std::memset(m_image.scanLine(y), 0, std::size_t(area.width()) * sizeof(QRgb));
}

void TrendPixelLayer::fill(const QRect& rect, const QColor& color)
{
    const QRect r = rect.intersected(m_area).translated(-m_area.topLeft());
    if (r.isEmpty())
        return;
    const QRgb pixel = qPremultiply(color.rgba());
    uchar* const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride) + r.left();
        std::fill_n(line, r.width(), pixel);
    }
}

void TrendPixelLayer::drawOn(QPainter& painter) const
{
    painter.drawImage(m_area.topLeft(), m_image, QRect(QPoint(0, 0), m_area.size()));
}

} // namespace zuvezuz
