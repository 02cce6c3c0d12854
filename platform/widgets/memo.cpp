/*
 * Shows and edits a text on a grid of equal character cells, wrapped to the viewport's width. The
 * store m_text holds the lines and maps them to wrapped rows; the scroll bar counts those rows,
 * and m_caret and m_anchor bound the selection. Appends change the store at once but leave the
 * scroll bar and the repaint to the next frame. Edits by the operator go through insertTyped or
 * deleteSelection, then caretEdited, which brings the view up to date right away. fontChanged has
 * to set the cell size before any layout, because columns, rows and mouse points are computed from
 * it.
 */
#include "memo.h"

#include "accessible_factory.h"
#include "fonts.h"
#include "memo_accessible.h"
#include "memo_find_bar.h"
#include "memo_save.h"
#include "memo_wrap.h"
#include "scroll_bar.h"

#include "control_pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>
#include <utility>

namespace zuvezuz {

namespace {

    // Space between the frame and the text, as a text document's margin.
    constexpr int margin = Memo::kMargin;

    // Control characters have no glyph: they show as their control pictures.
    QChar shownAs(QChar c)
    {
        // The result is one UTF-16 unit for one, so a shown row keeps the cell positions of the
        // stored text. Codes 0x80 to 0x9F have no control picture and show as the replacement
        // character U+FFFD.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F)
            return QChar(char16_t(zuvezuz::withControlPicture(u)));
        if (u >= 0x80 && u < 0xA0)
            return QChar(char16_t(0xFFFD));
        return c;
    }

    // Only the space itself parts words; a tab or another control character counts as part of a
    // word. paintRow also uses this to skip cells with nothing to draw.
    bool isSpace(QChar c) { return c == QLatin1Char(' '); }

} // namespace

// The bar is a ScrollBar kept in m_bar as well, because ScrollBarHold takes that type. Its single
// step of 1 is one wrapped row, not a pixel. fontChanged runs last and sets the cell width and row
// height that later layout divides by.
Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent)
{
    installAccessibleFactory();
    m_bar = new ScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_bar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    fontChanged();
}

// A column count below 1 is taken as 1, so a wrap always has room for one character.
int Memo::rowsOf(QStringView line, int columns)
{
    return int(wrapRows(line.utf16(), std::size_t(line.size()), std::size_t(std::max(1, columns))));
}

// Adds `line` as a line by itself. When the last line is empty, the text goes there and a break
// follows. Otherwise a break first ends the unfinished line, and the new one stays without a
// break: "ab" with "cd" appended becomes "ab", break, "cd". The next call then finds a last line
// that is not empty and puts its own break first.
void Memo::appendLine(const QString& line)
{
    const qsizetype before = m_text.characterCount();
    // A line of its own: a CR that ended an earlier piece is not joined to it.
    if (m_text.lastLineEmpty()) {
        m_text.append(line, false);
        m_text.append(u"\r\n", false);
    } else {
        m_text.append(u"\r\n", false);
        m_text.append(line, false);
    }
    afterAppend();
    // The append may have dropped older lines and left fewer characters than before, so the
    // reported start of the new text is capped at the present count.
    notifyMemoAppended(this, m_text, std::min(before, m_text.characterCount()));
    scheduleViewUpdate();
}

void Memo::appendText(const QString& piece)
{
    if (piece.isEmpty())
        return;
    const qsizetype before = m_text.characterCount();
    m_text.append(piece);
    afterAppend();
    notifyMemoAppended(this, m_text, std::min(before, m_text.characterCount()));
    scheduleViewUpdate();
}

// What the store had to say about the append: a file it cannot write, older
// lines it could not keep (the caret and selection then move with the text).
void Memo::afterAppend()
{
    const QString problem = m_text.takeStoreProblem();
    if (!problem.isEmpty())
        Q_EMIT storeProblem(problem);
    if (const auto [notice, dropped] = m_text.takeDroppedLines(); dropped > 0) {
        // Places after the notice move up with their text; places in the
        // dropped lines go to the notice.
        const auto shift = [&, notice = notice, dropped = dropped](MemoPosition& p) {
            if (p.line <= notice)
                return;
            p.line = std::max(notice, p.line - dropped);
            p.column = std::min(p.column, m_text.lineLength(p.line));
        };
        shift(m_caret);
        shift(m_anchor);
        notifyMemoTextChanged(this);
        Q_EMIT textReplaced();
    }
}

// Many appends between two frames cost one view update, since a pending request is not made twice.
void Memo::scheduleViewUpdate() { requestFrame(); }

void Memo::showFrame() { updateView(); }

void Memo::updateView()
{
    QScrollBar* bar = verticalScrollBar();
    // Keep a log that was showing its end showing it; leave a reader alone.
    const bool followEnd = bar->value() == bar->maximum();
    // followEnd is read before this point because updateScrollBar changes the maximum; compared
    // afterwards, a log standing at its end would no longer seem to be there.
    const ScrollBarHold hold(*m_bar);
    updateScrollBar();
    if (followEnd)
        bar->setValue(bar->maximum());
    viewport()->update();
}

// Hands the present width to the store as a column count, then sizes the scroll bar from the row
// count that results. The steps depend on that order: the row count is only right for the columns
// set before it.
void Memo::updateScrollBar()
{
    const int width = viewport()->width() - 2 * margin;
    // Only whole cells count: 803 pixels of room with cells 8 pixels wide give 100 columns.
    m_text.setColumns(int(std::floor(qreal(std::max(1, width)) / m_cellWidth)));
    const qsizetype total = m_text.rowCount();
    m_shownLines = m_text.lineCount();
    QScrollBar* bar = verticalScrollBar();
    const int visible = visibleRows();
    bar->setPageStep(visible);
    // The value is the row shown at the top, so 1000 rows with 30 visible give a maximum of 970. A
    // text shorter than the view gives 0, and the upper bound keeps the count within the bar's
    // int.
    bar->setRange(0, int(std::clamp<qsizetype>(total - visible, 0, INT_MAX)));
    // A zero timer fires once the event loop has nothing else waiting, so the rows still unsettled
    // are worked off between other events in timerEvent.
    if (!m_text.rowsSettled() && !m_settleTimer.isActive())
        m_settleTimer.start(0, this);
}

// Counts whole rows only, and at least one even in a view too low for a row, so paging and
// scrolling still move.
int Memo::visibleRows() const
{
    return std::max(1, (viewport()->height() - 2 * margin) / m_rowHeight);
}

// The common path for replacing the whole text. Caret and anchor return to the start before
// anything is measured or announced, as their old places may not exist in the new text. A goal
// cell of -1 means that no column is remembered for vertical moves.
void Memo::resetTo(const QString& text)
{
    m_text.setText(text);
    m_caret = m_anchor = MemoPosition {};
    m_goalCell = -1;
    updateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    notifyMemoTextChanged(this);
    Q_EMIT textReplaced();
}

void Memo::clear() { resetTo(QString()); }

void Memo::setText(const QString& text) { resetTo(text); }

// Each line gets its own break, the last one too, so the stored text ends in an empty line that
// lineCount leaves out.
void Memo::setLines(const QStringList& lines)
{
    QString plain;
    for (const QString& line : lines)
        plain += line + QLatin1String("\r\n");
    resetTo(plain);
}

QString Memo::text() const { return m_text.text(u"\r\n"); }

QStringList Memo::lines() const
{
    QStringList out;
    const qsizetype count = lineCount();
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(m_text.line(i));
    return out;
}

// An empty last line only marks that the text ends in a break, so it is not counted: three stored
// lines with an empty last one give 2. lines() leaves it out in the same way.
int Memo::lineCount() const { return int(m_text.lineCount() - (m_text.lastLineEmpty() ? 1 : 0)); }

// Line breaks in a selection are plain "\n", while text() gives "\r\n".
QString Memo::selectedText() const { return m_text.text(selectionStart(), selectionEnd(), u"\n"); }

// The caret ends up at the end of the text, so the view scrolls there.
void Memo::selectAll()
{
    m_anchor = MemoPosition {};
    m_caret = m_text.end();
    m_goalCell = -1;
    ensureCaretVisible();
    viewport()->update();
}

// The font sets the grid: every character takes one cell of the same width.
void Memo::fontChanged()
{
    const QFontMetricsF metrics(font());
    // The digit 0 stands for the width of every character. The lower bounds here and for the row
    // height keep later divisions away from zero.
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_rowHeight = std::max(1, int(std::ceil(metrics.height())));
    m_ascent = int(std::round(metrics.ascent()));
    m_rawFont = QRawFont::fromFont(font());
    // Looks up the glyphs of the first 256 characters once, as shownAs shows them, so paintRow
    // need not ask the font for each cell. An entry of 0 means that the face has no single glyph
    // for the character, and paintRow then tries the picture face or draws the text itself.
    for (int c = 0; c < 256; ++c) {
        const QChar shown = shownAs(QChar(char16_t(c)));
        const QList<quint32> glyphs = m_rawFont.isValid()
            ? m_rawFont.glyphIndexesForString(QString(shown))
            : QList<quint32>();
        m_latin1Glyphs[std::size_t(c)] = glyphs.size() == 1 ? glyphs.front() : 0;
    }
    // Most monospace faces lack the control pictures; they come from a face that has them.
    m_pictureFont = QRawFont::fromFont(controlPictureFont(font()));
    for (std::size_t i = 0; i < m_pictureGlyphs.size(); ++i) {
        const QList<quint32> glyphs = m_pictureFont.isValid() ? m_pictureFont.glyphIndexesForString(
                                          QString(QChar(char16_t(kFirstControlPicture + i))))
                                                              : QList<quint32>();
        m_pictureGlyphs[i] = glyphs.size() == 1 ? glyphs.front() : 0;
    }
}

// Lays the rows out anew after a change of width or font, keeping the reader's place. The top line
// and its wrapped row are noted while the old rows still hold, then turned back into a row number.
// If the view began at row 3 of a line that now has only two rows, numbered from 0, it begins at
// row 1 of that line.
void Memo::relayout()
{
    QScrollBar* bar = verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();
    const auto [topLine, topRow] = m_text.lineAtRow(bar->value());
    const ScrollBarHold hold(*m_bar);
    updateScrollBar();
    if (followEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(
            int(m_text.firstRowOf(topLine) + std::min(topRow, m_text.rowsOf(topLine) - 1)));
    viewport()->update();
}

bool Memo::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys that edit the text are the memo's, not the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(e);
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // reaches handleKey.
        if (isEditingKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void Memo::timerEvent(QTimerEvent* e)
{
    // The blink repaints the caret's own rectangle only, not the whole view.
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update(caretRect());
    } else if (e->timerId() == m_settleTimer.timerId()) {
        // Rows of older blocks after a change of width: a few milliseconds
        // a turn, the top line kept in place.
        if (m_text.rowsSettled())
            m_settleTimer.stop();
        // relayout runs only when settleRows reports a change, since row numbers below the changed
        // lines shift with it. Its call to updateScrollBar starts the timer again if it was
        // stopped while rows are still unsettled.
        if (m_text.settleRows(std::chrono::milliseconds(4)))
            relayout();
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void Memo::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void Memo::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // The cell size has to be new before relayout divides the width by it.
        fontChanged();
        relayout();
    }
}

// The base class calls this when the scroll bar moves. Nothing is shifted: paintEvent reads the
// bar's value and draws the visible rows again.
void Memo::scrollContentsBy(int, int) { viewport()->update(); }

// Gives the row in the whole text that shows `p`, and on request the column where that row begins.
// A place on a wrap belongs to the later row: with starts 0 and 80, column 79 is in the first row
// and column 80 in the second. It relies on rowStarts giving at least one start, for an empty line
// too.
qsizetype Memo::rowOf(MemoPosition p, qsizetype* rowStartColumn) const
{
    const std::vector<qsizetype> starts = m_text.rowStarts(p.line);
    std::size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= p.column)
        ++k;
    if (rowStartColumn)
        *rowStartColumn = starts[k];
    return m_text.firstRowOf(p.line) + qsizetype(k);
}

// The inverse of rowOf; `row` has to exist. A cell past the row's end gives its last place: for a
// line of 100 characters with starts 0 and 80, cell 200 of the first row gives column 79, and cell
// 50 of the second gives column 100.
MemoPosition Memo::positionAt(qsizetype row, qsizetype cell) const
{
    const auto [line, sub] = m_text.lineAtRow(row);
    const std::vector<qsizetype> starts = m_text.rowStarts(line);
    const qsizetype begin = starts[std::size_t(sub)];
    qsizetype last = m_text.lineLength(line);
    // A wrapped row ends before its last cell: that place is the next row's start.
    if (std::size_t(sub) + 1 < starts.size())
        last = std::max(begin, starts[std::size_t(sub) + 1] - 1);
    return { line, std::clamp(begin + cell, begin, last) };
}

MemoPosition Memo::positionAtPoint(QPoint p) const
{
    // Rounding down matters above the text: a point 5 pixels over the first row gives the row
    // before it, so a drag past the top edge scrolls up. Plain integer division would give 0
    // there.
    const qsizetype row
        = verticalScrollBar()->value() + qsizetype(std::floor(qreal(p.y() - margin) / m_rowHeight));
    // The nearest cell edge is taken, as the caret stands between characters: 13 pixels in, with
    // cells of 8, gives edge 2.
    const qsizetype cell = qsizetype(std::round(qreal(p.x() - margin) / m_cellWidth));
    if (row >= m_text.rowCount())
        return m_text.end();
    return positionAt(std::max<qsizetype>(0, row), std::max<qsizetype>(0, cell));
}

// In viewport coordinates, so it lies outside the viewport while the caret's row is scrolled away.
// The x is held back from the right edge so that a caret after the last column still shows.
QRect Memo::caretRect() const
{
    qsizetype start = 0;
    const qsizetype row = rowOf(m_caret, &start);
    const int y = int(row - verticalScrollBar()->value()) * m_rowHeight + margin;
    const int x = std::min(int(std::round(margin + qreal(m_caret.column - start) * m_cellWidth)),
        viewport()->width() - 2);
    return QRect(x, y, 1, m_rowHeight);
}

QRect Memo::cellRect(MemoPosition p) const
{
    qsizetype rowStart = 0;
    const qsizetype row = rowOf(p, &rowStart);
    const int x = int(kMargin + qreal(p.column - rowStart) * m_cellWidth);
    const int y = int(row - verticalScrollBar()->value()) * m_rowHeight + kMargin;
    return QRect(x, y, std::max(1, int(m_cellWidth)), m_rowHeight);
}

// A row out of view becomes the top row, as far as the bar's range allows; a row already in view
// leaves the bar alone. ensureCaretVisible instead scrolls no further than it must.
void Memo::scrollRowIntoView(MemoPosition p)
{
    const qsizetype row = rowOf(p);
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value() || row >= bar->value() + visibleRows())
        bar->setValue(int(std::min<qsizetype>(row, bar->maximum())));
}

void Memo::ensureCaretVisible()
{
    // The range comes first: an edit may have added rows, and the bar would cut a value beyond its
    // old maximum. With 30 rows visible from row 0, a caret on row 30 then scrolls the bar to 1.
    updateScrollBar();
    QScrollBar* bar = verticalScrollBar();
    const qsizetype row = rowOf(m_caret);
    if (row < bar->value())
        bar->setValue(int(row));
    else if (row >= bar->value() + visibleRows())
        bar->setValue(int(row - visibleRows() + 1));
}

// Moves the caret; with `select` the anchor stays, so the selection stretches to the new place,
// and without it the selection ends. The blink starts over with the caret on, so it stays visible
// while it is being moved.
void Memo::moveCaret(MemoPosition to, bool select)
{
    m_caret = to;
    if (!select)
        m_anchor = to;
    m_goalCell = -1;
    m_caretOn = true;
    if (m_blinkTimer.isActive())
        m_blinkTimer.start(QApplication::cursorFlashTime() / 2, this);
    ensureCaretVisible();
    viewport()->update();
    notifyMemoCaretMoved(this, m_text, m_caret);
}

// Ends every edit at the caret. afterAppend goes first because it may drop lines and move m_caret,
// and moveCaret has to work with the moved place.
void Memo::caretEdited()
{
    afterAppend();
    m_anchor = m_caret;
    moveCaret(m_caret, false);
    notifyMemoTextChanged(this);
    Q_EMIT textReplaced();
}

// Leaves the view and the listeners untold; the caller has to follow with caretEdited. The start
// is copied first, as it is the one end still valid after the removal.
void Memo::deleteSelection()
{
    const MemoPosition start = selectionStart();
    m_text.remove(start, selectionEnd());
    m_caret = m_anchor = start;
}

// The one way in for typed, pasted and input method text. A selection is replaced, and the caret
// takes the place that the store returns from the insertion.
void Memo::insertTyped(const QString& text)
{
    if (hasSelection())
        deleteSelection();
    m_caret = m_text.insert(m_caret, text);
    caretEdited();
}

// A line break counts as one step, and the end of the text gives itself back. previousChar mirrors
// this at the start.
MemoPosition Memo::nextChar(MemoPosition p) const
{
    if (p.column < m_text.lineLength(p.line))
        return { p.line, p.column + 1 };
    if (p.line + 1 < m_text.lineCount())
        return { p.line + 1, 0 };
    return p;
}

MemoPosition Memo::previousChar(MemoPosition p) const
{
    if (p.column > 0)
        return { p.line, p.column - 1 };
    if (p.line > 0)
        return { p.line - 1, m_text.lineLength(p.line - 1) };
    return p;
}

// Passes the rest of the word and then the spaces behind it, so it stops where the next word
// starts: in "foo  bar", column 1 goes to column 5. At the end of a line it only steps over the
// break.
MemoPosition Memo::nextWord(MemoPosition p) const
{
    const qsizetype length = m_text.lineLength(p.line);
    if (p.column >= length)
        return nextChar(p);
    while (p.column < length && !isSpace(m_text.at(p)))
        ++p.column;
    while (p.column < length && isSpace(m_text.at(p)))
        ++p.column;
    return p;
}

// Passes spaces first and then the word before them: in "foo  bar", column 5 goes to column 0. At
// the start of a line it only steps back over the break.
MemoPosition Memo::previousWord(MemoPosition p) const
{
    if (p.column == 0)
        return previousChar(p);
    while (p.column > 0 && isSpace(m_text.at({ p.line, p.column - 1 })))
        --p.column;
    while (p.column > 0 && !isSpace(m_text.at({ p.line, p.column - 1 })))
        --p.column;
    return p;
}

// Used for claiming keys from the window's shortcuts and, in handleKey, for telling text from
// other keys. Text typed with Ctrl or Alt held does not count as typing.
bool Memo::isEditingKey(QKeyEvent* e) const
{
    static constexpr QKeySequence::StandardKey keys[]
        = { QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
              QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::MoveToStartOfDocument,
              QKeySequence::MoveToEndOfDocument, QKeySequence::SelectStartOfDocument,
              QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::DeleteEndOfWord,
              QKeySequence::DeleteStartOfWord, QKeySequence::Find };
    for (const auto key : keys)
        if (e->matches(key))
            return true;
    const QString text = e->text();
    return !text.isEmpty() && text.front().isPrint()
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Returns false for a key it has no use for, and keyPressEvent then passes that key to the base
// class. The first matching branch wins, so the test for plain text comes last.
bool Memo::handleKey(QKeyEvent* e)
{
    using Key = QKeySequence;
    const auto move = [&](MemoPosition to, bool select) { moveCaret(to, select); };
    const auto vertical = [&](qsizetype rows, bool select) {
        qsizetype start = 0;
        const qsizetype row = rowOf(m_caret, &start);
        // The remembered cell lets the caret return to its column after shorter rows: from cell 50
        // through a row of 10 characters, it stands at cell 50 again on the next long row.
        const qsizetype goal = m_goalCell >= 0 ? m_goalCell : m_caret.column - start;
        const qsizetype target = std::clamp<qsizetype>(row + rows, 0, m_text.rowCount() - 1);
        moveCaret(positionAt(target, goal), select);
        // Set after moveCaret, which has just cleared it.
        m_goalCell = goal;
    };
    const auto rowEdge = [&](bool toEnd, bool select) {
        const std::vector<qsizetype> starts = m_text.rowStarts(m_caret.line);
        std::size_t k = 0;
        while (k + 1 < starts.size() && starts[k + 1] <= m_caret.column)
            ++k;
        qsizetype column = starts[k];
        // The end of a wrapped row is the place before its last character, since the place after
        // it already belongs to the next row: with starts 0 and 80, End from column 10 gives 79.
        if (toEnd)
            column = k + 1 < starts.size() ? starts[k + 1] - 1 : m_text.lineLength(m_caret.line);
        move({ m_caret.line, column }, select);
    };

    if (e->matches(Key::Find)) {
        openFind();
    } else if ((e->matches(Key::FindNext) || e->matches(Key::FindPrevious)) && m_findBar) {
        // findNext uses the find bar without a check, hence the test for it in the condition
        // above.
        findNext(e->matches(Key::FindPrevious));
    } else if (e->matches(Key::SelectAll)) {
        selectAll();
    } else if (e->matches(Key::Copy) || e->matches(Key::Cut)) {
        // Without a selection the clipboard keeps what it had.
        if (hasSelection())
            QGuiApplication::clipboard()->setText(selectedText());
        if (e->matches(Key::Cut) && hasSelection()) {
            deleteSelection();
            caretEdited();
        }
    } else if (e->matches(Key::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (!pasted.isEmpty())
            insertTyped(pasted);
    } else if (e->matches(Key::MoveToNextChar) || e->matches(Key::MoveToPreviousChar)) {
        const bool next = e->matches(Key::MoveToNextChar);
        // With a selection, an arrow key goes to that edge of it instead of one character further.
        if (hasSelection())
            move(next ? selectionEnd() : selectionStart(), false);
        else
            move(next ? nextChar(m_caret) : previousChar(m_caret), false);
    } else if (e->matches(Key::SelectNextChar)) {
        move(nextChar(m_caret), true);
    } else if (e->matches(Key::SelectPreviousChar)) {
        move(previousChar(m_caret), true);
    } else if (e->matches(Key::MoveToNextWord) || e->matches(Key::SelectNextWord)) {
        move(nextWord(m_caret), e->matches(Key::SelectNextWord));
    } else if (e->matches(Key::MoveToPreviousWord) || e->matches(Key::SelectPreviousWord)) {
        move(previousWord(m_caret), e->matches(Key::SelectPreviousWord));
    } else if (e->matches(Key::MoveToNextLine) || e->matches(Key::SelectNextLine)) {
        vertical(1, e->matches(Key::SelectNextLine));
    } else if (e->matches(Key::MoveToPreviousLine) || e->matches(Key::SelectPreviousLine)) {
        vertical(-1, e->matches(Key::SelectPreviousLine));
    } else if (e->matches(Key::MoveToNextPage) || e->matches(Key::SelectNextPage)) {
        // The view scrolls by a page first and the caret follows by as many rows, so it keeps its
        // height in the view unless an end of the text stops one of them.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + visibleRows());
        vertical(visibleRows(), e->matches(Key::SelectNextPage));
    } else if (e->matches(Key::MoveToPreviousPage) || e->matches(Key::SelectPreviousPage)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - visibleRows());
        vertical(-visibleRows(), e->matches(Key::SelectPreviousPage));
    } else if (e->matches(Key::MoveToStartOfLine) || e->matches(Key::SelectStartOfLine)) {
        rowEdge(false, e->matches(Key::SelectStartOfLine));
    } else if (e->matches(Key::MoveToEndOfLine) || e->matches(Key::SelectEndOfLine)) {
        rowEdge(true, e->matches(Key::SelectEndOfLine));
    } else if (e->matches(Key::MoveToStartOfDocument) || e->matches(Key::SelectStartOfDocument)) {
        move({}, e->matches(Key::SelectStartOfDocument));
    } else if (e->matches(Key::MoveToEndOfDocument) || e->matches(Key::SelectEndOfDocument)) {
        move(m_text.end(), e->matches(Key::SelectEndOfDocument));
    } else if (e->matches(Key::InsertParagraphSeparator) || e->matches(Key::InsertLineSeparator)) {
        insertTyped(QStringLiteral("\n"));
    } else if (e->matches(Key::Delete) || e->matches(Key::DeleteEndOfWord)) {
        // Without a selection the anchor is moved to make one, so a single path deletes both. At
        // the end of the text nextChar gives the caret's own place, and the range is empty.
        if (!hasSelection())
            m_anchor = e->matches(Key::Delete) ? nextChar(m_caret) : nextWord(m_caret);
        deleteSelection();
        caretEdited();
    } else if (e->matches(Key::Backspace) || e->matches(Key::DeleteStartOfWord)
        || (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier))) {
        if (!hasSelection())
            m_anchor = e->matches(Key::DeleteStartOfWord) ? previousWord(m_caret)
                                                          : previousChar(m_caret);
        deleteSelection();
        caretEdited();
    } else if (isEditingKey(e)) {
        // The standard keys listed in isEditingKey were all taken by branches above, so what
        // arrives here is printable text.
        insertTyped(e->text());
    } else {
        return false;
    }
    return true;
}

void Memo::keyPressEvent(QKeyEvent* e)
{
    if (handleKey(e))
        e->accept();
    else
        QAbstractScrollArea::keyPressEvent(e);
}

void Memo::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(e);
    moveCaret(positionAtPoint(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

void Memo::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        moveCaret(positionAtPoint(e->position().toPoint()), true);
}

void Memo::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void Memo::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(e);
    MemoPosition start = positionAtPoint(e->position().toPoint());
    MemoPosition end = start;
    const qsizetype length = m_text.lineLength(start.line);
    // The word grows both ways from the click until a space or the edge of the line. The caret
    // ends behind it with the anchor in front, so a later Shift move stretches it from its start.
    while (start.column > 0 && !isSpace(m_text.at({ start.line, start.column - 1 })))
        --start.column;
    while (end.column < length && !isSpace(m_text.at(end)))
        ++end.column;
    moveCaret(start, false);
    moveCaret(end, true);
}

void Memo::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"));
    copy->setEnabled(hasSelection());
    QAction* paste = menu.addAction(tr("&Paste"));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select &All"));
    QAction* save = nullptr;
    if (m_dialogs) {
        menu.addSeparator();
        save = menu.addAction(tr("&Save As\u2026"));
    }
    menu.addSeparator();
    QAction* find = menu.addAction(tr("&Find\u2026"));
    bool ownerSeparator = false;
    for (const QPointer<QAction>& action : std::as_const(m_ownerActions)) {
        // The pointer is null if the action was deleted after it was added. The separator is put
        // in before the first action that still exists, so none is left hanging when all are gone.
        if (!action)
            continue;
        if (!std::exchange(ownerSeparator, true))
            menu.addSeparator();
        menu.addAction(action);
    }
    // The result is null when the menu is dismissed, and `save` is null when there are no dialogs.
    // The extra test of `chosen` below keeps those two nulls from matching and starting a save.
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == copy)
        QGuiApplication::clipboard()->setText(selectedText());
    else if (chosen == paste)
        insertTyped(QGuiApplication::clipboard()->text());
    else if (chosen == all)
        selectAll();
    else if (chosen && chosen == save)
        saveAs();
    else if (chosen == find)
        openFind();
}

// The bar is made at first use and kept as a child of the memo. A replaced text makes it forget
// its count of matches, which belonged to the old text.
MemoFindBar* Memo::openFind()
{
    if (!m_findBar) {
        m_findBar = new MemoFindBar(m_text, this);
        connect(m_findBar, &MemoFindBar::matchFound, this, &Memo::selectRange);
        connect(m_findBar, &MemoFindBar::nextWanted, this, &Memo::findNext);
        connect(m_findBar, &MemoFindBar::coversBottom, this, &Memo::reserveBottom);
        connect(this, &Memo::textReplaced, m_findBar, &MemoFindBar::forgetCount);
    }
    m_findBar->open();
    return m_findBar;
}

void Memo::findNext(bool backward)
{
    // The search starts at the far edge of the selection, so the match selected now is not found
    // again and repeated calls move on.
    m_findBar->findFrom(backward ? selectionStart() : selectionEnd(), backward);
}

void Memo::selectRange(MemoPosition from, MemoPosition to)
{
    // Places past the text are its end (a line may have gone since they were found).
    from = m_text.positionAtOffset(m_text.offsetOf(from));
    to = m_text.positionAtOffset(m_text.offsetOf(to));
    moveCaret(from, false);
    // The caret comes last and so lies at the end of the match, which moveCaret has scrolled into
    // view.
    moveCaret(to, true);
    // The whole match in view where it fits: its start too.
    QScrollBar* bar = verticalScrollBar();
    // The end is in view by now; if the start lies above the top row, the view goes back to it.
    // For a match taller than the view the start therefore wins.
    const qsizetype startRow = rowOf(from);
    if (startRow < bar->value())
        bar->setValue(int(std::min<qsizetype>(startRow, bar->maximum())));
}

void Memo::addMenuAction(QAction* action) { m_ownerActions.append(action); }

// Asks for a name and saves until the file is written or the operator cancels, in the file box or
// during the writing. Without dialogs there is nobody to ask, and it returns false.
bool Memo::saveAs()
{
    if (!m_dialogs)
        return false;
    // The stamp has no colons, which Windows does not allow in file names.
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString name = m_saveName.isEmpty()
        ? objectName() + QLatin1String(".txt")
        : QStringLiteral("zuvezuz-%1-%2.txt").arg(m_saveName, stamp);
    QString suggested = QDir(lastSaveFolder()).filePath(name);
    for (;;) {
        const QString path = m_dialogs->saveFileName(tr("Save As"), suggested);
        if (path.isEmpty())
            return false;
        // writeFile reports in two ways: false with a message is a failure to show, false with an
        // empty message is a save that was cancelled.
        QString error;
        if (writeFile(path, error)) {
            rememberSaveFolder(path);
            return true;
        }
        if (error.isEmpty())
            return false; // cancelled
        m_dialogs->showMessage(tr("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), error));
        // The box opens again on the name that failed, for another try.
        suggested = path;
    }
}

bool Memo::writeFile(const QString& path, QString& error)
{
    // A few MiB save in tens of milliseconds: at once. More goes on a thread
    // of its own behind a progress box, so the window keeps taking
    // datagrams and bytes meanwhile; the file holds the text as it was when
    // the save began.
    constexpr std::size_t kBlocksSavedAtOnce = 64;
    const MemoSnapshot snapshot = m_text.snapshot();
    if (snapshot.blocks.size() <= kBlocksSavedAtOnce)
        return saveMemoSnapshot(snapshot, path, error);

    // Shared with the writer thread: this side sets `stop`, the other counts `blocksDone`.
    SaveControl control;
    QProgressDialog progress(tr("Saving %1\u2026").arg(QDir::toNativeSeparators(path)),
        tr("Cancel"), 0, int(snapshot.blocks.size()), window());
    progress.setWindowTitle(tr("Save As"));
    progress.setWindowModality(Qt::WindowModal);
    // Without these two calls the box would reset and hide itself on reaching its maximum, while
    // the writer may still be finishing the file.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.show();
    QEventLoop loop;
    // The Cancel button, and Esc or the title bar's close.
    connect(&progress, &QProgressDialog::canceled, &loop, [&control] { control.stop = true; });
    connect(&progress, &QDialog::rejected, &loop, [&control] { control.stop = true; });
    // The count is polled here ten times a second, so the writer thread does not touch a widget.
    // It is for display only, and a relaxed load is enough.
    QTimer tick;
    connect(&tick, &QTimer::timeout, &progress,
        [&] { progress.setValue(int(control.blocksDone.load(std::memory_order_relaxed))); });
    tick.start(100);
    bool saved = false;
    // The thread uses this function's locals by reference, so no path may leave before the join.
    // The quit is queued to the loop's own thread; if the writer finishes before exec begins, it
    // waits there and ends the loop then.
    std::thread writer([&] {
        saved = saveMemoSnapshot(snapshot, path, error, &control);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the program quits: the save is abandoned then.
    control.stop = true;
    // After the join `saved` and `error` are complete and may be read without a lock.
    writer.join();
    return saved;
}

void Memo::focusInEvent(QFocusEvent* e)
{
    m_caretOn = true;
    // The flash time covers a whole cycle of on and off, so the timer runs at half of it: 1000 ms
    // toggles the caret every 500. A time of 0 means no blinking, and the caret stays on.
    if (QApplication::cursorFlashTime() > 0)
        m_blinkTimer.start(QApplication::cursorFlashTime() / 2, this);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void Memo::focusOutEvent(QFocusEvent* e)
{
    m_blinkTimer.stop();
    // paintEvent draws the caret only with the focus, so this repaint removes it.
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void Memo::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text enters the memo; text still being composed changes nothing in the store.
    if (!e->commitString().isEmpty())
        insertTyped(e->commitString());
    e->accept();
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method sees the caret's line as the surrounding text, and positions are columns in
    // that line. An anchor on another line has no column there, so the caret's own is given
    // instead.
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(m_caret.column);
    case Qt::ImAnchorPosition:
        return int(m_anchor.line == m_caret.line ? m_anchor.column : m_caret.column);
    case Qt::ImSurroundingText:
        return m_text.line(m_caret.line);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// One row of a line, cells `from` to `to`: Latin-1 glyphs of the font in one
// run on the grid, control pictures in a second run from the face that has
// them, anything else one character at a time in its cell.
void Memo::paintRow(QPainter& painter, qsizetype line, qsizetype from, qsizetype to, QPointF origin)
{
    const QString cells = m_text.lineMid(line, from, to - from);
    QList<quint32> glyphs;
    QList<QPointF> places;
    QList<quint32> pictureGlyphs;
    QList<QPointF> picturePlaces;
    glyphs.reserve(cells.size());
    places.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QChar c = cells[i];
        // A skipped space still keeps its cell, because each x is computed from the index and not
        // from what was drawn before.
        if (isSpace(c))
            continue;
        const qreal x = qreal(i) * m_cellWidth;
        const quint32 glyph = c.unicode() < 256 ? m_latin1Glyphs[c.unicode()] : 0;
        if (glyph != 0) {
            glyphs.append(glyph);
            places.append(QPointF(x, 0));
            continue;
        }
        const QChar shown = shownAs(c);
        // A character below the first picture gives a huge number once converted to the unsigned
        // type, so the one comparison with the size rejects both sides of the range.
        const std::size_t picture = std::size_t(shown.unicode() - kFirstControlPicture);
        if (picture < m_pictureGlyphs.size() && m_pictureGlyphs[picture] != 0) {
            pictureGlyphs.append(m_pictureGlyphs[picture]);
            picturePlaces.append(QPointF(x, 0));
            continue;
        }
        QString one(shown);
        // A surrogate pair is drawn as one character in its first cell; its second half is stepped
        // over but still takes up a cell.
        if (c.isHighSurrogate() && i + 1 < cells.size() && cells[i + 1].isLowSurrogate())
            one += cells[++i];
        painter.drawText(origin + QPointF(x, m_ascent), one);
    }
    // The places in a run are relative to the row, and the ascent moves them down to the baseline,
    // since `origin` is the row's top left corner.
    const auto drawRun
        = [&](const QRawFont& face, const QList<quint32>& ids, const QList<QPointF>& at) {
              if (ids.isEmpty())
                  return;
              QGlyphRun run;
              run.setRawFont(face);
              run.setGlyphIndexes(ids);
              run.setPositions(at);
              painter.drawGlyphRun(origin + QPointF(0, m_ascent), run);
          };
    drawRun(m_rawFont, glyphs, places);
    drawRun(m_pictureFont, pictureGlyphs, picturePlaces);
}

// Draws the visible rows only. The store is asked once for the line at the top row, and the walk
// then goes from row to row and on to the next line when the starts of the present one run out.
void Memo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colours = palette();
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype total = m_text.rowCount();
    const MemoPosition selStart = selectionStart();
    const MemoPosition selEnd = selectionEnd();
    // One row more than fits, for the row cut off at the bottom edge.
    const int rows = viewport()->height() / m_rowHeight + 1;
    if (top < total) {
        auto [line, sub] = m_text.lineAtRow(top);
        std::vector<qsizetype> starts = m_text.rowStarts(line);
        for (int r = 0; r < rows && top + r < total; ++r) {
            if (std::size_t(sub) >= starts.size()) {
                ++line;
                sub = 0;
                starts = m_text.rowStarts(line);
            }
            const qsizetype from = starts[std::size_t(sub)];
            const bool lastRow = std::size_t(sub) + 1 == starts.size();
            const qsizetype to = lastRow ? m_text.lineLength(line) : starts[std::size_t(sub) + 1];
            const QPointF origin(margin, margin + r * m_rowHeight);
            painter.setPen(colours.color(QPalette::Text));
            paintRow(painter, line, from, to, origin);

            // The selected cells, drawn again over their highlight.
            if (selStart < selEnd) {
                const MemoPosition rowBegin { line, from };
                const MemoPosition rowEnd { line, to };
                qsizetype a = std::max(selStart, rowBegin).column;
                qsizetype b = std::min(selEnd, rowEnd).column;
                if (selStart <= rowEnd && rowBegin < selEnd && a <= b) {
                    // A selected line break shows as one more cell.
                    const qsizetype extra = lastRow && selEnd.line > line ? 1 : 0;
                    // An empty line within the selection has a and b equal, and the extra cell for
                    // its break still gives it a band one cell wide.
                    if (a < b + extra) {
                        const QRectF band(origin.x() + qreal(a - from) * m_cellWidth, origin.y(),
                            qreal(b + extra - a) * m_cellWidth, m_rowHeight);
                        painter.save();
                        // paintRow draws the entire row again in the highlighted colour; the clip
                        // confines that to the band, and the rest keeps its normal colour.
                        painter.setClipRect(band);
                        painter.fillRect(band, colours.color(QPalette::Highlight));
                        painter.setPen(colours.color(QPalette::HighlightedText));
                        paintRow(painter, line, from, to, origin);
                        painter.restore();
                    }
                }
            }
            ++sub;
        }
    }
    if (hasFocus() && m_caretOn)
        painter.fillRect(caretRect(), colours.color(QPalette::Text));
}

} // namespace zuvezuz
