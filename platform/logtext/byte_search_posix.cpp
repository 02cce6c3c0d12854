/*
 * Hands the search to memmem, which compares raw bytes, so embedded zeros are ordinary data.
 */
#include "byte_search.h"

#include <cstring>

namespace zuvezuz {

const char* findBytes(const char* hay, std::size_t size, const char* needle, std::size_t n)
{
    return static_cast<const char*>(::memmem(hay, size, needle, n));
}

} // namespace zuvezuz
