#!/usr/bin/python3
# Writes the small fonts of the TrueType driver's tests into this directory (Debian's
# python3-fonttools). Every glyph is laid out point by point, so that the tests can state its
# outline and metrics by hand:
#   Probe Regular  em 2048, ascent 1800; "H" with top 1400, so 9600 font units are 1400 design
#                  units; one kerning pair A-V of -200
#   Probe Tall     em 2048, ascent 1800; "H" with top 2000, above the ascent
#   Probe Plain    em 2048, ascent 0, no "H"
#   Probe Compact  CFF outlines, which the driver does not list
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.tables import ttProgram

HERE = os.path.dirname(os.path.abspath(__file__))
EM = 2048


def glyph(contours):
    """A simple glyph from contours of (x, y, on-curve) points, in the order given."""
    g = Glyph()
    if not contours:
        g.numberOfContours = 0
        return g
    coords, flags, ends = [], [], []
    for contour in contours:
        for x, y, on in contour:
            coords.append((x, y))
            flags.append(1 if on else 0)
        ends.append(len(coords) - 1)
    g.coordinates = GlyphCoordinates(coords)
    g.flags = bytearray(flags)
    g.endPtsOfContours = ends
    g.numberOfContours = len(ends)
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def rect(x0, y0, x1, y1):
    # Clockwise, as outer TrueType contours run.
    return [(x0, y0, 1), (x0, y1, 1), (x1, y1, 1), (x1, y0, 1)]


# "O": four quadratic segments; the contour begins with an off-curve point and ends on the
# on-curve point (100, 500), where the outline starts; the last segment ends at that start.
O = [(100, 0, 0), (600, 0, 1), (1100, 0, 0), (1100, 500, 1),
     (1100, 1000, 0), (600, 1000, 1), (100, 1000, 0), (100, 500, 1)]
# "o": off-curve points only; the on-curve points are the midpoints between them.
o = [(100, 0, 0), (1100, 0, 0), (1100, 1000, 0), (100, 1000, 0)]
A = [(50, 0, 1), (650, 1400, 1), (1250, 0, 1)]
V = [(50, 1400, 1), (1250, 1400, 1), (650, 0, 1)]


def save(fb, path):
    # A fixed date, so that the files come out the same on every run.
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 3786825600  # 2024-01-01
    fb.save(path)


def truetype(name, ascent, glyphs, kerning=None):
    order = [".notdef", "space"] + sorted(glyphs)
    cmap = {0x20: "space"}
    for g in glyphs:
        cmap[ord(g) if len(g) == 1 else int(g[3:], 16)] = g
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    shapes = {".notdef": glyph([]), "space": glyph([])}
    metrics = {".notdef": (600, 0), "space": (600, 0)}
    for g, (advance, contours) in glyphs.items():
        shapes[g] = glyph(contours)
        metrics[g] = (advance, min(x for c in contours for x, _, _ in c))
    fb.setupGlyf(shapes)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-400 if ascent else 0)
    fb.setupNameTable({"familyName": name.rsplit(" ", 1)[0], "styleName": name.rsplit(" ", 1)[1],
                       "fullName": name, "psName": name.replace(" ", "-")})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-400 if ascent else 0, usWinAscent=ascent,
                usWinDescent=400 if ascent else 0)
    fb.setupPost()
    if kerning:
        kern = newTable("kern")
        table = KernTable_format_0()
        table.version, table.coverage, table.format = 0, 1, 0
        table.kernTable = dict(kerning)
        kern.version, kern.kernTables = 0, [table]
        fb.font["kern"] = kern
    save(fb, os.path.join(HERE, name.replace(" ", "") + ".ttf"))


def compact(name):
    fb = FontBuilder(EM, isTTF=False)
    fb.setupGlyphOrder([".notdef", "H"])
    fb.setupCharacterMap({ord("H"): "H"})
    strings = {}
    for g in (".notdef", "H"):
        pen = T2CharStringPen(1200, None)
        if g == "H":
            pen.moveTo((100, 0))
            pen.lineTo((100, 1400))
            pen.lineTo((1100, 1400))
            pen.lineTo((1100, 0))
            pen.closePath()
        strings[g] = pen.getCharString()
    fb.setupCFF(name.replace(" ", "-"), {"FullName": name}, strings, {})
    fb.setupHorizontalMetrics({".notdef": (1200, 0), "H": (1200, 100)})
    fb.setupHorizontalHeader(ascent=1800, descent=-400)
    fb.setupNameTable({"familyName": "Probe", "styleName": "Compact", "fullName": name,
                       "psName": name.replace(" ", "-")})
    fb.setupOS2(sTypoAscender=1800, sTypoDescender=-400, usWinAscent=1800, usWinDescent=400)
    fb.setupPost()
    save(fb, os.path.join(HERE, name.replace(" ", "") + ".otf"))


truetype("Probe Regular", 1800, {
    "H": (1200, [rect(100, 0, 1100, 1400)]),
    "O": (1200, [O]),
    "o": (1200, [o]),
    "A": (1300, [A]),
    "V": (1300, [V]),
}, kerning={("A", "V"): -200})
truetype("Probe Tall", 1800, {"H": (1200, [rect(100, 0, 1100, 2000)])})
truetype("Probe Plain", 0, {"I": (400, [rect(100, 0, 300, 1000)])})
compact("Probe Compact")
