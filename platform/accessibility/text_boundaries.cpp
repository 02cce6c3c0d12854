/*
 * Finds the character, word or line around an offset by reading one line at a time through
 * BoundaryText. unitAt does the real work: it clamps the offset, fetches the line holding it and
 * looks for the unit inside that line. The units before and after come from calling unitAt again
 * just outside the unit found, which works because neighbouring units touch without gaps.
 * stringUnit runs the same logic over a plain string, and newestLines picks the tail of a text for
 * a notice.
 */
#include "text_boundaries.h"

#include <algorithm>
#include <climits>

namespace zuvezuz {

TextLine StringBoundaryText::lineAt(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    TextLine line;
    // The search starts one before the offset so that a break belongs to the line it ends: in
    // "ab\ncd" offset 2 gives start 0 and offset 3 gives start 3. Offset 0 is handled apart
    // because lastIndexOf takes -1 as the last character.
    line.start = offset == 0 ? 0 : m_text.lastIndexOf(u'\n', offset - 1) + 1;
    const qsizetype breakAt = m_text.indexOf(u'\n', line.start);
    line.last = breakAt < 0;
    line.length = (line.last ? m_text.size() : breakAt) - line.start;
    return line;
}

qsizetype resolveTextOffset(qsizetype offset, qsizetype count, qsizetype caret)
{
    if (offset == -1)
        return count;
    if (offset == -2)
        offset = caret;
    // The caret is clamped too, and other negative offsets such as -5 become 0.
    return std::clamp<qsizetype>(offset, 0, count);
}

namespace {

    TextRange characterAt(const BoundaryText& text, const TextLine& line, qsizetype offset)
    {
        const qsizetype column = offset - line.start;
        if (column >= line.length) // the line break, one character
            return { offset, offset + 1 };
        // A character outside the basic plane is two offsets; neither half
        // is a character of its own.
        const QChar c = text.charAt(line, column);
        // The column check keeps a lone high surrogate at the end of a line from reading past it.
        if (c.isHighSurrogate() && column + 1 < line.length
            && text.charAt(line, column + 1).isLowSurrogate())
            return { offset, offset + 2 };
        if (c.isLowSurrogate() && column > 0 && text.charAt(line, column - 1).isHighSurrogate())
            return { offset - 1, offset + 1 };
        return { offset, offset + 1 };
    }

    // Needs a column inside the line. From a blank it first goes back over the blanks, then over
    // the word they follow: in "ab  cd" column 3 gives 0 to 4. Blanks that open a line have no
    // word before them and form a unit of their own.
    TextRange wordAt(const BoundaryText& text, const TextLine& line, qsizetype column)
    {
        const auto blank = [&](qsizetype at) { return text.charAt(line, at).isSpace(); };
        qsizetype begin = column;
        if (blank(begin))
            while (begin > 0 && blank(begin - 1))
                --begin;
        while (begin > 0 && !blank(begin - 1))
            --begin;
        qsizetype end = column;
        while (end < line.length && !blank(end))
            ++end;
        while (end < line.length && blank(end))
            ++end;
        return { line.start + begin, line.start + end };
    }

} // namespace

TextRange unitAt(const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary)
{
    const qsizetype count = text.characterCount();
    offset = std::clamp<qsizetype>(offset, 0, count);
    if (boundary == QAccessible::NoBoundary)
        return { 0, count };
    // Without this, characterAt would take the end of the text for a line break and return a range
    // one past the end.
    if (boundary == QAccessible::CharBoundary && offset == count)
        return { count, count };
    const TextLine line = text.lineAt(offset);
    switch (boundary) {
    case QAccessible::CharBoundary:
        return characterAt(text, line, offset);
    case QAccessible::WordBoundary: {
        const qsizetype column = offset - line.start;
        if (column < line.length)
            return wordAt(text, line, column);
        if (!line.last)
            return { offset, offset + 1 }; // the line break alone
        // The end of the text belongs to the word before it, as the caret
        // there does.
        if (line.length == 0)
            return { offset, offset };
        // In "ab cd" offset 5 is looked up as column 4 and gives 3 to 5.
        return wordAt(text, line, line.length - 1);
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    default:
        // The break counts as one character: in "ab\ncd" offset 1 gives 0 to 3, and offset 4 gives
        // 3 to 5.
        return { line.start, line.start + line.length + (line.last ? 0 : 1) };
    }
}

TextRange unitBefore(
    const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary)
{
    const TextRange at = unitAt(text, offset, boundary);
    if (boundary == QAccessible::NoBoundary || at.start == 0)
        return { 0, 0 };
    // The offset just before this unit lies in the previous one, at its last character, and unitAt
    // widens it to the whole unit: in "ab cd" offset 4 is in 3 to 5, so offset 2 is asked and
    // gives 0 to 3.
    return unitAt(text, at.start - 1, boundary);
}

TextRange unitAfter(
    const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary)
{
    const qsizetype count = text.characterCount();
    const TextRange at = unitAt(text, offset, boundary);
    // Also keeps the last unit from being returned as its own successor, since unitAt at the end
    // of the text gives the last word or line again.
    if (boundary == QAccessible::NoBoundary || at.end >= count)
        return { count, count };
    return unitAt(text, at.end, boundary);
}

TextRange unitRange(const BoundaryText& text, qsizetype offset,
    QAccessible::TextBoundaryType boundary, TextUnitPlace place)
{
    switch (place) {
    case TextUnitPlace::Before:
        return unitBefore(text, offset, boundary);
    case TextUnitPlace::After:
        return unitAfter(text, offset, boundary);
    case TextUnitPlace::At:
        break;
    }
    return unitAt(text, offset, boundary);
}

void storeTextRange(const TextRange& range, int* startOffset, int* endOffset)
{
    // Qt's interface takes int offsets, so larger ones stop at INT_MAX instead of wrapping to
    // negative values.
    const auto toInt = [](qsizetype n) { return int(std::min<qsizetype>(n, INT_MAX)); };
    *startOffset = toInt(range.start);
    *endOffset = toInt(range.end);
}

QString stringUnit(const QString& all, qsizetype offset, QAccessible::TextBoundaryType boundary,
    TextUnitPlace place, int* startOffset, int* endOffset)
{
    const TextRange range = unitRange(StringBoundaryText(all), offset, boundary, place);
    storeTextRange(range, startOffset, endOffset);
    return all.mid(range.start, range.end - range.start);
}

TextRange newestLines(const BoundaryText& text, qsizetype from, qsizetype maxCharacters)
{
    const qsizetype count = text.characterCount();
    from = std::clamp<qsizetype>(from, 0, count);
    if (from == count)
        return { count, count };
    // A text that ends with a line break ends with an empty line: the
    // newest line is the one that break ends.
    TextLine line = text.lineAt(count);
    // For "a\nb\n" the line at offset 4 is empty, so offset 3 is asked and the range becomes 2 to
    // 4, which is "b" with its break.
    if (line.length == 0 && count > 0)
        line = text.lineAt(count - 1);
    // When the append went on with an unfinished line, only the part from `from` on is told.
    qsizetype start = std::max(from, line.start);
    if (count - start > maxCharacters) {
        // Keeps the end of the line, and at least one character even when the limit is zero.
        start = count - std::max<qsizetype>(maxCharacters, 1);
        const TextLine cut = text.lineAt(start);
        const qsizetype column = start - cut.start;
        // Never half of a character outside the basic plane.
        if (column < cut.length && text.charAt(cut, column).isLowSurrogate())
            ++start;
    }
    return { start, count };
}

} // namespace zuvezuz
