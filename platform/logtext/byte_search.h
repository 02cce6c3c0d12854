#pragma once
// The first place of a byte string in another: the C library's memmem where
// it has one (glibc's is the fastest at hand); the standard library's search
// elsewhere (Windows' C library has no memmem).

#include <cstddef>

namespace zuvezuz {

// Where `needle` (n bytes, n > 0) first starts in `hay` (size bytes), or null.
[[nodiscard]] const char* findBytes(
    const char* hay, std::size_t size, const char* needle, std::size_t n);

} // namespace zuvezuz
