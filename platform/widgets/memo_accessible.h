#pragma once
// Makes memos known to assistive tools as editable multi-line texts.

class QWidget;

namespace zuvezuz {

// Installs the accessibility factory for Memo once per process.
void installMemoAccessibility();
// Tells assistive tools that the operator changed a memo's text.
void notifyMemoTextChanged(QWidget* memo);

} // namespace zuvezuz
