#pragma once
// What a log (a memo) gives its accessible adapter, which then reads no
// widget header: its text, its caret and selection, and where its
// characters sit in its text area (the scroll area's viewport).

#include "memo_text.h"

#include <QPoint>
#include <QRect>

namespace zuvezuz {

// A scroll area whose text assistive tools read and select.
class AccessibleLog {
public:
    [[nodiscard]] virtual const MemoText& store() const = 0;
    [[nodiscard]] virtual MemoPosition caret() const = 0;
    // The selection's ends in text order; equal when nothing is selected.
    [[nodiscard]] virtual MemoPosition selectionStart() const = 0;
    [[nodiscard]] virtual MemoPosition selectionEnd() const = 0;
    // Moves the caret as the operator's keys do; `select` keeps the anchor.
    virtual void moveCaret(MemoPosition to, bool select) = 0;
    // The cell of the character at `p`, and the place at a point, in the
    // viewport's own coordinates.
    [[nodiscard]] virtual QRect cellRect(MemoPosition p) const = 0;
    [[nodiscard]] virtual MemoPosition positionAtPoint(QPoint p) const = 0;
    // Scrolls the row of `p` to the top of the view where it is off screen.
    virtual void scrollRowIntoView(MemoPosition p) = 0;

protected:
    ~AccessibleLog() = default;
};

} // namespace zuvezuz
