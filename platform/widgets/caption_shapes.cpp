/*
 * Shapes a caption on first request and answers repeats from a hash kept per font. shape() finds
 * the font's table by linear search, adds one if missing, and calls layOut() only for a text not
 * yet kept.
 */
#include "caption_shapes.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuvezuz {

std::shared_ptr<CaptionShapes> CaptionShapes::shared()
{
    // Weak, so that the callers' pointers alone keep the cache and its fonts alive.
    static std::weak_ptr<CaptionShapes> current;
    std::shared_ptr<CaptionShapes> shapes = current.lock();
    if (!shapes) {
        shapes = std::make_shared<CaptionShapes>();
        current = shapes;
    }
    return shapes;
}

std::size_t CaptionShapes::tableOf(const QFont& font) const
{
    return std::size_t(std::find_if(m_fonts.begin(), m_fonts.end(), [&](const auto& entry) {
        return entry.first == font;
    }) - m_fonts.begin());
}

CaptionShape CaptionShapes::shape(const QString& text, const QFont& font)
{
    const std::size_t table = tableOf(font);
    if (table == m_fonts.size())
        m_fonts.emplace_back(font, QHash<QString, CaptionShape>());
    QHash<QString, CaptionShape>& shapes = m_fonts[table].second;
    if (const auto known = shapes.constFind(text); known != shapes.cend())
        return *known;
    // Reached only for a new text: the 1025th empties this font's table, while other fonts keep
    // theirs.
    if (shapes.size() >= kTextsPerFont)
        shapes.clear();
    return *shapes.insert(text, layOut(text, font));
}

bool CaptionShapes::holds(const QString& text, const QFont& font) const
{
    const std::size_t table = tableOf(font);
    return table < m_fonts.size() && m_fonts[table].second.contains(text);
}

CaptionShape CaptionShapes::layOut(const QString& text, const QFont& font)
{
    QString lines = text;
    // QTextLayout breaks lines at this separator, not at a newline.
    lines.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(lines, font);
    const qreal leading = QFontMetricsF(font).leading();
    // Cancels the leading added before the first line, which thus starts at 0; with leading 2 and
    // line height 14.5, the second starts at ceil(16.5) = 17.
    qreal height = -leading;
    qreal width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return { layout.glyphRuns(), QSizeF(width, std::max<qreal>(height, 0)) };
}

} // namespace zuvezuz
