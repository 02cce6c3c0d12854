/*
 * Picks the candidate nearest to a mistyped word by edit distance, ignoring case. The typed word's
 * length sets how many edits are allowed. A candidate that the word merely begins is the fallback
 * when none is near enough.
 */
#include "suggestion.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zuvezuz::tools {

namespace {

    std::string lowerCase(std::string_view text)
    {
        std::string lower(text);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }

    // Edits between a and b, a swap of two neighbours counting as one
    // (the optimal string alignment distance).
    std::size_t editDistance(const std::string& a, const std::string& b)
    {
        const std::size_t columns = b.size() + 1;
        std::vector<std::size_t> d((a.size() + 1) * columns);
        const auto at
            = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
        for (std::size_t i = 0; i <= a.size(); ++i)
            at(i, 0) = i;
        for (std::size_t j = 0; j <= b.size(); ++j)
            at(0, j) = j;
        for (std::size_t i = 1; i <= a.size(); ++i)
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                at(i, j)
                    = std::min({ at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost });
                // For "sned" and "send" this makes cell (3, 3) 1, from cell (1, 1) plus one swap,
                // where two substitutions would make it 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        return at(a.size(), b.size());
    }

    std::size_t editsAllowed(std::size_t length)
    {
        if (length < 3)
            return 0;
        return length < 5 ? 1 : 2;
    }

} // namespace

std::optional<std::string> closestMatch(
    std::string_view word, std::span<const std::string> candidates)
{
    const std::string typed = lowerCase(word);
    std::optional<std::string> best;
    // Starting one above the limit lets the strict comparison accept the limit itself: "sned"
    // allows 1 edit, so 2 is the start and "send" at distance 1 wins.
    std::size_t bestDistance = editsAllowed(typed.size()) + 1;
    const std::string* onlyExtension = nullptr;
    int extensions = 0;
    for (const std::string& candidate : candidates) {
        const std::string known = lowerCase(candidate);
        const std::size_t distance = editDistance(typed, known);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
        // "mon" is 4 edits from "monitor" but allows 1, so it is found here; a second candidate
        // beginning with it would make the word ambiguous, and neither is returned.
        if (typed.size() >= 3 && known.size() > typed.size() && known.starts_with(typed)) {
            onlyExtension = &candidate;
            ++extensions;
        }
    }
    if (best)
        return best;
    if (extensions == 1)
        return *onlyExtension;
    return std::nullopt;
}

} // namespace zuvezuz::tools
