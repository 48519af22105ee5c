#!/usr/bin/env python3
"""Draws the about box's start picture as a PNG file (picture 1000, 162 x 251 pixels): a letter K
cut from a sign blank with the knife's path around it.

Run it from anywhere after changing the drawing; the PNG file is kept in the repository."""

import os
import struct
import zlib

W, H = 162, 251
BLUE, WHITE, RED = (24, 64, 140), (255, 255, 255), (200, 30, 30)


def inside_k(x, y):
    # The letter: a stem and two arms, in a box from (40, 50) to (122, 180).
    if 40 <= x <= 62 and 50 <= y <= 180:
        return True
    cy = 118
    for sign in (-1, 1):
        # Arm from the stem's middle to a corner, 22 pixels thick.
        ex, ey = 122, cy + sign * 62
        t = (x - 62) / (ex - 62) if ex != 62 else 0
        if 0 <= t <= 1:
            yc = cy + t * (ey - cy)
            if abs(y - yc) <= 13 and 50 <= y <= 180:
                return True
    return False


def colour(x, y):
    if x < 3 or y < 3 or x >= W - 3 or y >= H - 3:
        return BLUE
    if inside_k(x, y):
        return BLUE
    # The knife's path: the letter's outline grown by four pixels, one pixel wide.
    near = any(inside_k(x + dx, y + dy) for dx in (-4, 0, 4) for dy in (-4, 0, 4))
    if near:
        return RED
    return WHITE


def main():
    rows = b"".join(b"\x00" + bytes(c for x in range(W) for c in colour(x, y)) for y in range(H))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "about.png"), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
