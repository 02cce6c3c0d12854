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
// Appends cost the same however long the memo has grown: they never copy the
// text, and the appends of one turn of the event loop are inserted together.
// While appends keep coming, they reach the document at most once per frame
// interval (16 ms): inserting, scrolling and painting then cost per frame,
// not per turn. An append after a quiet spell shows on the next turn.
// Use this API, not the QPlainTextEdit one, to change or read the text.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace zuvezuz {

class Memo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines WRITE setLines)
public:
    explicit Memo(QWidget* parent = nullptr);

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

protected:
    bool event(QEvent* e) final;
    bool viewportEvent(QEvent* e) final;
    void timerEvent(QTimerEvent* e) final;

private:
    [[nodiscard]] bool endsWithBreak() const;
    void queue(const QString& piece);
    void flush();
    void resetTo(const QString& plain);

    // Text waiting to be inserted at the end, lines separated by '\n'.
    QString m_pending;
    bool m_flushPosted = false;
    // The last insertion into the document, and the wait for the next one.
    QElapsedTimer m_sinceFlush;
    QBasicTimer m_flushTimer;
};

} // namespace zuvezuz
