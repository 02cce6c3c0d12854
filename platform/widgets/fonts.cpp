#include "fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QWidget>

#include <cmath>
#include <utility>

namespace zuvezuz {

namespace {

    // The faces shipped in a "fonts" folder beside the program (the Windows
    // build ships FreeMono there: the system's faces may lack the control
    // pictures); a system whose set-up installs them has no such folder.
    void registerShippedFonts()
    {
        static bool registered = false;
        if (std::exchange(registered, true))
            return;
        const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
        const auto files = folder.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files);
        for (const QString& file : files)
            QFontDatabase::addApplicationFont(folder.filePath(file));
    }

} // namespace

void installFontSubstitutes()
{
    registerShippedFonts();
    // FreeSans first: at the designed heights its captions fit the designed
    // label sizes, where the wider Liberation Sans runs the "31" of the two
    // bit-range headings into the datagram log and the UDP SEND button.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("FreeSans"), QStringLiteral("Liberation Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif") });
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
        { QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("FreeMono"), QStringLiteral("Monospace") });
}

namespace {

    bool hasControlPictures(const QFont& font)
    {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            return false;
        for (char32_t c = 0x2400; c <= 0x2421; ++c)
            if (!raw.supportsCharacter(c))
                return false;
        return true;
    }

} // namespace

QFont controlPictureFont(const QFont& logFont)
{
    if (hasControlPictures(logFont))
        return logFont;
    QFont pictures = logFont;
    pictures.setFamilies({ QStringLiteral("FreeMono") });
    return pictures;
}

int designedPixelHeight(double points) { return int(std::lround(points * 96.0 / 72.0)); }

namespace {

    void applyTo(QWidget* widget)
    {
        if (!widget->testAttribute(Qt::WA_SetFont))
            return;
        QFont font = widget->font();
        if (font.pointSizeF() <= 0)
            return;
        font.setPixelSize(designedPixelHeight(font.pointSizeF()));
        widget->setFont(font);
    }

} // namespace

void applyDesignedFontHeights(QWidget* root)
{
    applyTo(root);
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        applyTo(child);
}

} // namespace zuvezuz
