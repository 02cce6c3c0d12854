#pragma once
// This program's own file, and starting a program beside it in this
// process's place, for `zuvezuzctl bridge`; where its manual is read.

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

// The arguments after the program's name, in UTF-8: argv itself here; on
// Windows the command line as the system keeps it (UTF-16), which main's
// argv gives only in the local code page.
[[nodiscard]] std::vector<std::string> argumentsAfterProgram(int argc, char** argv);

// How a person reads `program`'s manual on this system, for the last line
// of --help: "man zuvezuz" here, the text installed beside it on Windows.
[[nodiscard]] std::string manualReference(const std::string& program);

} // namespace zuvezuz
