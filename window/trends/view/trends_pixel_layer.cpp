#include "trends/view/trends_pixel_layer.h"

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
    m_bits = m_image.bits();
    m_stride = m_image.bytesPerLine();
    for (int y = 0; y < area.height(); ++y)
        std::memset(m_bits + y * m_stride, 0, std::size_t(area.width()) * sizeof(QRgb));
}

void TrendPixelLayer::fill(const QRect& rect, QRgb pixel)
{
    const int left = std::max(rect.left(), m_area.left()) - m_area.left();
    const int right = std::min(rect.right(), m_area.right()) - m_area.left();
    const int top = std::max(rect.top(), m_area.top()) - m_area.top();
    const int bottom = std::min(rect.bottom(), m_area.bottom()) - m_area.top();
    if (left > right || top > bottom)
        return;
    uchar* line = m_bits + top * m_stride + qsizetype(left) * qsizetype(sizeof(QRgb));
    if (left == right) {
        // A stroke a pixel wide: a store a row.
        for (int y = top; y <= bottom; ++y, line += m_stride)
            *reinterpret_cast<QRgb*>(line) = pixel;
        return;
    }
    for (int y = top; y <= bottom; ++y, line += m_stride)
        std::fill_n(reinterpret_cast<QRgb*>(line), right - left + 1, pixel);
}

void TrendPixelLayer::drawOn(QPainter& painter) const
{
    painter.drawImage(m_area.topLeft(), m_image, QRect(QPoint(0, 0), m_area.size()));
}

} // namespace zuvezuz
