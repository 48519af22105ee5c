#!/usr/bin/env python3
# The 8-bit tone curve of a table with the default settings (identity calibration, no brightness
# or contrast, gamma 1.0), computed from the curve rule alone: x = v * (-1/255) + 1,
# p = x ** (0.555 / gamma), y from the inverted calibration segments of the identity points,
# value = (1 - y) * 255 truncated. Run in this folder.
import math

points = [10 * j for j in range(11)]
y = [(100 - points[10 - j]) / 100 for j in range(11)]
slope = [(y[j + 1] - y[j]) * 10 for j in range(10)] + [0.0]
offset = [y[j] - j * slope[j] / 10 for j in range(10)] + [y[10]]

curve = bytearray()
for v in range(256):
    x = v * (-1.0 / 255) + 1.0
    p = math.pow(x, 0.555 / 1.0)
    j = min(int(math.floor(p * 10)), 9)
    value = (1.0 - ((slope[j] * p + offset[j] + 0.0 - 0.5) * 1.0 + 0.5)) * 255
    curve.append(0 if not value > 0 else 255 if value >= 255 else int(value))
open('curve8_default.bin', 'wb').write(bytes(curve))
