#pragma once
// The find bar of a memo (Ctrl+F, or "Find…" in its context menu): a field
// named "Find", options for case and regular expressions, and what was
// found ("n of N", "not found", a pattern's whole error). It lies inside
// the memo at its bottom, in the window's button face, while open, and the
// memo's text makes room above it: it covers no other control of the
// window however little room the window leaves around the memo. Its rows
// wrap to the memo's width. The counting runs on a thread. It knows the
// memo only as a scroll area: it emits what it found and the room it takes,
// and the memo selects and makes room.

#include "memo_find.h"

#include <QFrame>

class QAbstractScrollArea;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zuvezuz {

class MemoFindBar final : public QFrame {
    Q_OBJECT
public:
    // Lies inside `log` at its bottom and searches `text`, the log's text.
    MemoFindBar(const MemoText& text, QAbstractScrollArea* log);

    // Shows the bar at the memo and puts the keyboard focus in its field.
    void open();
    // Hides it, stops a count, and gives the focus back to the memo.
    void close();
    // The next match after `from` (the previous one before it).
    void findFrom(MemoPosition from, bool backward);
    // The text changed other than by appends: the next question is counted afresh.
    void forgetCount() { m_finder.invalidate(); }

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] QCheckBox* matchCase() const { return m_case; }
    [[nodiscard]] QCheckBox* regularExpression() const { return m_pattern; }
    // What the bar says: "3 of 12", "not found", "searching… 40 %".
    [[nodiscard]] QString status() const;
    [[nodiscard]] MemoFinder& finder() { return m_finder; }

Q_SIGNALS:
    // A match, from `start` to `end`, for the memo to select and show.
    void matchFound(zuvezuz::MemoPosition start, zuvezuz::MemoPosition end);
    // The operator asks for the next match (Enter, F3, an arrow): the memo
    // answers with findFrom() at its selection.
    void nextWanted(bool backward);
    // The pixels the bar covers at the memo's bottom (0 once it closed),
    // which the memo keeps free of text.
    void coversBottom(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* e) final;
    void keyPressEvent(QKeyEvent* e) final;

private:
    void place();
    // Puts the parts in as few rows as `width` allows.
    void arrange(int width);
    // Shows what the bar says; a result (not a count's progress) is also
    // told to a screen reader.
    void say(const QString& text, bool result = true);
    [[nodiscard]] MemoFindQuery query() const;

    QAbstractScrollArea* m_log;
    MemoFinder m_finder;
    QLineEdit* m_field;
    QCheckBox* m_case;
    QCheckBox* m_pattern;
    QLabel* m_status;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QWidget* m_caption;
    QGridLayout* m_grid;
    int m_arrangedFor = -1; // the number of rows arranged
    // The options' widths with their whole texts.
    int m_caseWidth = 0;
    int m_patternWidth = 0;
};

} // namespace zuvezuz
