// The log files as handles: CREATE_NEW makes the name new, FILE_APPEND_DATA
// puts every write at the end. Others may read the files while they grow.
#include "log_file.h"

#include "windows_text.h"

#include <windows.h>

#include <algorithm>

namespace zuvezuz {

int createNewLogFile(const std::string& path, LogFileHandle& handle)
{
    const HANDLE file = ::CreateFileW(widened(path).c_str(), FILE_APPEND_DATA,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return int(::GetLastError());
    handle = reinterpret_cast<LogFileHandle>(file);
    return 0;
}

int appendToLogFile(LogFileHandle handle, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data() + done, chunk, &written,
                nullptr))
            return int(::GetLastError());
        if (written == 0)
            return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

void closeLogFile(LogFileHandle handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void removeLogFile(const std::string& path) { ::DeleteFileW(widened(path).c_str()); }

int folderError(const std::string& folder)
{
    const std::wstring name = widened(folder);
    const DWORD error = ::CreateDirectoryW(name.c_str(), nullptr) ? 0 : ::GetLastError();
    // A file of that name: the same "not a folder" as a path through a file.
    return error == 0 || error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : int(error);
}

bool nameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

std::string logFileErrorText(int error) { return systemMessage(DWORD(error)); }

} // namespace zuvezuz
