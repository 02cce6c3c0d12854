#pragma once
// Captions laid out once and kept: status captions are a few hundred
// numbers that come back again and again on the same labels, and shaping
// a text is the dearest part of showing it. Shared by all labels of the
// GUI thread while any of them lives, so no font outlives the application.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace zuvezuz {

// A text as QPainter::drawText would set it from a top-left corner: lines
// on whole pixels with the font's leading between them.
struct CaptionShape {
    QList<QGlyphRun> glyphs;
    QSizeF size;
};

class CaptionShapes {
public:
    // Texts kept per font; past this the table starts afresh.
    static constexpr qsizetype kTextsPerFont = 1024;

    // The cache shared by the labels; made by the first and gone with the last.
    [[nodiscard]] static std::shared_ptr<CaptionShapes> shared();

    [[nodiscard]] CaptionShape shape(const QString& text, const QFont& font);
    // Whether the text is kept for the font (shaped and not dropped since).
    [[nodiscard]] bool holds(const QString& text, const QFont& font) const;

    [[nodiscard]] static CaptionShape layOut(const QString& text, const QFont& font);

private:
    // The index of the font's table, or the count of tables when it has none.
    [[nodiscard]] std::size_t tableOf(const QFont& font) const;

    std::vector<std::pair<QFont, QHash<QString, CaptionShape>>> m_fonts;
};

} // namespace zuvezuz
