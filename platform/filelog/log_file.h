#pragma once
// The file log's files as the system makes and writes them: a new file that
// no earlier run's can be, appended to in whole writes. Plain code; the
// system's calls are in log_file_posix.cpp and log_file_windows.cpp.

#include <cstdint>
#include <string>
#include <string_view>

namespace zuvezuz {

// An open log file: the system's handle (a descriptor, a HANDLE).
using LogFileHandle = std::intptr_t;

// Errors are the system's own codes (errno, GetLastError()), 0 for none.

// Makes `path` (UTF-8) as a new file to append to; the handle is not passed
// on to child programs. Returns 0 with `handle` set, or the error
// (nameTaken() tells a file that exists already).
[[nodiscard]] int createNewLogFile(const std::string& path, LogFileHandle& handle);
// Writes all of `bytes` at the end. Returns 0 or the error; a write that
// takes nothing counts as a full disk.
[[nodiscard]] int appendToLogFile(LogFileHandle handle, std::string_view bytes);
void closeLogFile(LogFileHandle handle);
void removeLogFile(const std::string& path);

// Why `folder` (UTF-8) cannot be made: the error of making it, "not a
// folder" when something else has its name.
[[nodiscard]] int folderError(const std::string& folder);
[[nodiscard]] bool nameTaken(int error);
// The system's text for an error, in UTF-8 ("No space left on device").
[[nodiscard]] std::string logFileErrorText(int error);

} // namespace zuvezuz
