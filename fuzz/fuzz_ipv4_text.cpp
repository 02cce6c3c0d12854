// The dotted IPv4 reader against the C library's inet_aton, whose rules it
// follows: the same verdict and address for every text, and every address
// read back from its own "%d.%d.%d.%d" text.
#include "ipv4_text.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // inet_aton reads up to the first NUL: give both the same text.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));

    in_addr reference {};
    const bool accepted = ::inet_aton(text.c_str(), &reference) != 0;
    const auto address = zuvezuz::parseDottedIPv4(text);
    if (accepted != address.has_value())
        std::abort();
    if (!address)
        return 0;
    if (*address != ntohl(reference.s_addr))
        std::abort();
    if (zuvezuz::parseDottedIPv4(zuvezuz::formatIPv4(*address)) != address)
        std::abort();
    return 0;
}
