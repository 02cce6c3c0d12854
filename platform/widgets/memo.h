#pragma once
// An editable multi-line text box used as a log: word wrap, vertical scroll
// bar only, Enter inserts a line break, Tab moves the focus on.
//
// Its text is a list of lines joined by CR LF. Like the line list of a
// classic edit control, appendLine() fills an empty last line and leaves
// one behind ("a" then "b" on an empty memo give "a\r\nb\r\n"), while a text
// that does not end with a line break gets one before the new line.
// appendText() adds a piece at the very end of the text; a CR LF inside it
// (or a lone CR or LF) starts a new line.
//
// Appends cost the same however long the memo has grown: the text lives in
// a compact store of its own (a byte a character for Latin-1 lines), only the
// visible rows are painted, and rows are counted on a grid of equal cells
// (the memos show a monospace face). The text is current at once; while
// appends keep coming, the view catches up once per frame of the window's
// frame clock (frame_pacer.h), and an append after a quiet spell shows on
// the next turn.

#include "accessible_log.h"
#include "frame_pacer.h"
#include "dialogs.h"
#include "memo_text.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QBasicTimer>
#include <QList>
#include <QPointer>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <array>

class QAction;

namespace zuvezuz {

class MemoFindBar;
class ScrollBar;

// The memo component: a log that the operator may also edit.
class Memo : public QAbstractScrollArea, public FrameClient, public AccessibleLog {
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines WRITE setLines)
public:
    explicit Memo(QWidget* parent = nullptr);

    // Space between the frame and the text, as a text document's margin.
    static constexpr int kMargin = 4;

    // Adds one line at the end (see the class comment for the rule).
    void appendLine(const QString& line);
    // Adds a piece at the very end of the whole text.
    void appendText(const QString& piece);
    // Empties the memo completely.
    void clear();
    // Replaces the whole text (lines separated by CR LF).
    void setText(const QString& text);
    // Replaces the whole text by these lines, each followed by a line break.
    void setLines(const QStringList& lines);

    // The whole text, lines joined by CR LF.
    [[nodiscard]] QString text() const;
    // The lines; an empty last line (the text ends with a break) is not one.
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] int lineCount() const;
    // Characters of text(), without building it.
    [[nodiscard]] qsizetype textLength() const { return m_text.length(); }
    // True when the text ends with a line break, without building it.
    [[nodiscard]] bool endsWithLineBreak() const
    {
        return m_text.lineCount() > 1 && m_text.lastLineEmpty();
    }
    // The text itself, for what reads it in ranges (Find, Save As, benchmarks).
    [[nodiscard]] const MemoText& store() const final { return m_text; }
    // How much text stays in memory where the store cannot be written (tests
    // and benchmarks move it; MemoText::kMemoryCeiling otherwise).
    void setMemoryCeiling(std::size_t bytes) { m_text.setMemoryCeiling(bytes); }

    // Tab always moves the focus on; the memo never takes a tab character.
    [[nodiscard]] bool tabChangesFocus() const { return true; }
    // Lines whose rows the view has taken in; it catches up once a frame.
    [[nodiscard]] qsizetype shownLineCount() const { return m_shownLines; }
    // Rows on screen of a line of this many character cells per row.
    [[nodiscard]] static int rowsOf(QStringView line, int columns);
    [[nodiscard]] int columns() const { return m_text.columns(); }

    // The operator's caret and selection, as places in the text.
    [[nodiscard]] MemoPosition caret() const final { return m_caret; }
    [[nodiscard]] QString selectedText() const;
    void selectAll();
    // The boxes "Save As…" asks through; without them the menu has no such item.
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    // The middle of the file name "Save As…" proposes:
    // zuvezuz-<saveName>-<UTC time>.txt; the object's name until set.
    void setSaveName(const QString& name) { m_saveName = name; }
    // Asks for a file (starting in the folder of the last save of this run)
    // and writes the memo's exact text to it as UTF-8. A failure is shown in
    // a message box and the file box opens again for another try. True when
    // the text was saved.
    bool saveAs();
    // Adds an item of the memo's owner to its context menu, after the memo's
    // own items; the owner keeps the action (the menu forgets a deleted one).
    void addMenuAction(QAction* action);

    // The find bar over the memo (Ctrl+F), made on first use.
    MemoFindBar* openFind();
    [[nodiscard]] MemoFindBar* findBar() const { return m_findBar; }
    // Keeps `pixels` at the bottom of the memo free of text (the find bar
    // lies there); every line stays reachable by scrolling.
    void reserveBottom(int pixels) { setViewportMargins(0, 0, 0, pixels); }
    // Selects a range of the text and scrolls it into view.
    void selectRange(MemoPosition from, MemoPosition to);

Q_SIGNALS:
    // The log's store on disk cannot be written (the folder and the reason);
    // once for each time it stops working.
    void storeProblem(const QString& text);
    // Text other than appends changed (an edit, Clear, lines dropped).
    void textReplaced();

public:
    // The caret's place on screen (Qt::ImCursorRectangle) and what input methods ask.
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const final;

protected:
    bool event(QEvent* e) final;
    void timerEvent(QTimerEvent* e) final;
    void paintEvent(QPaintEvent* e) final;
    void resizeEvent(QResizeEvent* e) final;
    void changeEvent(QEvent* e) final;
    void scrollContentsBy(int dx, int dy) final;
    void keyPressEvent(QKeyEvent* e) final;
    void mousePressEvent(QMouseEvent* e) final;
    void mouseMoveEvent(QMouseEvent* e) final;
    void mouseReleaseEvent(QMouseEvent* e) final;
    void mouseDoubleClickEvent(QMouseEvent* e) final;
    void contextMenuEvent(QContextMenuEvent* e) final;
    void focusInEvent(QFocusEvent* e) final;
    void focusOutEvent(QFocusEvent* e) final;
    void inputMethodEvent(QInputMethodEvent* e) final;

private:
    void showFrame() final;
    // What its accessible adapter reads and moves (accessible_log.h).
    [[nodiscard]] MemoPosition selectionStart() const final { return std::min(m_anchor, m_caret); }
    [[nodiscard]] MemoPosition selectionEnd() const final { return std::max(m_anchor, m_caret); }
    void moveCaret(MemoPosition to, bool select) final;
    [[nodiscard]] QRect cellRect(MemoPosition p) const final;
    [[nodiscard]] MemoPosition positionAtPoint(QPoint p) const final;
    void scrollRowIntoView(MemoPosition p) final;

    void scheduleViewUpdate();
    // The find bar's next match after the selection (the previous one before it).
    void findNext(bool backward);
    // Writes the text to `path`; false with the reason in `error`, or with
    // none when the operator cancelled.
    [[nodiscard]] bool writeFile(const QString& path, QString& error);
    void afterAppend();
    void updateView();
    void resetTo(const QString& text);
    void fontChanged();
    void relayout();
    void updateScrollBar();

    [[nodiscard]] bool hasSelection() const { return m_anchor != m_caret; }
    void insertTyped(const QString& text);
    void deleteSelection();
    void caretEdited();
    bool handleKey(QKeyEvent* e);
    [[nodiscard]] bool isEditingKey(QKeyEvent* e) const;

    // Grid geometry: caret row and column, rows on screen, places in pixels.
    [[nodiscard]] qsizetype rowOf(MemoPosition p, qsizetype* rowStartColumn = nullptr) const;
    [[nodiscard]] MemoPosition positionAt(qsizetype row, qsizetype cell) const;
    [[nodiscard]] int visibleRows() const;
    [[nodiscard]] QRect caretRect() const;
    void ensureCaretVisible();
    [[nodiscard]] MemoPosition nextWord(MemoPosition p) const;
    [[nodiscard]] MemoPosition previousWord(MemoPosition p) const;
    [[nodiscard]] MemoPosition nextChar(MemoPosition p) const;
    [[nodiscard]] MemoPosition previousChar(MemoPosition p) const;
    void paintRow(QPainter& painter, qsizetype line, qsizetype from, qsizetype to, QPointF origin);

    MemoText m_text;
    Dialogs* m_dialogs = nullptr;
    MemoPosition m_caret;
    MemoPosition m_anchor;
    // The cell column that Up and Down keep to; -1 when it is the caret's own.
    qsizetype m_goalCell = -1;
    qsizetype m_shownLines = 1;
    bool m_caretOn = true;

    // The font's cell grid; glyphs of Latin-1 characters looked up once.
    qreal m_cellWidth = 8;
    int m_rowHeight = 16;
    ScrollBar* m_bar = nullptr; // the vertical bar, owned by the scroll area
    int m_ascent = 12;
    QRawFont m_rawFont;
    std::array<quint32, 256> m_latin1Glyphs {};
    // Control pictures U+2400..U+2421 (bytes 0x00..0x20 and DEL).
    static constexpr char16_t kFirstControlPicture = 0x2400;
    QRawFont m_pictureFont;
    std::array<quint32, 0x22> m_pictureGlyphs {};

    QBasicTimer m_blinkTimer;
    // Counts the rows of older blocks after a change of width, a slice a turn.
    QBasicTimer m_settleTimer;
    QString m_saveName;
    QList<QPointer<QAction>> m_ownerActions;
    MemoFindBar* m_findBar = nullptr;
};

} // namespace zuvezuz
