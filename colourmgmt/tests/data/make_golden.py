#!/usr/bin/env python3
# Lays out the settings streams of the tests' objects field by field, as the stream layouts give
# them, independent of the code that writes them. Run in this folder to make the *.bin files.
import struct


def i32(v):
    return struct.pack('<i', v)


def f64(v):
    return struct.pack('<d', v)


def text(s):
    b = s.encode('latin-1')
    return struct.pack('<I', len(b)) + b


def header(version, size, flags):
    return i32(version) + i32(size) + i32(flags)


streams = {
    'color.bin': header(2, 72, 0x2)
    + b''.join(i32(v) for v in (1, 2, 3, 4))
    + b''.join(i32(v) for v in (5, 6, 7, 8))
    + b''.join(f64(v) for v in (1.5, 2.5, 3.5, 4.5))
    + i32(9) + i32(10) + text('c'),
    'raster.bin': header(3, 64, 262)
    + b''.join(f64(v) for v in (1, 2, 3, 4))  # angles first
    + b''.join(f64(v) for v in (5, 6, 7, 8))
    + text('M') + text('N') + text('C') + i32(11),
    'quality.bin': header(4, 0, 0x14)
    + text('q')
    + b''.join(text(s) for s in ('o', 'a', 'r1', 'r2', 'g1', 'g2', 'k1', 'k2'))
    + b''.join(text(s) for s in ('s1', 's2', 's3'))
    + b''.join(text(s) for s in ('l1', 'l2', 'l3', 'l4', 'l5', 'l6'))
    + b''.join(i32(v) for v in (1, 2, 3, 4, 5, 6))
    + i32(7),
    'calibration.bin': header(3, 176, 0x4)
    + b''.join(i32(ink * 11 + j) for ink in range(4) for j in range(11))
    + text('') + text('k'),
    'work.bin': header(3, 0, 0xC) + text('w') + i32(651),
    'preview.bin': header(1, 24, 0) + f64(2.0) + f64(1.0) + i32(24) + i32(0),
    'printer.bin': header(7, 64, 0)
    + b''.join(i32(v) for v in (2, 3, 4, 5, 6, 7))
    + f64(8.0)
    + b''.join(i32(v) for v in (9, 10, 11, 12))
    + text('t1') + text('p') + i32(13) + f64(14.0) + text('t2') + i32(15) + i32(16) + i32(17),
    'job.bin': header(7, 56, 0x1040004)
    + b''.join(f64(v) for v in (0.0, 0.0, 2.0, 3.0, 4.0, 5.0))
    + i32(6) + i32(7) + text('j1') + text('j')
    + f64(8.0) + f64(9.0) + i32(10) + i32(11)
    + text('j2') + f64(12.0) + f64(13.0) + f64(14.0)
    + b''.join(f64(v) for v in (15.0, 16.0, 17.0, 18.0))
    + text('j4') + i32(19),
}

for name, data in streams.items():
    with open(name, 'wb') as f:
        f.write(data)
