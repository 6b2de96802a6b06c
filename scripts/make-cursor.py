#!/usr/bin/env python3
"""Draws the hand pointer HAND-M.CUR: a 32 x 32 Windows cursor file.

The file is an ICONDIR of type 2 (cursor) with one entry whose planes and
bit-count fields (bytes 10 to 13 of the file) hold the hotspot, followed by
a 32-bit BMP image (BITMAPINFOHEADER, colour rows bottom-up, then the 1-bit
AND mask). Standard library only; writes data/HAND-M.CUR.
"""
import os
import struct

SIZE = 32
# '#' outline, 'o' fill, anything else transparent. The index finger's tip
# is the hotspot.
HAND = [
    "      ##",
    "     #oo#",
    "     #oo#",
    "     #oo#",
    "     #oo#",
    "     #oo###",
    "     #oo#oo###",
    "     #oo#oo#oo##",
    "     #oo#oo#oo#o#",
    " ### #oo#oo#oo#oo#",
    "#ooo##oooooooo#oo#",
    "#oooo#ooooooooooo#",
    " #ooo#ooooooooooo#",
    "  #oooooooooooooo#",
    "   #ooooooooooooo#",
    "   #oooooooooooo#",
    "    #ooooooooooo#",
    "    #oooooooooo#",
    "     #ooooooooo#",
    "     #ooooooooo#",
    "     ###########",
]
OFFSET_X, OFFSET_Y = 4, 2
HOTSPOT = (OFFSET_X + 6, OFFSET_Y + 0)
COLOURS = {"#": (0, 0, 0, 255), "o": (255, 255, 255, 255)}
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    row = y - OFFSET_Y
    col = x - OFFSET_X
    if 0 <= row < len(HAND) and 0 <= col < len(HAND[row]):
        return COLOURS.get(HAND[row][col], CLEAR)
    return CLEAR


def image_bytes():
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # BMP rows run bottom-up
        bits = 0
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            colour += bytes((b, g, r, a))
            bits = (bits << 1) | (1 if a == 0 else 0)
        mask += bits.to_bytes(SIZE // 8, "big")  # 4 bytes: rows already 32-bit aligned
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def cursor_file():
    image = image_bytes()
    icondir = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOTSPOT[0], HOTSPOT[1],
                        len(image), 6 + 16)
    return icondir + entry + image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "data", "HAND-M.CUR")
    with open(path, "wb") as f:
        f.write(cursor_file())
    print("wrote", path, "hotspot", HOTSPOT)


if __name__ == "__main__":
    main()
