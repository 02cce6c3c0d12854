#include "fonts.h"

#include <QFont>
#include <QWidget>

#include <cmath>

namespace zuvezuz {

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("Sans Serif") });
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
        { QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Monospace") });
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
