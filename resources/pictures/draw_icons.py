#!/usr/bin/env python3
"""Draws the program's icon sheets as PNG files: black strokes on white, ten cells to a row.

    bar_icons.png   picture 600: item-bar and status-line icons, cells of 15 x 15
    tool_icons.png  picture 400: tool icons, cells of 28 x 28 (drawn on a 14 x 14 grid, doubled)

Run it from anywhere after changing a drawing; the PNG files are kept in the repository."""

import math
import os
import struct
import zlib


class Cell:
    def __init__(self, n):
        self.n = n
        self.px = [[0] * n for _ in range(n)]

    def dot(self, x, y):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[int(y)][int(x)] = 1

    def clear(self, x, y):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[int(y)][int(x)] = 0

    def line(self, x0, y0, x1, y1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def poly(self, pts, closed=True):
        for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
            self.line(a[0], a[1], b[0], b[1])

    def rect(self, x0, y0, x1, y1):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    def fill(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y)

    def erase(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.clear(x, y)

    def ellipse(self, cx, cy, rx, ry, a0=0, a1=360, filled=False):
        steps = 96
        last = None
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            p = (round(cx + rx * math.cos(a)), round(cy - ry * math.sin(a)))
            if last:
                self.line(last[0], last[1], p[0], p[1])
            last = p
        if filled:
            for y in range(self.n):
                for x in range(self.n):
                    if ((x - cx) / max(rx, 0.5)) ** 2 + ((y - cy) / max(ry, 0.5)) ** 2 <= 1:
                        self.dot(x, y)

    def fill_poly(self, pts):
        for y in range(self.n):
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a), math.floor(b) + 1):
                    self.dot(x, y)
        self.poly(pts)

    def arrow_head(self, x, y, direction, size=3):
        # A filled triangle with its tip at (x, y) pointing in direction (dx, dy).
        dx, dy = direction
        for i in range(size + 1):
            for j in range(-i, i + 1):
                if dx:
                    self.dot(x - dx * i, y + j)
                else:
                    self.dot(x + j, y - dy * i)

    def glyph(self, x, y, rows):
        for j, row in enumerate(rows):
            for i, c in enumerate(row):
                if c != ".":
                    self.dot(x + i, y + j)


# Small letters and digits, 3 x 5.
FONT = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "a": ["...", "##.", "..#", "###", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    ":": ["...", ".#.", "...", ".#.", "..."],
    "i": [".#.", "...", "##.", ".#.", "###"],
    "x": ["...", "#.#", ".#.", "#.#", "..."],
}


def text(c, x, y, s):
    for ch in s:
        c.glyph(x, y, FONT[ch])
        x += 4


def big_a(c, x0, y0, w, h):
    top = x0 + w // 2
    c.line(x0, y0 + h, top, y0)
    c.line(top, y0, x0 + w, y0 + h)
    c.line(x0 + w // 4, y0 + h * 2 // 3, x0 + w - w // 4, y0 + h * 2 // 3)


def star(c, cx, cy, r, inner, points=5, filled=True):
    pts = []
    for i in range(points * 2):
        a = math.radians(90 + i * 180 / points)
        rr = r if i % 2 == 0 else inner
        pts.append((round(cx + rr * math.cos(a)), round(cy - rr * math.sin(a))))
    if filled:
        c.fill_poly(pts)
    else:
        c.poly(pts)


def magnifier(c, n):
    r = n // 4
    c.ellipse(r + 1, r + 1, r, r)
    c.line(2 * r, 2 * r, n - 2, n - 2)
    c.line(2 * r + 1, 2 * r, n - 1, n - 2)


def page(c, x0, y0, x1, y1, fold=3):
    c.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    c.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], closed=False)


def curved_arrow(c, n, left):
    m = n // 2
    c.ellipse(m, m + 1, m - 2, m - 3, 20, 180) if left else c.ellipse(m, m + 1, m - 2, m - 3, 0, 160)
    if left:
        c.arrow_head(2, m + 3, (0, 1), 2)
    else:
        c.arrow_head(n - 3, m + 3, (0, 1), 2)


def folder(c):
    c.poly([(1, 4), (5, 4), (6, 5), (12, 5), (12, 12), (1, 12)])
    c.poly([(3, 7), (14, 7), (12, 12)], closed=False)


def disk(c):
    c.poly([(1, 1), (11, 1), (13, 3), (13, 13), (1, 13)])
    c.rect(4, 1, 10, 5)
    c.fill(8, 2, 9, 4)
    c.rect(3, 8, 11, 13)


def single_arrow(c, n, right):
    m = n // 2
    if right:
        c.fill(3, m - 1, 7, m + 1)
        c.arrow_head(11, m, (1, 0), 4)
    else:
        c.fill(7, m - 1, 11, m + 1)
        c.arrow_head(3, m, (-1, 0), 4)


def double_arrow(c, n, right):
    m = n // 2
    if right:
        c.arrow_head(7, m, (1, 0), 4)
        c.arrow_head(12, m, (1, 0), 4)
    else:
        c.arrow_head(2, m, (-1, 0), 4)
        c.arrow_head(7, m, (-1, 0), 4)


def grid(c, n, step=3):
    for y in range(1, n, step):
        for x in range(1, n, step):
            c.dot(x, y)


def node(c, x, y):
    c.rect(x - 1, y - 1, x + 1, y + 1)


def dashed_rect(c, x0, y0, x1, y1):
    for x in range(x0, x1 + 1):
        if (x - x0) % 3 != 2:
            c.dot(x, y0), c.dot(x, y1)
    for y in range(y0, y1 + 1):
        if (y - y0) % 3 != 2:
            c.dot(x0, y), c.dot(x1, y)


def reg_mark(c, x, y, r=3):
    c.line(x - r, y, x + r, y)
    c.line(x, y - r, x, y + r)
    c.rect(x - 1, y - 1, x + 1, y + 1)


def text_lines(c, how):
    # Four lines of text, aligned left, centred, right or as a block.
    for i, w in enumerate((11, 7, 10, 6)):
        y = 2 + 3 * i
        if how == "block" and i < 3:
            w = 11
        x0 = {"left": 1, "centre": 1 + (11 - w) // 2, "right": 12 - w, "block": 1}[how]
        c.line(x0, y, x0 + w, y)


BAR = {
    0: lambda c: (c.rect(1, 2, 13, 12), c.rect(3, 4, 11, 10)),
    1: lambda c: big_a(c, 2, 2, 10, 10),
    2: lambda c: star(c, 7, 7, 6, 3),
    3: lambda c: (c.poly([(1, 12), (4, 4), (9, 9), (13, 2)], closed=False),
                  node(c, 1, 12), node(c, 4, 4), node(c, 9, 9), node(c, 13, 2)),
    4: lambda c: (c.rect(1, 2, 13, 12), c.poly([(2, 11), (6, 6), (9, 9), (10, 8), (12, 11)]),
                  c.ellipse(10, 5, 1, 1, filled=True)),
    5: lambda c: (page(c, 2, 1, 12, 13), c.line(4, 6, 10, 6), c.line(4, 8, 10, 8),
                  c.line(4, 10, 8, 10)),
    6: lambda c: (c.rect(1, 1, 8, 8), c.rect(5, 5, 13, 13), c.fill(6, 6, 7, 7)),
    7: lambda c: (c.line(7, 1, 7, 13), c.line(1, 7, 13, 7), c.rect(5, 5, 9, 9),
                  c.erase(6, 6, 8, 8), c.dot(7, 7)),
    8: lambda c: (c.rect(1, 3, 13, 11), c.line(3, 9, 11, 5), c.arrow_head(11, 5, (1, 0), 1),
                  c.arrow_head(3, 9, (-1, 0), 1)),
    9: lambda c: (c.fill(2, 2, 5, 5), c.line(5, 5, 12, 12), c.arrow_head(12, 12, (0, 1), 2)),
    11: lambda c: (c.line(1, 10, 13, 10), c.line(1, 7, 1, 13), c.line(13, 7, 13, 13),
                   [c.line(x, 8, x, 10) for x in range(3, 13, 2)]),
    12: lambda c: (c.ellipse(7, 7, 5, 5), c.line(7, 1, 7, 13), c.line(1, 7, 13, 7)),
    17: lambda c: (big_a(c, 1, 2, 8, 10), text(c, 10, 7, "a")),
    18: lambda c: (c.ellipse(7, 7, 6, 6), big_a(c, 4, 4, 6, 6)),
    19: lambda c: (c.ellipse(7, 14, 7, 9, 0, 180), big_a(c, 4, 5, 6, 5)),
    20: lambda c: (c.line(1, 12, 12, 2), node(c, 12, 2), node(c, 1, 12)),
    21: lambda c: (c.ellipse(7, 12, 6, 9, 0, 180), c.ellipse(7, 3, 1, 1, filled=True)),
    22: lambda c: (c.ellipse(7, 12, 6, 6, 0, 180), node(c, 1, 12), node(c, 13, 12),
                   c.dot(7, 6)),
    23: lambda c: (c.poly([(1, 12), (7, 2), (13, 12)], closed=False), node(c, 7, 2)),
    24: lambda c: (c.poly([(1, 12), (4, 3), (10, 11), (13, 2)], closed=False),
                   c.ellipse(4, 3, 1, 1, filled=True), c.ellipse(10, 11, 1, 1, filled=True)),
    25: lambda c: (c.line(1, 13, 13, 1), c.fill(2, 10, 4, 12), text(c, 8, 8, "1")),
    26: lambda c: (c.line(1, 13, 13, 1), c.fill(10, 2, 12, 4), text(c, 2, 2, "2")),
    27: lambda c: (c.line(1, 12, 13, 12), c.line(1, 12, 11, 2), c.ellipse(1, 12, 7, 7, 0, 45)),
    28: lambda c: c.rect(2, 3, 12, 11),
    29: lambda c: (c.rect(2, 3, 12, 11), [c.clear(x, y) for x, y in
                   ((2, 3), (12, 3), (2, 11), (12, 11))]),
    30: lambda c: c.ellipse(7, 7, 6, 4),
    31: lambda c: c.poly([(4, 2), (10, 2), (13, 7), (10, 12), (4, 12), (1, 7)]),
    32: lambda c: star(c, 7, 7, 6, 3, filled=False),
    33: lambda c: c.poly([(7, 2), (13, 12), (1, 12)]),
    34: lambda c: (c.ellipse(7, 7, 6, 6), c.ellipse(7, 7, 3, 3)),
    35: lambda c: c.poly([(7, 1), (13, 7), (7, 13), (1, 7)]),
    36: lambda c: (c.ellipse(7, 7, 6, 6), c.ellipse(7, 10, 6, 2, 0, 180),
                   c.ellipse(7, 4, 6, 2, 180, 360), c.line(1, 7, 13, 7)),
    37: lambda c: (c.rect(1, 6, 8, 13), c.ellipse(8, 7, 5, 5, 0, 150),
                   c.arrow_head(13, 8, (0, 1), 2)),
    38: lambda c: mirror(c, True, False),
    39: lambda c: (c.rect(1, 2, 13, 12), [c.line(x, 12, x + 10, 2) for x in range(-8, 12, 3)],
                   c.erase(0, 0, 14, 1), c.erase(0, 13, 14, 14), c.erase(0, 0, 0, 14),
                   c.erase(14, 0, 14, 14), c.rect(1, 2, 13, 12)),
    40: lambda c: (dashed_rect(c, 0, 1, 14, 13), big_a(c, 4, 4, 6, 6)),
    41: lambda c: (page(c, 2, 1, 12, 13), c.line(7, 3, 7, 9), c.arrow_head(7, 11, (0, 1), 3)),
    42: lambda c: (c.rect(1, 5, 13, 13), c.line(1, 2, 13, 2), c.arrow_head(1, 2, (-1, 0), 1),
                   c.arrow_head(13, 2, (1, 0), 1), c.line(4, 8, 10, 8), c.line(4, 10, 8, 10)),
    43: lambda c: (c.line(1, 13, 13, 13), c.line(1, 1, 1, 13), c.line(12, 2, 4, 10),
                   c.arrow_head(3, 11, (-1, 0), 2), c.arrow_head(3, 11, (0, 1), 2)),
    44: lambda c: (c.rect(1, 1, 6, 6), c.rect(8, 1, 13, 6), c.rect(1, 8, 6, 13),
                   c.rect(8, 8, 13, 13)),
    45: lambda c: (c.rect(1, 1, 13, 13), c.line(7, 1, 7, 13), c.line(1, 7, 13, 7),
                   c.line(3, 3, 11, 11), c.line(11, 3, 3, 11)),
    46: lambda c: (c.ellipse(3, 7, 2, 5), c.line(3, 2, 13, 2), c.line(3, 12, 13, 12),
                   c.line(7, 7, 12, 7), c.arrow_head(13, 7, (1, 0), 2)),
    47: lambda c: (c.rect(1, 3, 13, 11), c.erase(7, 0, 7, 14),
                   [c.dot(7, y) for y in range(0, 15, 2)]),
    48: lambda c: (c.rect(1, 3, 7, 11), c.line(9, 7, 13, 7), c.arrow_head(13, 7, (1, 0), 2),
                   c.line(9, 2, 9, 12)),
    49: lambda c: (c.rect(1, 3, 5, 11), c.rect(9, 3, 13, 11), c.fill(7, 1, 7, 13)),
    50: lambda c: (c.rect(1, 4, 13, 12), c.line(2, 2, 12, 2), c.arrow_head(1, 2, (-1, 0), 1),
                   c.arrow_head(13, 2, (1, 0), 1)),
    51: lambda c: (dashed_rect(c, 1, 3, 13, 13), big_a(c, 4, 5, 6, 6),
                   c.line(2, 1, 12, 1)),
    52: lambda c: (c.rect(1, 2, 13, 12), c.line(5, 2, 5, 12), c.line(9, 2, 9, 12),
                   c.line(1, 7, 13, 7)),
    53: lambda c: (page(c, 2, 1, 12, 13), text(c, 5, 5, "i")),
    54: lambda c: (c.rect(1, 6, 7, 12), c.poly([(8, 12), (11, 6), (14, 12)]),
                   c.line(1, 3, 13, 3), c.arrow_head(13, 3, (1, 0), 1)),
    55: lambda c: (c.rect(1, 1, 8, 8), c.rect(4, 4, 11, 11), c.erase(5, 5, 10, 10),
                   text(c, 6, 6, "1"), c.rect(4, 4, 11, 11)),
    61: lambda c: (c.rect(3, 1, 11, 5), c.rect(1, 5, 13, 10), c.rect(3, 9, 11, 13),
                   c.line(5, 11, 9, 11), c.dot(11, 7)),
    62: lambda c: (c.line(1, 13, 13, 13), c.line(1, 1, 13, 1), c.rect(5, 3, 8, 7),
                   c.line(6, 8, 6, 10), c.poly([(1, 11), (5, 11), (8, 12)], closed=False)),
    63: lambda c: (c.line(1, 13, 13, 13), c.line(1, 1, 1, 13), c.rect(2, 8, 6, 12),
                   dashed_rect(c, 7, 2, 12, 7), c.line(9, 8, 7, 10),
                   c.arrow_head(7, 10, (-1, 0), 1)),
    64: lambda c: (c.ellipse(3, 7, 2, 4), c.rect(10, 3, 13, 11),
                   [c.dot(7, y) for y in range(1, 14, 2)]),
    65: lambda c: (c.ellipse(7, 7, 6, 4, 0, 180), c.ellipse(7, 7, 6, 4, 180, 360),
                   c.ellipse(7, 7, 2, 2, filled=True)),
    68: lambda c: (dashed_rect(c, 0, 0, 14, 14), c.rect(2, 2, 7, 7), c.ellipse(9, 9, 3, 3)),
    69: lambda c: (c.rect(1, 1, 6, 6), c.ellipse(10, 10, 3, 3), c.line(8, 1, 13, 6),
                   c.line(1, 8, 6, 13)),
    70: lambda c: (c.rect(1, 1, 8, 8), c.fill(5, 5, 13, 13)),
    71: lambda c: (c.fill(1, 1, 8, 8), c.erase(5, 5, 13, 13), c.rect(5, 5, 13, 13)),
    74: lambda c: (c.ellipse(7, 7, 6, 6), c.ellipse(7, 7, 6, 6, 90, 270, filled=False),
                   [c.line(7, y, 7 - int((36 - (y - 7) ** 2) ** 0.5), y) for y in range(1, 14)]),
    80: lambda c: (reg_mark(c, 3, 3), reg_mark(c, 11, 11), dashed_rect(c, 3, 3, 11, 11)),
    82: lambda c: (c.rect(1, 3, 13, 13), c.rect(4, 6, 10, 10), c.line(1, 1, 13, 1),
                   c.arrow_head(1, 1, (-1, 0), 1), c.arrow_head(13, 1, (1, 0), 1)),
    83: lambda c: (c.line(0, 3, 3, 3), c.line(3, 0, 3, 3), c.line(11, 0, 11, 3),
                   c.line(11, 3, 14, 3), c.line(0, 11, 3, 11), c.line(3, 11, 3, 14),
                   c.line(11, 11, 14, 11), c.line(11, 11, 11, 14), big_a(c, 5, 5, 4, 4)),
    84: lambda c: (page(c, 1, 1, 9, 11, 2), page(c, 5, 3, 13, 13, 2), c.erase(6, 6, 12, 12),
                   text(c, 8, 7, "1")),
    85: lambda c: (text(c, 1, 5, "1"), text(c, 5, 5, ":"), text(c, 9, 5, "1")),
    56: lambda c: curved_arrow(c, 15, True),
    57: lambda c: curved_arrow(c, 15, False),
    58: lambda c: folder(c),
    59: lambda c: disk(c),
    60: lambda c: (page(c, 2, 1, 12, 13), c.line(11, 8, 11, 12), c.line(9, 10, 13, 10)),
    66: lambda c: (c.line(2, 12, 2, 7), c.ellipse(7, 7, 5, 5, 90, 180), c.line(7, 2, 12, 2),
                   c.line(5, 10, 10, 5)),
    72: lambda c: grid(c, 15),
    73: lambda c: (grid(c, 15), c.fill(6, 6, 8, 8), c.line(12, 12, 8, 8)),
    75: lambda c: (c.ellipse(7, 7, 5, 5, 30, 330), c.arrow_head(11, 10, (0, 1), 2)),
    76: lambda c: (magnifier(c, 15), c.arrow_head(12, 2, (-1, 0), 2), c.line(12, 2, 14, 2)),
    77: lambda c: (magnifier(c, 15), c.rect(10, 1, 14, 5)),
    78: lambda c: (magnifier(c, 15), page(c, 9, 0, 14, 6, 2)),
    81: lambda c: (c.rect(2, 5, 10, 13), c.fill(4, 2, 5, 5), c.fill(7, 2, 8, 5),
                   c.line(10, 9, 13, 9)),
    87: lambda c: double_arrow(c, 15, True),
    88: lambda c: single_arrow(c, 15, True),
    89: lambda c: double_arrow(c, 15, False),
    90: lambda c: single_arrow(c, 15, False),
}


def mirror(c, horizontal, vertical):
    if horizontal:
        c.fill_poly([(1, 4), (5, 7), (1, 10)])
        c.poly([(12, 4), (8, 7), (12, 10)])
        c.line(6, 1, 6, 13)
    if vertical:
        c.fill_poly([(4, 1), (7, 5), (10, 1)])
        c.poly([(4, 12), (7, 8), (10, 12)])
        c.line(1, 6 if not horizontal else 7, 13, 6 if not horizontal else 7)


# Tool icons on a 14 x 14 grid.
TOOLS = {
    1: lambda c: c.fill_poly([(3, 1), (3, 11), (5, 9), (7, 13), (9, 12), (7, 8), (10, 8)]),
    2: lambda c: (magnifier(c, 14), c.line(3, 4, 7, 4), c.line(5, 2, 5, 6)),
    6: lambda c: (c.rect(1, 8, 13, 12), [c.line(x, 8, x, 10) for x in range(3, 13, 2)],
                  c.line(2, 5, 12, 5), c.arrow_head(2, 5, (-1, 0), 2),
                  c.arrow_head(12, 5, (1, 0), 2)),
    36: lambda c: [c.dot(x, y) for y in range(0, 14, 4) for x in range(0, 14, 4)],
    37: lambda c: (c.poly([(2, 6), (7, 1), (12, 6), (7, 11)]), c.fill_poly([(3, 7), (11, 7),
                   (7, 11)]), c.ellipse(12, 11, 1, 2, filled=True)),
    38: lambda c: (c.rect(1, 3, 10, 12), c.line(13, 1, 7, 7), c.line(12, 1, 7, 6)),
    39: lambda c: (big_a(c, 1, 2, 8, 10), c.line(11, 2, 11, 12), c.line(10, 2, 12, 2),
                   c.line(10, 12, 12, 12)),
    40: lambda c: star(c, 7, 7, 6, 3),
    41: BAR[4],
    42: lambda c: (c.poly([(4, 2), (13, 2), (10, 12), (1, 12)]), c.line(6, 7, 8, 7)),
    43: lambda c: (c.ellipse(7, 7, 5, 5, 60, 360), c.arrow_head(9, 3, (1, 0), 2),
                   c.dot(7, 7)),
    44: lambda c: (c.ellipse(7, 7, 6, 6), c.ellipse(7, 7, 3, 6), c.line(1, 7, 13, 7)),
    45: lambda c: mirror(c, True, False),
    46: lambda c: (c.line(1, 1, 1, 13), c.fill(2, 3, 10, 5), c.fill(2, 8, 7, 10)),
    50: BAR[3],
    51: lambda c: (c.rect(4, 4, 10, 10), c.ellipse(7, 7, 6, 6, 100, 350),
                   c.arrow_head(6, 1, (-1, 0), 2)),
    52: lambda c: text(c, 1, 5, "123"),
    86: lambda c: mirror(c, True, False),
    87: lambda c: mirror(c, False, True),
    88: lambda c: mirror(c, True, True),
    94: BAR[81],
    96: lambda c: (c.poly([(1, 6), (1, 13), (13, 13), (13, 6)], closed=False),
                   c.line(7, 1, 7, 8), c.arrow_head(7, 10, (0, 1), 3)),
    97: lambda c: (c.poly([(1, 6), (1, 13), (13, 13), (13, 6)], closed=False),
                   c.line(7, 4, 7, 11), c.arrow_head(7, 1, (0, -1), 3)),
    # The point-edit tools.
    3: lambda c: (c.poly([(8, 1), (1, 1), (1, 13), (8, 13)], closed=False), c.line(4, 7, 11, 7),
                  c.arrow_head(12, 7, (1, 0), 3)),
    4: lambda c: (c.poly([(1, 12), (4, 6), (8, 9)], closed=False), node(c, 1, 12),
                  node(c, 4, 6), node(c, 8, 9), c.line(9, 8, 13, 2), c.line(10, 8, 13, 3)),
    5: lambda c: (c.rect(1, 1, 8, 8), c.ellipse(9, 9, 4, 4)),
    7: lambda c: (dashed_rect(c, 2, 2, 11, 11), node(c, 2, 2), node(c, 11, 2), node(c, 2, 11),
                  node(c, 11, 11)),
    8: lambda c: (c.ellipse(7, 7, 5, 5, 30, 330), c.arrow_head(11, 9, (0, 1), 2),
                  c.line(5, 7, 9, 7), c.line(7, 5, 7, 9)),
    9: lambda c: (c.fill_poly([(1, 3), (5, 7), (1, 11)]), c.poly([(12, 3), (8, 7), (12, 11)]),
                  [c.dot(6, y) for y in range(0, 14, 2)]),
    10: lambda c: ([c.dot(x, 10) for x in range(0, 14, 2)], node(c, 3, 4), node(c, 7, 6),
                   node(c, 11, 3), c.line(3, 6, 3, 8), c.line(7, 8, 7, 8), c.line(11, 5, 11, 8)),
    11: lambda c: (c.line(1, 12, 1, 6), c.ellipse(7, 6, 6, 5, 90, 180), c.line(7, 1, 13, 1),
                   c.line(1, 6, 1, 1), c.line(1, 1, 6, 1), node(c, 1, 1)),
    12: lambda c: (c.poly([(1, 12), (5, 5)], closed=False), c.line(8, 4, 12, 1), node(c, 5, 5),
                   node(c, 8, 4), c.line(6, 13, 7, 2)),
    58: lambda c: (c.ellipse(7, 7, 6, 6, 30, 330), c.arrow_head(12, 10, (0, 1), 2),
                   text(c, 3, 5, "12")),
    # The text editor's sub-tools.
    63: lambda c: (c.line(1, 2, 9, 2), c.line(1, 7, 9, 7), c.line(1, 12, 9, 12),
                   c.line(12, 3, 12, 11), c.arrow_head(12, 2, (0, -1), 1),
                   c.arrow_head(12, 12, (0, 1), 1)),
    64: lambda c: (big_a(c, 1, 4, 8, 9), text(c, 10, 0, "2")),
    65: lambda c: (big_a(c, 1, 1, 8, 9), text(c, 10, 9, "2")),
    66: lambda c: text_lines(c, "centre"),
    67: lambda c: (c.line(7, 2, 7, 12), c.line(5, 1, 6, 1), c.line(8, 1, 9, 1),
                   c.line(5, 13, 6, 13), c.line(8, 13, 9, 13)),
    68: lambda c: (big_a(c, 3, 3, 8, 8), node(c, 1, 1), node(c, 12, 1), node(c, 1, 12),
                   node(c, 12, 12)),
    69: lambda c: text_lines(c, "left"),
    70: lambda c: text_lines(c, "centre"),
    71: lambda c: text_lines(c, "right"),
    98: lambda c: text_lines(c, "block"),
    # The palette choices: align, the distortion variants, views and mirroring.
    72: lambda c: align(c, "left"),
    73: lambda c: align(c, "hcentre"),
    74: lambda c: align(c, "right"),
    75: lambda c: align(c, "top"),
    76: lambda c: align(c, "vcentre"),
    77: lambda c: align(c, "bottom"),
    78: lambda c: (align(c, "hcentre"), align(c, "vcentre")),
    79: lambda c: (c.ellipse(7, 12, 6, 6, 20, 160), big_a(c, 4, 5, 6, 6)),
    80: lambda c: (c.poly([(1, 3), (12, 1), (13, 12), (3, 13)]), c.fill(11, 0, 13, 2)),
    81: lambda c: c.poly([(4, 2), (10, 2), (13, 12), (1, 12)]),
    82: lambda c: (magnifier(c, 14), c.arrow_head(11, 3, (-1, 0), 2)),
    83: lambda c: (magnifier(c, 14), star(c, 5, 5, 2, 1)),
    84: lambda c: (magnifier(c, 14), c.rect(3, 3, 7, 7)),
    85: lambda c: big_a(c, 3, 2, 8, 10),
    93: lambda c: (c.rect(1, 1, 12, 12), c.rect(4, 4, 9, 9)),
    95: lambda c: (c.rect(1, 1, 12, 12), text(c, 5, 5, "0")),
}


def align(c, how):
    c.rect(1, 1, 12, 12) if how in ("x",) else None
    if how == "left":
        c.line(1, 1, 1, 12), c.fill(2, 3, 9, 5), c.fill(2, 8, 6, 10)
    elif how == "right":
        c.line(12, 1, 12, 12), c.fill(4, 3, 11, 5), c.fill(7, 8, 11, 10)
    elif how == "top":
        c.line(1, 1, 12, 1), c.fill(3, 2, 5, 9), c.fill(8, 2, 10, 6)
    elif how == "bottom":
        c.line(1, 12, 12, 12), c.fill(3, 4, 5, 11), c.fill(8, 7, 10, 11)
    elif how == "hcentre":
        c.line(6, 1, 6, 12), c.fill(3, 3, 9, 4), c.fill(4, 8, 8, 9)
    else:
        c.line(1, 6, 12, 6), c.fill(3, 3, 4, 9), c.fill(8, 4, 9, 8)


def sheet(icons, grid_size, cell, scale):
    rows = max(icons) // 10 + 1
    width, height = 10 * cell, rows * cell
    img = [[1] * width for _ in range(height)]  # 1: white
    for n, draw in icons.items():
        c = Cell(grid_size)
        draw(c)
        ox, oy = (n % 10) * cell, (n // 10) * cell
        pad = (cell - grid_size * scale) // 2
        for y in range(grid_size):
            for x in range(grid_size):
                if c.px[y][x]:
                    for dy in range(scale):
                        for dx in range(scale):
                            img[oy + pad + y * scale + dy][ox + pad + x * scale + dx] = 0
    return width, height, img


def write_png(path, width, height, img):
    raw = b"".join(b"\x00" + bytes(255 if v else 0 for v in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0,
                                                              0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "bar_icons.png"), *sheet(BAR, 15, 15, 1))
write_png(os.path.join(here, "tool_icons.png"), *sheet(TOOLS, 14, 28, 2))


# Point markers of point-edit mode, ten cells to a row: icons 0-4 the point codes 1-5, 10-14 the
# same points selected, 20-24 what selecting changes (drawn over a marker in XOR it turns the one
# into the other). Sheet 300 in cells of 7 x 7, sheet 301 the same in cells of 11 x 11.
def marker(code, selected, n):
    def draw(c):
        e = n - 1
        m = e // 2
        if code == 1:  # loop start: a square with a cross inside
            c.rect(0, 0, e, e)
            if selected:
                c.fill(0, 0, e, e)
            else:
                c.line(m, 2, m, e - 2), c.line(2, m, e - 2, m)
        elif code == 2:  # line point: a square
            c.rect(1, 1, e - 1, e - 1)
            if selected:
                c.fill(1, 1, e - 1, e - 1)
        elif code == 3:  # curve break: a diamond
            pts = [(m, 0), (e, m), (m, e), (0, m)]
            c.poly(pts)
            if selected:
                c.fill_poly(pts)
        else:  # curve points: a circle, the one that opens a closed run with a dot
            c.ellipse(m, m, m - (0 if code == 4 else 1), m - (0 if code == 4 else 1),
                      filled=selected)
            if code == 4 and not selected:
                c.dot(m, m)
    return draw


def toggle(code, n):
    def draw(c):
        a, b = Cell(n), Cell(n)
        marker(code, False, n)(a)
        marker(code, True, n)(b)
        for y in range(n):
            for x in range(n):
                if a.px[y][x] != b.px[y][x]:
                    c.dot(x, y)
    return draw


def markers(n):
    icons = {}
    for code in range(1, 6):
        icons[code - 1] = marker(code, False, n)
        icons[code + 9] = marker(code, True, n)
        icons[code + 19] = toggle(code, n)
    return icons


# Sheet 330, cells of 11 x 11: the glyphs of the mode's tools: 0 the end of a corner, 1 the
# reference centre, 2 an axis end, 3 the corner point, 4 a mark.
GLYPHS = {
    0: lambda c: c.poly([(5, 0), (10, 10), (0, 10)]),
    1: lambda c: (c.ellipse(5, 5, 4, 4), c.line(5, 0, 5, 10), c.line(0, 5, 10, 5)),
    2: lambda c: (c.line(0, 0, 10, 10), c.line(0, 10, 10, 0)),
    3: lambda c: (c.rect(0, 0, 10, 10), c.line(0, 0, 10, 10)),
    4: lambda c: (c.line(5, 0, 5, 10), c.line(0, 5, 10, 5), c.rect(3, 3, 7, 7)),
}

write_png(os.path.join(here, "picture_300.png"), *sheet(markers(7), 7, 7, 1))
write_png(os.path.join(here, "picture_301.png"), *sheet(markers(11), 11, 11, 1))
write_png(os.path.join(here, "picture_330.png"), *sheet(GLYPHS, 11, 11, 1))


# Cursors: 32 x 32, black strokes with a white edge on a transparent ground; an arrow or a pen
# with a small sign of the tool (its tool icon at full size in the lower right), two-headed
# arrows over the handles. Each is "cursor_<id>.png", listed in icons.txt with its hot spot.
def arrow(c):
    c.fill_poly([(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)])


def pen(c):
    c.line(0, 0, 3, 1), c.line(0, 0, 1, 3)
    for i in range(9):
        c.line(2 + i, 4 + i, 4 + i, 2 + i)


def sign(c, icon):
    s = Cell(14)
    TOOLS[icon](s)
    for y in range(14):
        for x in range(14):
            if s.px[y][x]:
                c.dot(16 + x, 16 + y)


def headed(c, direction):
    m = 15
    if direction == "h":
        c.fill(4, m - 1, 26, m + 1), c.arrow_head(2, m, (-1, 0), 5), c.arrow_head(28, m, (1, 0), 5)
    elif direction == "v":
        c.fill(m - 1, 4, m + 1, 26), c.arrow_head(m, 2, (0, -1), 5), c.arrow_head(m, 28, (0, 1), 5)
    elif direction == "d1":
        for i in range(-1, 2):
            c.line(6 + i, 6, 24 + i, 24)
        c.fill_poly([(2, 2), (11, 2), (2, 11)]), c.fill_poly([(28, 28), (19, 28), (28, 19)])
    else:
        for i in range(-1, 2):
            c.line(24 + i, 6, 6 + i, 24)
        c.fill_poly([(28, 2), (19, 2), (28, 11)]), c.fill_poly([(2, 28), (11, 28), (2, 19)])


def hand(c):
    c.rect(8, 12, 22, 26)
    for x in (8, 12, 16, 20):
        c.rect(x, 6, x + 3, 12)
    c.line(4, 14, 8, 18)


def big_magnifier(c):
    c.ellipse(11, 11, 9, 9)
    c.ellipse(11, 11, 8, 8)
    for i in range(3):
        c.line(17 + i, 18, 27 + i, 28)


CURSORS = {  # id: (drawing, hot spot)
    128: (big_magnifier, (11, 11)),
    129: (hand, (15, 15)),
    130: (pen, (0, 0)),
    151: (lambda c: headed(c, "d1"), (15, 15)),
    152: (lambda c: headed(c, "d2"), (15, 15)),
    153: (lambda c: headed(c, "h"), (15, 15)),
    154: (lambda c: headed(c, "v"), (15, 15)),
}
# The others: an arrow with the sign of the tool it stands for (the point-edit and text tools
# have no icon here: their arrow carries a dot pattern of their own).
ARROW_SIGNS = {131: 43, 133: 42, 134: 79, 135: 80, 136: 81, 143: 6}
for cid in list(range(131, 151)) + [253, 254]:
    if cid in CURSORS:
        continue
    icon = ARROW_SIGNS.get(cid)

    def draw(c, icon=icon, cid=cid):
        arrow(c)
        if icon is not None:
            sign(c, icon)
        else:
            for k in range(8):
                if (cid >> k) & 1:
                    c.fill(18 + (k % 4) * 3, 20 + (k // 4) * 4, 19 + (k % 4) * 3, 22 + (k // 4) * 4)
    CURSORS[cid] = (draw, (0, 0))


def write_cursor(path, draw):
    c = Cell(32)
    draw(c)
    # A white edge around the strokes keeps the cursor visible on black.
    edge = [[0] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if not c.px[y][x] and any(0 <= x + dx < 32 and 0 <= y + dy < 32 and c.px[y + dy][x + dx]
                                      for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                edge[y][x] = 1
    raw = b""
    for y in range(32):
        raw += b"\x00"
        for x in range(32):
            raw += bytes((0, 255)) if c.px[y][x] else bytes((255, 255)) if edge[y][x] else bytes((255, 0))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 4, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


for cid, (draw, _) in sorted(CURSORS.items()):
    write_cursor(os.path.join(here, "cursor_%d.png" % cid), draw)


# Pictures of the dialogs' choices and of the plot window's own buttons: black strokes on white,
# each "picture_<id>.png", listed in icons.txt.
class Picture(Cell):
    def __init__(self, width, height):
        super().__init__(max(width, height))
        self.width, self.height = width, height

    def dot(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[int(y)][int(x)] = 1

    def thick(self, pts, closed=True):
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            self.poly([(x + dx, y + dy) for x, y in pts], closed)


def blob(c, cx, cy, r):
    return [(round(cx + r * math.cos(math.radians(a))), round(cy - r * math.sin(math.radians(a))))
            for a in range(0, 360, 15)]


def return_corner(corner):
    # The media with the tool's place at the end of the job: x along, y across (up).
    def draw(c):
        c.rect(2, 2, 45, 21)
        for x in range(6, 42, 6):
            c.line(x, 2, x, 3)
        right, top = corner in (2, 3), corner in (1, 3)
        x, y = (41 if right else 6), (6 if top else 17)
        c.ellipse(x, y, 3, 3, filled=True)
    return draw


def overlap(kind):
    def draw(c):
        a, b = blob(c, 32, 36, 22), blob(c, 56, 36, 22)
        if kind == 0:  # the silhouette: one outline around both
            c.thick(a), c.thick(b)
            for y in range(c.height):
                for x in range(c.width):
                    if (x - 32) ** 2 + (y - 36) ** 2 < 20 ** 2 and (x - 56) ** 2 + (y - 36) ** 2 < 20 ** 2:
                        c.clear(x, y)
        elif kind == 1:  # the lower object cut back by a gap under the upper one
            c.thick(b)
            for p in a:
                if (p[0] - 56) ** 2 + (p[1] - 36) ** 2 > 26 ** 2:
                    c.ellipse(p[0], p[1], 0, 0)
            c.ellipse(56, 36, 26, 26, 100, 260)
        elif kind == 2:  # inside: what both cover
            c.poly(a), c.poly(b)
            for y in range(c.height):
                for x in range(c.width):
                    if (x - 32) ** 2 + (y - 36) ** 2 <= 22 ** 2 and (x - 56) ** 2 + (y - 36) ** 2 <= 22 ** 2:
                        c.dot(x, y)
        else:  # a band along the edge, over- or underfilled
            c.poly(a), c.poly(b)
            c.ellipse(56, 36, 24, 24, 110, 250)
            c.ellipse(56, 36, 20, 20, 110, 250)
    return draw


def shadow(kind):
    def draw(c):
        letter = [(16, 60), (34, 10), (46, 10), (64, 60), (54, 60), (40, 22), (26, 60)]
        if kind == 0:  # block shadow behind the letter
            c.fill_poly([(x + 8, y + 6) for x, y in letter])
            cut = Picture(c.width, c.height)
            cut.fill_poly(letter)
            for y in range(c.height):
                for x in range(c.width):
                    if cut.px[y][x]:
                        c.clear(x, y)
            c.thick(letter)
        elif kind == 1:  # outline shadow: the contour around the letter
            c.fill_poly([(24, 60), (40, 16), (48, 16), (64, 60), (56, 60), (44, 26), (32, 60)])
            c.poly([(16, 66), (36, 10), (52, 10), (72, 66), (52, 66), (44, 42), (36, 66)])
        else:  # the offset of the shadow
            c.rect(12, 12, 44, 44)
            c.rect(30, 28, 62, 60)
            c.line(12, 66, 30, 66), c.arrow_head(30, 66, (1, 0), 3), text(c, 16, 68, "x")
            c.line(70, 12, 70, 28), c.arrow_head(70, 28, (0, 1), 3)
    return draw


def anchor(which):
    # Three lines of text; the mark shows the line the reference point sits on.
    def draw(c):
        for i, y in enumerate((8, 18, 28)):
            big_a(c, 20, y - 6, 5, 6), big_a(c, 30, y - 6, 5, 6), big_a(c, 40, y - 6, 5, 6)
        y = {0: 31, 1: 28, 2: 8}[which]
        c.line(8, y, 70, y)
        c.arrow_head(14, y, (1, 0), 3)
    return draw


def slice_pattern(kind):
    def draw(c):
        c.rect(0, 0, 99, 63)
        if kind == 0:  # strips
            for x in range(8, 99, 12):
                c.fill(x, 1, x + 4, 62)
        elif kind == 1:  # rings
            for r in (8, 18, 28):
                c.ellipse(50, 32, r + 14, r)
                c.ellipse(50, 32, r + 16, r + 2)
        elif kind == 2:  # a band across
            c.fill(1, 24, 98, 40)
        elif kind == 3:  # a band along
            c.fill(40, 1, 58, 62)
        else:  # a wedge
            c.fill_poly([(50, 32), (98, 8), (98, 56)])
    return draw


def shape_fit(columns, rows):
    # A text poured into a shape: its columns, its rows, or both stretched to the shape.
    def draw(c):
        c.ellipse(31, 13, 30, 12)
        if columns:
            for x in range(7, 58, 6):
                h = round(12 * math.sqrt(max(0.0, 1 - ((x - 31) / 30) ** 2)))
                c.line(x, 13 - h + 2, x, 13 + h - 2)
        if rows:
            for y in range(5, 24, 4):
                w = round(30 * math.sqrt(max(0.0, 1 - ((y - 13) / 12) ** 2)))
                c.line(31 - w + 3, y, 31 + w - 3, y)
    return draw


PICTURES = {  # id: (width, height, drawing)
    210: (64, 28, shape_fit(True, False)),
    211: (64, 28, shape_fit(False, True)),
    212: (64, 28, shape_fit(True, True)),
    1141: (48, 24, return_corner(0)),
    1142: (48, 24, return_corner(1)),
    1143: (48, 24, return_corner(2)),
    1144: (48, 24, return_corner(3)),
    200: (88, 72, overlap(0)),
    201: (88, 72, overlap(1)),
    202: (88, 72, overlap(2)),
    203: (88, 72, overlap(3)),
    207: (88, 72, shadow(0)),
    208: (88, 72, shadow(1)),
    209: (88, 72, shadow(2)),
    220: (88, 34, anchor(0)),
    221: (88, 34, anchor(1)),
    222: (88, 34, anchor(2)),
    501: (100, 64, slice_pattern(0)),
    502: (100, 64, slice_pattern(1)),
    503: (100, 64, slice_pattern(2)),
    504: (100, 64, slice_pattern(3)),
    505: (100, 64, slice_pattern(4)),
    # The plot window's buttons of the order check, the marker and the tool compensation.
    697: (15, 15, lambda c: (c.ellipse(7, 7, 5, 5, 40, 340), c.arrow_head(11, 4, (0, -1), 2),
                             text(c, 4, 5, "1"))),
    698: (15, 15, lambda c: (reg_mark(c, 9, 9, 4), c.line(1, 1, 6, 6),
                             c.arrow_head(6, 6, (1, 0), 1))),
    699: (15, 15, lambda c: (c.line(1, 12, 13, 12), c.ellipse(7, 7, 4, 4),
                             [c.dot(x, 3) for x in range(0, 15, 2)], c.dot(7, 7))),
}


def point_type(code):
    # The point codes of the point dialog: a path through a point, its kind shown by the path.
    def draw(c):
        if code == 2:  # line point: a corner
            c.thick([(2, 20), (11, 5), (21, 20)], False)
        elif code == 3:  # curve break: a curve that goes on straight
            c.ellipse(11, 16, 9, 11, 90, 180)
            c.thick([(11, 5), (22, 5)], False)
        else:  # curve points: a smooth run, the first of a closed run ringed
            c.ellipse(6, 12, 5, 7, 0, 180)
            c.ellipse(16, 12, 5, 7, 180, 360)
            if code == 4:
                c.ellipse(11, 12, 4, 4)
        c.fill(10, 11 if code >= 4 else 4, 12, 13 if code >= 4 else 6)
    return draw


def cad_shape(kind):
    # The CAD shapes; a corner mark for those placed by a corner, a centre for the others.
    def draw(c):
        centred = kind in (2, 5, 7)
        cx, cy, r = 16, 16, 12
        if kind == 0:
            c.thick([(4, 4), (27, 4), (27, 27), (4, 27)])
        elif kind in (1, 2):
            c.ellipse(cx, cy, r, r), c.ellipse(cx, cy, r - 1, r - 1)
        elif kind == 3:
            c.ellipse(10, 16, 6, 6, 90, 270), c.ellipse(22, 16, 6, 6, 270, 450)
            c.thick([(10, 10), (22, 10)], False), c.thick([(10, 22), (22, 22)], False)
        elif kind in (4, 5):
            c.thick([(round(cx + r * math.cos(math.radians(a))), round(cy - r * math.sin(math.radians(a))))
                     for a in range(30, 390, 60)])
        else:
            pts = []
            for i in range(10):
                a = math.radians(90 + 36 * i)
                rr = r if i % 2 == 0 else r / 2
                pts.append((round(cx + rr * math.cos(a)), round(cy - rr * math.sin(a))))
            c.thick(pts)
        if centred:
            c.fill(cx - 1, cy - 1, cx + 1, cy + 1)
        else:
            c.fill(0, 29, 6, 30), c.fill(0, 24, 1, 30)
    return draw


for code in (2, 3, 4, 5):
    PICTURES[414 + code] = (24, 24, point_type(code))
for kind, pid in enumerate((425, 426, 427, 447, 428, 429, 430, 456)):
    PICTURES[pid] = (32, 32, cad_shape(kind))


def program_icon(c):
    # A sign on its post with a letter being cut out of it.
    c.thick([(4, 6), (43, 6), (43, 31), (4, 31)])
    c.fill(22, 33, 25, 46)
    c.fill(14, 45, 33, 46)
    big_a(c, 10, 10, 14, 17), big_a(c, 11, 10, 14, 17)
    c.fill_poly([(30, 14), (40, 14), (40, 27), (30, 27)])
    c.line(27, 29, 46, 2), c.line(28, 29, 47, 2)
    c.fill_poly([(25, 31), (29, 27), (27, 33)])


PICTURES[9013] = (48, 48, program_icon)

for pid, (width, height, draw) in sorted(PICTURES.items()):
    p = Picture(width, height)
    draw(p)
    write_png(os.path.join(here, "picture_%d.png" % pid), width, height,
              [[0 if p.px[y][x] else 1 for x in range(width)] for y in range(height)])
