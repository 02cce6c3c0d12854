#pragma once
// "Did you mean": the known word a mistyped one was most likely meant to be.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuvezuz::tools {

// The candidate closest to `word` (letters swapped, one added, dropped or
// changed; case ignored), when it is close enough to be a typing mistake:
// one edit in a word of 3 or 4 letters, two from 5 letters on; or the one
// candidate that `word` (3 letters or more) begins. Ties go to the earlier
// candidate; nothing for a word that resembles none.
[[nodiscard]] std::optional<std::string> closestMatch(
    std::string_view word, std::span<const std::string> candidates);

} // namespace zuvezuz::tools
