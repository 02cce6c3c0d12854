// The drop count from the process's /proc/self/net/udp, found by the
// socket's inode.
#include "socket_drops.h"

#include <sys/stat.h>

#include <fstream>

namespace zuvezuz {

std::optional<std::uint64_t> kernelDropsOfSocket(SocketHandle socket)
{
    struct stat info { };
    if (socket < 0 || ::fstat(int(socket), &info) != 0)
        return std::nullopt;
    std::ifstream table("/proc/self/net/udp");
    if (!table)
        return std::nullopt;
    try {
        return dropsOfInode(table, info.st_ino);
    } catch (const std::exception&) { // a row that is not numbers where numbers belong
        return std::nullopt;
    }
}

} // namespace zuvezuz
