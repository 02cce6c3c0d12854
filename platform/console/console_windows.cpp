// Standard output and error as the process's handles. A console takes the
// text as UTF-16 (WriteConsoleW), so that it reads the same whatever the
// console's code page; anything else (a file, a pipe) gets the bytes as they
// are, with no line-end translation.
#include "console.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace zuvezuz {

namespace {

    HANDLE output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

    bool isConsole(HANDLE handle)
    {
        DWORD mode = 0;
        return handle != nullptr && handle != INVALID_HANDLE_VALUE
            && ::GetConsoleMode(handle, &mode) != 0;
    }

    int errnoOfWrite(DWORD error)
    {
        switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: // the reading end of a pipe was closed
            return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
        }
    }

    int writeConsole(HANDLE console, std::string_view bytes)
    {
        const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        if (units <= 0)
            return EIO;
        std::wstring text(std::size_t(units), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), units);
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD written = 0;
            if (!::WriteConsoleW(console, text.data() + done, DWORD(text.size() - done), &written, nullptr))
                return errnoOfWrite(::GetLastError());
            if (written == 0)
                return EIO;
            done += written;
        }
        return 0;
    }

    int writeAll(HANDLE handle, std::string_view bytes)
    {
        if (bytes.empty())
            return 0;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return EBADF;
        if (isConsole(handle))
            return writeConsole(handle, bytes);
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            if (!::WriteFile(handle, bytes.data() + done, DWORD(bytes.size() - done), &written, nullptr))
                return errnoOfWrite(::GetLastError());
            if (written == 0)
                return EIO;
            done += written;
        }
        return 0;
    }

} // namespace

bool standardOutputIsTerminal() { return isConsole(output()); }

int writeStandardOutput(std::string_view bytes) { return writeAll(output(), bytes); }

int writeStandardError(std::string_view bytes)
{
    return writeAll(::GetStdHandle(STD_ERROR_HANDLE), bytes);
}

// A window program starts with no standard handles unless its starter
// redirected them; the console of the program that started it (cmd.exe,
// PowerShell) is there to be joined, and CONOUT$ is its screen.
void reachStartingConsole()
{
    bool attached = false;
    for (const DWORD which : { STD_OUTPUT_HANDLE, STD_ERROR_HANDLE }) {
        const HANDLE handle = ::GetStdHandle(which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        if (!attached && !::AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        attached = true;
        const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (screen != INVALID_HANDLE_VALUE)
            ::SetStdHandle(which, screen);
    }
}

int flushStandardOutput()
{
    errno = 0;
    if (std::fflush(stdout) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

// The C library and the writes above both tell a closed pipe's reader
// (ERROR_BROKEN_PIPE, ERROR_NO_DATA) as EPIPE.
bool readerWentAway(int error) { return error == EPIPE; }

} // namespace zuvezuz
