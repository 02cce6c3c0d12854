#include "socket_drops.h"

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

} // namespace zuvezuz
