#pragma once
// Makes memos known to assistive tools as editable multi-line texts with
// Qt's text interface: a screen reader reads a log line by line, and only
// the range it asks for is ever built. A log's accessible value is its
// whole text while that is short, else its newest 64 Ki characters.
//
// Appends are told to assistive tools in few notices: while appends come
// fast, at most one notice per 250 ms per log, carrying the newest line
// (insert_coalescer.h); with no tool listening an append does nothing here
// at all. The datagram log and the serial monitor share this one path. The
// value events of a log's scroll bar, which moves with every frame of a
// flood, are held to the same pace.

#include <QtGlobal>

class QAbstractScrollArea;
class QAccessibleInterface;
class QWidget;

namespace zuvezuz {

class AccessibleLog;
class MemoText;
struct MemoPosition;

// The adapter of a memo (the factory of accessible_factory.h makes it).
[[nodiscard]] QAccessibleInterface* makeMemoAccessible(
    QAbstractScrollArea* memo, AccessibleLog& log);
// Paces the value events of the logs' scroll bars (installed with the factory).
void holdLogBarEvents();
// Tells assistive tools that the operator changed a memo's text.
void notifyMemoTextChanged(QWidget* memo);
// Tells them that text was appended after `offsetBefore` (the old end); the
// notice follows at once or with the next ones (see above).
void notifyMemoAppended(QWidget* memo, const MemoText& text, long long offsetBefore);
// Appends that did any accessibility work since the start (for tests: it
// stays still while no tool listens).
[[nodiscard]] quint64 memoAppendsNoticed();
// Value events of the logs' scroll bars held back so far (Qt sends one per
// move; while a tool listens they pass at the same pace as the notices).
[[nodiscard]] quint64 memoBarEventsHeld();
// Tells them where the caret went (the offset is counted only when asked).
void notifyMemoCaretMoved(QWidget* memo, const MemoText& text, const MemoPosition& caret);

} // namespace zuvezuz
