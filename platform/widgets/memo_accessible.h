#pragma once
// Makes memos known to assistive tools as editable multi-line texts with
// Qt's text interface: a screen reader reads a log line by line, and only
// the range it asks for is ever built.

class QWidget;

namespace zuvezuz {

class MemoText;
struct MemoPosition;

// Installs the accessibility factory for Memo once per process.
void installMemoAccessibility();
// Tells assistive tools that the operator changed a memo's text.
void notifyMemoTextChanged(QWidget* memo);
// Tells them what an append added after `offsetBefore`, without building the
// rest of the text.
void notifyMemoAppended(QWidget* memo, const MemoText& text, long long offsetBefore);
// Tells them where the caret went (the offset is counted only when asked).
void notifyMemoCaretMoved(QWidget* memo, const MemoText& text, const MemoPosition& caret);

} // namespace zuvezuz
