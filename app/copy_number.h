#pragma once
// Which copy of the program this is among those one user runs: the first
// of the numbered lock files in a folder (the user's runtime folder) that
// no running copy holds. A copy's number is free again when it ends, even
// by a crash, so a later start takes the lowest number free. The window of
// the second copy is titled "ZUVEZUZ CONTROLLER (2)": the operator, and a
// screen reader that says the title, tell the two windows apart.

#include <QString>

#include <memory>

class QLockFile;

namespace zuvezuz {

class CopyNumber final {
public:
    // Takes the lowest number from 1 to `highest` whose lock is free.
    explicit CopyNumber(const QString& folder, int highest = 99);
    ~CopyNumber();
    CopyNumber(const CopyNumber&) = delete;
    CopyNumber& operator=(const CopyNumber&) = delete;

    // 1 for the first copy; 0 when no lock could be taken (the folder
    // cannot be written, or every number is held).
    [[nodiscard]] int number() const { return m_number; }

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_number = 0;
};

// The window title of copy `copy`: the first copy's (or an unknown one's)
// as it is, a later one's with its number: "ZUVEZUZ CONTROLLER (2)".
[[nodiscard]] QString titleOfCopy(const QString& title, int copy);

} // namespace zuvezuz
