#!/usr/bin/env python3
"""Draws web/NotFound.png, the picture shown for a video without a thumbnail: a dark
16:9 card with a frame and a crossed-out picture sign. Standard library only."""
import struct
import sys
import zlib

WIDTH, HEIGHT = 320, 180
BACKGROUND = (34, 29, 46)
FRAME = (155, 108, 255)
SIGN = (165, 156, 184)


def pixel(x, y):
    if x < 4 or y < 4 or x >= WIDTH - 4 or y >= HEIGHT - 4:
        return FRAME
    # A picture sign in the middle: a box with a mountain, crossed out.
    left, top, right, bottom = 120, 55, 200, 125
    inside = left <= x <= right and top <= y <= bottom
    on_box = inside and (x - left < 3 or right - x < 3 or y - top < 3 or bottom - y < 3)
    on_mountain = inside and bottom - 25 <= y <= bottom and abs(x - 155) <= (y - (bottom - 25))
    on_sun = (x - 182) ** 2 + (y - 72) ** 2 <= 36
    on_cross = inside and (abs((x - left) - (y - top) * 80 / 70) < 2.5
                           or abs((right - x) - (y - top) * 80 / 70) < 2.5)
    if on_box or on_mountain or on_sun or on_cross:
        return SIGN
    return BACKGROUND


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


rows = b"".join(b"\0" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9))
       + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "web/NotFound.png", "wb") as out:
    out.write(png)
