// zuvezuz-icon-maker: turns the program's icon (a 32x32 pixel image) into the
// hicolor theme's files: PNGs of the usual sizes and a scalable SVG that draws
// the same pixels, so every size comes from the one image the window shows.
//   zuvezuz-icon-maker ICON.xpm OUTPUT_DIR ICON_NAME
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <array>
#include <cstdio>

namespace {

constexpr std::array kPngSizes { 16, 22, 24, 32, 48, 64, 128, 256 };

// Each row's runs of one colour become one rectangle; transparent pixels none.
QString svgOf(const QImage& image)
{
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\""
        << image.height() << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height()
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width()) {
            const QRgb colour = image.pixel(x, y);
            int end = x + 1;
            while (end < image.width() && image.pixel(end, y) == colour)
                ++end;
            if (qAlpha(colour) != 0)
                out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                    << "\" height=\"1\" fill=\"" << QColor(colour).name() << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    return svg;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zuvezuz-icon-maker ICON.xpm OUTPUT_DIR ICON_NAME\n");
        return 64;
    }
    const QImage image
        = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "zuvezuz-icon-maker: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString root = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/hicolor/");
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (const int size : kPngSizes) {
        // Whole multiples keep the pixels sharp; other sizes are smoothed.
        const Qt::TransformationMode mode
            = size % image.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
        const QImage scaled = image.scaled(size, size, Qt::IgnoreAspectRatio, mode);
        const QString path = root + QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!scaled.save(path, "PNG")) {
            std::fprintf(stderr, "zuvezuz-icon-maker: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svgPath = root + QStringLiteral("scalable/apps/%1.svg").arg(name);
    if (!write(svgPath, svgOf(image).toUtf8())) {
        std::fprintf(stderr, "zuvezuz-icon-maker: cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
