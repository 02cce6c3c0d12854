#!/usr/bin/env python3
"""Turns the program's icon (a 32x32 XPM image) into a Windows icon file with
the sizes Explorer, the Start menu and the task bar ask for, each scaled from
the one image by whole pixels, so every size comes from the image the window
shows.
    xpm_to_ico.py ICON.xpm OUTPUT.ico
"""
import re
import struct
import sys

SIZES = (16, 24, 32, 48, 64)


def read_xpm(path):
    """The image as rows of (r, g, b, a) tuples."""
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + colours]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            palette[key] = (0, 0, 0, 0)
        else:
            palette[key] = (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
    rows = strings[1 + colours:1 + colours + height]
    return [[palette[row[x * per_pixel:(x + 1) * per_pixel]] for x in range(width)] for row in rows]


def scaled(image, size):
    """Nearest pixel: the icon is pixel art, so no blur."""
    height, width = len(image), len(image[0])
    return [[image[y * height // size][x * width // size] for x in range(size)] for y in range(size)]


def bitmap(image):
    """One icon image as Windows keeps it: a 32-bit bitmap, bottom row first,
    of twice the height (colour, then the 1-bit mask)."""
    size = len(image)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(image) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(image):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def main():
    source, target = sys.argv[1], sys.argv[2]
    image = read_xpm(source)
    images = [bitmap(scaled(image, size)) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(target, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
