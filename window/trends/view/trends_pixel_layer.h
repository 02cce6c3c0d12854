#pragma once
// Thin shapes set pixel by pixel into a transparent layer, then drawn over
// the picture in one go. A raster painter fills a rectangle a row at a time,
// a call per row: thousands of one-pixel-wide strokes cost a call a pixel.
// Here a pixel is a store. The layer's pixels are opaque or clear, so drawn
// over the picture they give exactly what the rectangles would.

#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace zuvezuz {

class TrendPixelLayer final {
public:
    // A raster painter that moves by whole pixels at most: elsewhere (SVG,
    // a scaled screen) the shapes stay rectangles.
    [[nodiscard]] static bool suits(QPainter& painter);
    // Whether rectangles filling `rows` rows in all are drawn sooner through
    // a layer over `area` than by the painter.
    [[nodiscard]] static bool pays(qint64 rows, const QRect& area);

    // `scratch` is kept from paint to paint, so its memory stays mapped.
    TrendPixelLayer(QImage& scratch, const QRect& area);
    // An opaque colour as the layer stores it.
    [[nodiscard]] static QRgb pixelOf(const QColor& opaque) { return opaque.rgba(); }
    // The part of `rect` outside the area is left out.
    void fill(const QRect& rect, QRgb pixel);
    void drawOn(QPainter& painter) const;

private:
    QImage& m_image;
    QRect m_area;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
};

} // namespace zuvezuz
