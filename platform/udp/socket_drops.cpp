#include "socket_drops.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zuvezuz {

std::optional<std::uint64_t> dropsOfInode(std::istream& table, std::uint64_t inode)
{
    // Columns: sl local rem st queues tr:when retrnsmt uid timeout inode ref pointer drops
    constexpr int inodeColumn = 9;
    constexpr int dropsColumn = 12;
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        std::uint64_t rowInode = 0;
        for (int column = 0; fields >> field; ++column) {
            if (column == inodeColumn) {
                rowInode = std::stoull(field);
                if (rowInode != inode)
                    break;
            } else if (column == dropsColumn) {
                return std::stoull(field);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> kernelDropsOfSocket(int fd)
{
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0)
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
