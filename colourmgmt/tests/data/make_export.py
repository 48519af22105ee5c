#!/usr/bin/env python3
# The "Color" and "Calibration" streams that the storage export writes for the tests' version-2
# calibration file (flags 0x3, identity points) and colour-correction file (gamma 2.0 for every
# ink, black generation 80 with its flag, under-colour removal 30 without its flag), laid out
# field by field from the stream layouts. Run in this folder.
import struct


def i32(v):
    return struct.pack('<i', v)


def f64(v):
    return struct.pack('<d', v)


def text(s):
    b = s.encode('latin-1')
    return struct.pack('<I', len(b)) + b


color = (i32(2) + i32(72) + i32(0)
         + b''.join(i32(0) for _ in range(4))          # brightness
         + b''.join(i32(0) for _ in range(4))          # contrast
         + b''.join(f64(1 / 2.0) for _ in range(4))    # gamma: 1 / the file's gamma
         + i32(100)                                    # ucrPercent: flag clear, default stays
         + i32(80)                                     # blackGenPercent
         + text(''))
# Flags: linked (all channels), profile mode cleared (a version-2 file has no colour management).
calibration = (i32(3) + i32(176) + i32(0x2)
               + b''.join(i32(10 * j) for _ in range(4) for j in range(11))
               + text('') + text(''))
open('export_color.bin', 'wb').write(color)
open('export_calibration.bin', 'wb').write(calibration)
