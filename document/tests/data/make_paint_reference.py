#!/usr/bin/env python3
"""Writes paint_reference.png: what a document window of 420 x 320 pixels shows of a page of
100 x 75 mm drawn at 4 pixels per millimetre into the drawing area (10, 10) - (410, 310), in filled
display: the grey around the page, the black page frame one pixel outside the drawing area, the
white page, and in it a square of 10..40 mm (blue), a circle of radius 15 mm round (70, 25) mm
(green) and a group of two squares of 15 mm at (10, 50) and (30, 50) mm (orange).

World point (x, y) mm lies at pixel (10 + 4 x, 310 - 4 y); outlines are part of what they fill."""
import struct
import zlib

W, H = 420, 320
GREY, BLACK, WHITE = (0xC0, 0xC0, 0xC0), (0, 0, 0), (0xFF, 0xFF, 0xFF)
BLUE, GREEN, ORANGE = (0x20, 0x40, 0xC0), (0x20, 0xA0, 0x40), (0xC0, 0x80, 0x20)
LEFT, TOP, RIGHT, BOTTOM = 10, 10, 410, 310  # drawing area: pixels LEFT..RIGHT-1, TOP..BOTTOM-1


def h(x):
    return LEFT + 4 * x


def v(y):
    return BOTTOM - 4 * y


img = [[GREY] * W for _ in range(H)]
for x in range(LEFT - 1, RIGHT + 1):
    img[TOP - 1][x] = img[BOTTOM][x] = BLACK
for y in range(TOP - 1, BOTTOM + 1):
    img[y][LEFT - 1] = img[y][RIGHT] = BLACK
for y in range(TOP, BOTTOM):
    for x in range(LEFT, RIGHT):
        img[y][x] = WHITE


def square(x0, y0, x1, y1, colour):
    for y in range(v(y1), v(y0) + 1):
        for x in range(h(x0), h(x1) + 1):
            if LEFT <= x < RIGHT and TOP <= y < BOTTOM:
                img[y][x] = colour


square(10, 10, 40, 40, BLUE)
cx, cy, r = h(70), v(25), 4 * 15
for y in range(cy - r, cy + r + 1):
    for x in range(cx - r, cx + r + 1):
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            img[y][x] = GREEN
square(10, 50, 25, 65, ORANGE)
square(30, 50, 45, 65, ORANGE)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in img)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open(__file__.rsplit("/", 1)[0] + "/paint_reference.png", "wb") as f:
    f.write(png)
