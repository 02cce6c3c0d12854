// A build without Qt's SVG writer: PNG alone, and no name is a vector image.
#include "trends/view/vector_image.h"

#include <QCoreApplication>

namespace zuvezuz {

QString imageFileTypes()
{
    return QCoreApplication::translate("zuvezuz::TrendsWindow", "PNG image (*.png)");
}

bool isVectorImagePath(const QString&) { return false; }

bool writeVectorImage(
    const QString&, QSize, const QString&, const std::function<void(QPainter&)>&)
{
    return false;
}

} // namespace zuvezuz
