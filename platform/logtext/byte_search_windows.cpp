#include "byte_search.h"

#include <string_view>

namespace zuvezuz {

// string_view's find runs the C library's memchr for the first byte, then
// compares: near memmem for the short texts the find bar is given.
const char* findBytes(const char* hay, std::size_t size, const char* needle, std::size_t n)
{
    const std::size_t at = std::string_view(hay, size).find(std::string_view(needle, n));
    return at == std::string_view::npos ? nullptr : hay + at;
}

} // namespace zuvezuz
