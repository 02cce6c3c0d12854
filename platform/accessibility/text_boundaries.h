#pragma once
// The text units an assistive tool asks for (a character, a word, a line,
// the whole text) around an offset, computed without Qt's boundary finder:
// its answer for an offset at the end of a text never returns. The fields',
// labels' and logs' accessible interfaces all answer their boundary
// queries here, so every query ends after a bounded scan of one line.

#include <QAccessible>
#include <QChar>
#include <QStringView>

namespace zuvezuz {

// A range of offsets, end excluded.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One line of a text: where it starts and how many characters it has before
// its line break. Offsets count one character per line break.
struct TextLine {
    qsizetype start = 0;
    qsizetype length = 0;
    bool last = true; // no line break follows
    qsizetype index = 0; // the line's number, for the text's own lookups
    qsizetype firstColumn = 0; // where it starts in that line (a row of a wrapped line)
};

// What the boundary logic reads of a text: its length, the line around an
// offset and the characters of a line. A log answers these from its store
// without building its text.
class BoundaryText {
public:
    virtual ~BoundaryText() = default;
    [[nodiscard]] virtual qsizetype characterCount() const = 0;
    // The line holding `offset` (0..characterCount(); an offset on a line
    // break belongs to the line the break ends).
    [[nodiscard]] virtual TextLine lineAt(qsizetype offset) const = 0;
    [[nodiscard]] virtual QChar charAt(const TextLine& line, qsizetype column) const = 0;
};

// A text held as one string, lines separated by "\n" (a field, a label).
class StringBoundaryText final : public BoundaryText {
public:
    explicit StringBoundaryText(QStringView text) : m_text(text) { }
    [[nodiscard]] qsizetype characterCount() const final { return m_text.size(); }
    [[nodiscard]] TextLine lineAt(qsizetype offset) const final;
    [[nodiscard]] QChar charAt(const TextLine& line, qsizetype column) const final
    {
        return m_text[line.start + column];
    }

private:
    QStringView m_text;
};

// Offsets as assistive tools send them: -1 stands for the end of the text,
// -2 for the caret; any other offset outside the text is taken at its
// nearer end.
[[nodiscard]] qsizetype resolveTextOffset(qsizetype offset, qsizetype count, qsizetype caret);

// The unit of `boundary` that holds `offset`, the one before it and the one
// after it. Words run from their first character over the blanks after
// them; a line runs up to and with its break; sentences and paragraphs are
// lines. At the end of a text the unit is the last one (the last word, the
// last line) and the one after is empty. An empty range at the text's
// start or end answers where nothing is.
[[nodiscard]] TextRange unitAt(
    const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary);
[[nodiscard]] TextRange unitBefore(
    const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary);
[[nodiscard]] TextRange unitAfter(
    const BoundaryText& text, qsizetype offset, QAccessible::TextBoundaryType boundary);

// Where a text interface's query looks, from the unit at the offset.
enum class TextUnitPlace { At, Before, After };
[[nodiscard]] TextRange unitRange(const BoundaryText& text, qsizetype offset,
    QAccessible::TextBoundaryType boundary, TextUnitPlace place);

// Stores a range in the out-parameters of Qt's text interface.
void storeTextRange(const TextRange& range, int* startOffset, int* endOffset);

// The unit of a plain string around `offset` (already resolved), its range
// stored in the out-parameters: what a field's or a label's query answers.
[[nodiscard]] QString stringUnit(const QString& all, qsizetype offset,
    QAccessible::TextBoundaryType boundary, TextUnitPlace place, int* startOffset, int* endOffset);

// The newest whole lines of the text appended from `from` on, at most
// `maxCharacters` of them (the end of a longer line): what a notice about
// an append carries so that a reader hears the latest line, not a backlog.
[[nodiscard]] TextRange newestLines(
    const BoundaryText& text, qsizetype from, qsizetype maxCharacters);

} // namespace zuvezuz
