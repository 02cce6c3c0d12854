#pragma once
// A log's text as the boundary logic reads it (text_boundaries.h), straight
// from the log's store, without building the text: by logical lines (for
// characters, words and sentences), or by the rows the word wrap shows
// (for lines: the caret moves by rows, and a reader asks for the line it
// moved onto).

#include "memo_text.h"
#include "text_boundaries.h"

namespace zuvezuz {

// Lines end at line breaks.
class MemoBoundaryText final : public BoundaryText {
public:
    explicit MemoBoundaryText(const MemoText& text) : m_text(text) { }

    [[nodiscard]] qsizetype characterCount() const final { return m_text.characterCount(); }
    [[nodiscard]] TextLine lineAt(qsizetype offset) const final;
    [[nodiscard]] QChar charAt(const TextLine& line, qsizetype column) const final
    {
        return m_text.at({ line.index, column });
    }

private:
    const MemoText& m_text;
};

// "Lines" are the rows of the word wrap at the store's width: a wrapped
// row ends where the next one begins (no break follows it), the last row of
// a line ends with its break. A place on a wrap belongs to the row it
// starts, where the caret shows it.
class MemoRowText final : public BoundaryText {
public:
    explicit MemoRowText(const MemoText& text) : m_text(text) { }

    [[nodiscard]] qsizetype characterCount() const final { return m_text.characterCount(); }
    [[nodiscard]] TextLine lineAt(qsizetype offset) const final;
    [[nodiscard]] QChar charAt(const TextLine& line, qsizetype column) const final
    {
        return m_text.at({ line.index, line.firstColumn + column });
    }

private:
    const MemoText& m_text;
};

} // namespace zuvezuz
