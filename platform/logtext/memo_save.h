#pragma once
// Saving a memo's text to a file: exactly the text (lines joined by CR LF),
// as UTF-8, written piece by piece so a million-line log is never copied
// whole. The file appears complete or not at all.

#include "memo_text.h"

#include <QString>

#include <atomic>
#include <cstddef>

namespace zuvezuz {

// Writes `text` to `path`. On failure `error` says why (the system's reason)
// and whatever was there before is left as it was.
[[nodiscard]] bool saveMemoText(const MemoText& text, const QString& path, QString& error);

// The same for a snapshot, from any thread: one thread turns blocks into
// UTF-8 while the calling one writes, so reading the store and writing the
// file overlap. `stop` set from elsewhere abandons the save (false, no file,
// empty error); `blocksDone` counts the snapshot's blocks converted so far.
struct SaveControl {
    std::atomic<bool> stop { false };
    std::atomic<std::size_t> blocksDone { 0 };
};
[[nodiscard]] bool saveMemoSnapshot(const MemoSnapshot& snapshot, const QString& path,
    QString& error, SaveControl* control = nullptr);

// The folder the last "Save As…" went to in this run, for the next one; the
// home folder before any.
[[nodiscard]] QString lastSaveFolder();
void rememberSaveFolder(const QString& savedPath);

} // namespace zuvezuz
