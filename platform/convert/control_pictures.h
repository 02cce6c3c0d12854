#pragma once
// The visible stand-in of a control character, so that a text shown on one
// line can neither break it nor hide a byte. Plain code.

namespace zuvezuz {

// U+2400 + c for the control characters 0x00..0x1F (their Unicode Control
// Pictures), U+2421 for DEL; any other character unchanged.
[[nodiscard]] constexpr char32_t withControlPicture(char32_t c)
{
    constexpr char32_t controlPictures = 0x2400;
    constexpr char32_t pictureOfDelete = 0x2421;
    if (c < 0x20)
        return controlPictures + c;
    if (c == 0x7F)
        return pictureOfDelete;
    return c;
}

} // namespace zuvezuz
