#!/usr/bin/env python3
"""Makes assets/kuva.png, the source of the organiser's background picture.

The organiser puts the picture over a brown page with OR, so of the colour
numbers only bits 0 and 3 show: 0 stays brown, 1 turns light grey, 8 yellow and
9 white. The picture uses just those four: a sun rising behind two rows of hills
in the lower left, its rays fanning out over the whole page as ordered-dither
dots that thin out with distance. The rays show in every gap the mode screens
leave (the top band, the strips beside the panels); the sun and hills fill the
open corner below the month grid, left of the card pile and under the chart.

Usage: kuvagen.py [OUT.png]   (default: assets/kuva.png beside this tool)
Only the Python standard library is used; the output is a 640 x 350, 8-bit
palette PNG whose index is the colour number. Row 0 is left 0: the organiser
never draws the picture's row 0.
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 640, 350
BROWN, GREY, YELLOW, WHITE = 0, 1, 8, 9  # as they show after OR with brown (6)

SUN_X, SUN_Y, SUN_RADIUS = 118, 298, 27
RAY_DEGREES = 6.0  # width of one ray and of the gap after it

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]

STANDARD_COLOURS = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]


def dithered(x, y, level):
    """True where an ordered dither of this level (0 ... 1) sets a dot."""
    return level * 16 > BAYER4[y % 4][x % 4] + 0.5


def far_ridge(x):
    return 300 + 7 * math.sin(x / 64 + 1.2) + 4 * math.sin(x / 23 + 0.4)


def near_ridge(x):
    return 320 + 9 * math.sin(x / 90 + 2.6) + 3 * math.sin(x / 37 + 1.0)


def sky(x, y):
    dx, dy = x - SUN_X, SUN_Y - y
    distance = math.hypot(dx, dy)
    if distance <= SUN_RADIUS:
        # A white heart in the yellow disc, a little above the horizon.
        heart = math.hypot(dx, dy - 4) / SUN_RADIUS
        return WHITE if heart < 0.4 or (heart < 0.55 and dithered(x, y, 0.5)) else YELLOW
    if distance <= SUN_RADIUS + 12:
        # A thinning yellow halo.
        return YELLOW if dithered(x, y, 0.55 * (1 - (distance - SUN_RADIUS) / 12)) else BROWN
    angle = math.degrees(math.atan2(dy, dx))
    if int(math.floor(angle / RAY_DEGREES)) % 2:
        return BROWN
    level = 0.42 * math.exp(-distance / 260) + 0.07
    return GREY if dithered(x, y, level) else BROWN


def pixel(x, y):
    if y == 0:
        return BROWN
    near = near_ridge(x)
    far = far_ridge(x)
    if y >= near:
        if y < near + 1:
            return WHITE
        # Furrows: dashed brown lines following the ridge.
        depth = y - near
        if int(depth) % 6 == 5 and (x // 3) % 3 != 0:
            return BROWN
        return GREY
    if y >= far:
        if y < far + 1:
            return GREY
        return GREY if (x + y) % 2 == 0 else BROWN
    return sky(x, y)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0)
    palette = b"".join(c.to_bytes(3, "big") for c in STANDARD_COLOURS)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"PLTE", palette))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "kuva.png")
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    write_png(out, rows)


if __name__ == "__main__":
    main()
