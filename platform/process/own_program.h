#pragma once
// This program's own file, and starting a program beside it in this
// process's place, for `zuvezuzctl bridge`.

#include <optional>
#include <string>
#include <vector>

namespace zuvezuz {

// The folder this program's file lies in, with its trailing separator; empty
// with `error` set (an errno) when the system does not say.
[[nodiscard]] std::optional<std::string> ownProgramFolder(int& error);

// Runs the program at `path` with `arguments` (its own name first) in this
// process's place; the termination signals held back stay held back there.
// Returns only on failure, with the errno.
[[nodiscard]] int replaceProcess(
    const std::string& path, const std::vector<std::string>& arguments);

} // namespace zuvezuz
