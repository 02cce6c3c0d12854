// Winsock keeps no count of the datagrams it dropped for a socket (nor does
// any table the program could read), so the count is unknown.
#include "socket_drops.h"

namespace zuvezuz {

std::optional<std::uint64_t> kernelDropsOfSocket(SocketHandle) { return std::nullopt; }

} // namespace zuvezuz
