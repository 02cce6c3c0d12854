#pragma once
// Word wrap of one line of a memo on a grid of equal character cells.

#include <cstddef>
#include <vector>

namespace zuvezuz {

// Splits a line of `length` characters into rows of at most `columns` cells:
// a row breaks after a run of spaces (the spaces hang past the edge), and a
// word longer than a whole row is cut where the row is full. Calls
// `rowStart(column)` for every row after the first with the column where it
// begins, and returns the number of rows (at least 1).
template <typename Char, typename OnRow>
std::size_t wrapRows(const Char* text, std::size_t length, std::size_t columns, OnRow rowStart)
{
    if (columns == 0)
        columns = 1;
    std::size_t rows = 1;
    std::size_t start = 0;
    while (length - start > columns) {
        const std::size_t limit = start + columns;
        std::size_t end = limit;
        if (text[limit] == Char(' ')) {
            while (end < length && text[end] == Char(' '))
                ++end;
        } else {
            std::size_t space = limit;
            while (space > start && text[space - 1] != Char(' '))
                --space;
            if (space > start)
                end = space;
        }
        if (end >= length)
            break;
        rowStart(end);
        ++rows;
        start = end;
    }
    return rows;
}

template <typename Char>
std::size_t wrapRows(const Char* text, std::size_t length, std::size_t columns)
{
    return wrapRows(text, length, columns, [](std::size_t) {});
}

template <typename Char>
std::vector<std::size_t> wrapRowStarts(const Char* text, std::size_t length, std::size_t columns)
{
    std::vector<std::size_t> starts { 0 };
    wrapRows(text, length, columns, [&](std::size_t start) { starts.push_back(start); });
    return starts;
}

} // namespace zuvezuz
