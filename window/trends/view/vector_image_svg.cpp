// SVG through Qt's SVG writer.
#include "trends/view/vector_image.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QRect>
#include <QSvgGenerator>

namespace zuvezuz {

QString imageFileTypes()
{
    return QCoreApplication::translate("zuvezuz::TrendsWindow", "PNG image (*.png);;SVG image (*.svg)");
}

bool isVectorImagePath(const QString& path)
{
    // The case of the ending does not matter: "chart.SVG" counts too. Only the name is looked at.
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

bool writeVectorImage(const QString& path, QSize size, const QString& title,
    const std::function<void(QPainter&)>& paint)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    // With the view box equal to the size, one painter unit is one pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    paint(painter);
    // end() completes the output, so the size is read after it; an empty or missing file counts as
    // not written.
    return painter.end() && QFileInfo(path).size() > 0;
}

} // namespace zuvezuz
