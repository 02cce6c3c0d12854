#pragma once
// What every Winsock file here shares: the library started once per process,
// and Winsock's error codes told as the errno values the callers compare
// against (they were written for the POSIX calls).

namespace zuvezuz::winsock {

// WSAStartup once, on first use; true when Winsock is usable.
bool ensureStarted();

// The errno that stands for a WSAGetLastError() code (EIO when none fits).
[[nodiscard]] int errnoOf(int wsaError);

} // namespace zuvezuz::winsock
