#!/usr/bin/env python3
"""Writes the stored forms of one text line and one text run, field by field from their layouts,
as the golden files of the record tests."""
import struct


def text(value, size):
    data = value.encode("cp850")
    return data + b"\0" * (size - len(data))


line = struct.pack("<dd7i", 12.5, 1.5, -3000, 250, 11750, -2500, 9000, 7, 0)
assert len(line) == 44
open("text_line.bin", "wb").write(line)

colour = (text("Signalrot", 35) + struct.pack("<6i", 0, 100, 80, 10, 3, 4) +
          text("RAL 3001", 61) + struct.pack("<hB", 0x0102, 0x7F))
assert len(colour) == 123
run = (text("KALTEST", 256) + text("Werkstatt", 32) + struct.pack("<dddi", 2.0, 0.75, 0.125, 1) +
       struct.pack("<dddd", 12.0, 0.5, 0.25, -0.25) + struct.pack("<I", 0x00FF8040) + colour +
       struct.pack("<i", 5))
assert len(run) == 479
open("text_run.bin", "wb").write(run)
