// The log files as descriptors: O_EXCL makes the name new, O_APPEND puts
// every write at the end.
#include "log_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuvezuz {

int createNewLogFile(const std::string& path, LogFileHandle& handle)
{
    const int descriptor
        = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return errno;
    handle = descriptor;
    return 0;
}

int appendToLogFile(LogFileHandle handle, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(int(handle), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

void closeLogFile(LogFileHandle handle) { ::close(int(handle)); }

void removeLogFile(const std::string& path) { ::unlink(path.c_str()); }

int folderError(const std::string& folder)
{
    // Asks the system with the request that failed, for its reason.
    const int error = ::mkdir(folder.c_str(), 0755) == 0 ? 0 : errno;
    return error == 0 || error == EEXIST ? ENOTDIR : error;
}

bool nameTaken(int error) { return error == EEXIST; }

std::string logFileErrorText(int error) { return std::strerror(error); }

} // namespace zuvezuz
