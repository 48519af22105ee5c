#!/usr/bin/env python3
# Works the error diffusion and the ink splits through by their rules, one pixel at a time in plain
# Python, independent of the library: writes the input images and the expected bytes. Run in this
# folder.
import math
import random


def crt_rand(n):
    state = 1
    out = []
    for _ in range(n):
        state = (state * 214013 + 2531011) % 2**32
        out.append((state >> 16) & 0x7FFF)
    return out


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def noise_table(amplitude):
    return [int(math.trunc((r * amplitude) * 3.051850947599719e-05 - amplitude * 0.5))
            for r in crt_rand(29999)]


def weights(e):
    w1 = trunc_div(e, 16)
    w4 = trunc_div(4 * e, 16)
    w8 = trunc_div(8 * e, 16)
    return w1, w4, w8, e - w4 - w1 - w8


class Context:
    def __init__(self, width, amplitude, channels):
        self.width = width
        self.noise = noise_table(amplitude)
        self.index = 0
        self.lines = [[0] * (width + 2) for _ in range(channels)]

    def diffuse(self, rows, first, end, channel):
        """rows: lists of W values; returns per row the list of W dot bits."""
        w = self.width
        line = self.lines[channel]
        result = []
        for k in range(end - first):
            line[0] = 255
            line[w + 1] = 255
            ltr = (end - k) % 3 == 0
            order = range(w) if ltr else range(w - 1, -1, -1)
            step = 1 if ltr else -1
            carry = line[1] if ltr else line[w]
            bits = [0] * w
            for x in order:
                self.index += 1
                if self.index == 29999:
                    self.index = 0
                v = rows[k][x]
                if 1 <= v <= 254:
                    v = v + self.noise[self.index] + carry
                    v = 255 if v >= 255 else (0 if v <= 0 else v)
                if v > 127:
                    e = v - 255
                else:
                    bits[x] = 1
                    e = v
                if e != 0:
                    w1, w4, w8, w3 = weights(e)
                    ahead = x + step + 1
                    behind = x - step + 1
                    carry = line[ahead] + w8
                    line[behind] = wrap16(line[behind] + w1)
                    line[x + 1] = wrap16(line[x + 1] + w4)
                    line[ahead] = w3
                else:
                    carry = 0
            result.append(bits)
        return result


def pack(bits):
    out = bytearray((len(bits) + 7) // 8)
    for x, b in enumerate(bits):
        if b:
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def light_share(a):
    if a < 90:
        return 2 * a
    if a < 160:
        return 180
    if a < 230:
        return 2 * (250 - a)
    return 0


def eight_ink_parts(i):
    a = 255 - i
    lp = a if a < 70 else 70 if a < 90 else 340 - 3 * a if a < 110 else 0
    a1 = a - lp
    if 70 < a <= 140:
        mp = a1
    elif 140 < a <= 165:
        mp = 140
    elif 165 < a <= 185:
        mp = 1295 - 7 * a
    else:
        mp = 0
    mp = min(mp, 140)
    d = a1 - mp
    return 255 - d, 255 - int(math.trunc(mp * 1.3)), 255 - int(math.trunc(lp * 2.2))


def split(mode, k, c, m, y):
    """Values of planes 0 ... N - 1 for one pixel given the values of black, cyan, magenta,
    yellow."""
    if mode == 0x4:
        c, m, y = 255 - c, 255 - m, 255 - y
        if c < m:
            t = min(m, y)
            m -= t
            y -= t
            g = min(int(math.trunc(y * 1.25)), c)
            c -= g
            y -= int(math.trunc(g * 0.8))
        else:
            g = min(int(math.trunc(y * 1.25)), c)
            c -= g
            y -= int(math.trunc(g * 0.8))
            t = min(m, y)
            m -= t
            y -= t
        return [k, 255 - c, 255 - m, 255 - y, 255 - t, 255 - g]
    if mode == 0x10:
        ca, ma = 255 - c, 255 - m
        lc, lm = light_share(ca), light_share(ma)
        return [k, 255 - (ca - lc // 2), 255 - (ma - lm // 2), y, 255 - lc, 255 - lm]
    dc, mc, lc = eight_ink_parts(c)
    dm, mm, lm = eight_ink_parts(m)
    return [k, dc, dm, y, mc, mm, lc, lm]


PAD = 0xEE


def diffusion_goldens():
    w, h = 37, 11
    s = (w + 3) // 4 * 4
    rnd = random.Random(11)
    special = [0, 1, 127, 128, 254, 255]
    image = []
    for r in range(h):
        row = []
        for x in range(w):
            if (x + r) % 9 == 0:
                row.append(special[(x + r) % len(special)])
            elif r < 4:
                row.append(x * 255 // (w - 1))
            else:
                row.append(rnd.randrange(256))
        image.append(row)
    with open('errdiff_image.bin', 'wb') as f:
        for row in image:
            f.write(bytes(row) + bytes([PAD] * (s - w)))
    for amplitude in (0, 25, 65):
        cx = Context(w, amplitude, 4)
        out = b''
        for first, end in ((0, 6), (6, 11)):
            for channel in (0, 1):
                for bits in cx.diffuse(image[first:end], first, end, channel):
                    out += pack(bits)
        with open('errdiff_n%d.bin' % amplitude, 'wb') as f:
            f.write(out)


def split_goldens():
    w, h = 10, 12
    s = (w + 3) // 4 * 4
    rnd = random.Random(5)
    planes = [[[rnd.randrange(256) for _ in range(w)] for _ in range(h)] for _ in range(4)]
    with open('errdiff_cmyk.bin', 'wb') as f:
        for plane in planes:
            for row in plane:
                f.write(bytes(row) + bytes([PAD] * (s - w)))
    for mode, n in ((0x4, 6), (0x10, 6), (0x20, 8)):
        out = [bytearray([PAD] * (s * h)) for _ in range(n)]
        for r in range(h):
            for x in range(w):
                values = split(mode, *(planes[p][r][x] for p in range(4)))
                for p in range(n):
                    out[p][r * s + x] = values[p]
        for p in range(4):
            for r in range(h):
                for x in range(w, s):
                    out[p][r * s + x] = PAD
        with open('errdiff_split_%02x.bin' % mode, 'wb') as f:
            f.write(b''.join(out))


if __name__ == '__main__':
    diffusion_goldens()
    split_goldens()
