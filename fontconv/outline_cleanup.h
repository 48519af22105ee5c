// The clean-up of outlines read from foreign fonts and logos whose points are marked as corners,
// joints or spline points, and the writers that put them into font files and logo point streams.
// Loops of fewer than 3 points are dropped, each loop's turn and nesting depth found, loops turned
// so that outer loops run clockwise and holes counter-clockwise, long spline runs broken, and every
// spline point given a tangent by a chord-length cubic spline. The writers add points on the spline
// segments so that the system's own spline rendering follows the curves.
//
// Fonts run conv_dropShortLoops, conv_findTurn, conv_findDepth, conv_markSplineRuns,
// conv_orientLoops, conv_fixOutlines and conv_writeGlyph (conv_cleanFontOutline runs the first
// six); logos conv_dropShortLoops, conv_markSplineRuns, conv_fixOutlines and conv_writeLogoPoints.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "core/file_io.h"

// Point states.
enum : int32_t {
    OUTL_START = 1,   // start of a loop
    OUTL_CORNER = 2,  // corner or line point; also the last point of every loop
    OUTL_JOINT = 3,   // a spline meets a line, or a long spline run is broken
    OUTL_CLOSED = 4,  // spline point of a closed spline loop
    OUTL_SPLINE = 5,  // spline point
};

struct SplinePoint {
    int32_t state = 0;
    int32_t x = 0, y = 0;  // the converter's units
    double chord = 0;      // distance from the previous point; -1 outside spline runs
    double rhsX = 0, rhsY = 0;
    double tangentX = 0, tangentY = 0;
    double sub = 0, diag = 0, super = 0;  // the run's equation at this point
};

struct OutlineLoop {
    int32_t first = 0;  // index of its first point
    int32_t count = 0;
    int32_t turn = 0;   // 1 counter-clockwise, -1 clockwise, 0 not decided
    int32_t depth = 0;  // number of other loops around it
};

// One glyph or logo: its loops and their points, loop after loop.
struct OutlineSet {
    std::vector<OutlineLoop> loops;
    std::vector<SplinePoint> points;
    int32_t pointTotal = 0;  // points written to the font file so far (the glyph writer's)

    void clear() {
        loops.clear();
        points.clear();
    }
};

// Adds a point as the converters store them: state 1 opens a loop (the set's first point always
// does); a point at the place of the one before it is not stored, and when its state is 2, or 3
// over a point of another state than 2, that point takes its state (a loop start stays one).
void conv_outlineAddPoint(OutlineSet* set, int32_t state, int32_t x, int32_t y);

void conv_dropShortLoops(OutlineSet* set);
void conv_findTurn(OutlineSet* set);
void conv_findDepth(OutlineSet* set);
void conv_markSplineRuns(OutlineSet* set);
void conv_orientLoops(OutlineSet* set);
void conv_fixOutlines(OutlineSet* set);
// The font order up to the writer.
void conv_cleanFontOutline(OutlineSet* set);
// The logo order up to the writer.
void conv_cleanLogoOutline(OutlineSet* set);

// One run p0 .. pm (points first .. first + m of the loop): its equations, and their solution
// into the tangents. The run is cyclic when p1 has state 4.
void conv_splineSetup(OutlineSet* set, const OutlineLoop& loop, int32_t first, int32_t m);
void conv_splineSolve(OutlineSet* set, int32_t first, int32_t m, bool cyclic);

// The point at distance s along the segment from p0 to p1 (its chord stored at p1).
void conv_splinePoint(const SplinePoint& p0, const SplinePoint& p1, double s, double* x, double* y);
// The cubic Hermite form of that point.
void conv_hermitePoint(const SplinePoint& p0, const SplinePoint& p1, double s, double* x,
                       double* y);

// Writes the glyph's points behind the font's points (the 1-based place of the next point is
// points->size() + 1), deepest loops first; sets the record's first point and count. A glyph that
// would carry the font's points beyond FNT_MAX_POINTS is written without outline.
void conv_writeGlyph(OutlineSet* set, FntCharRecord* record, std::vector<FntPoint>* points);

// The staged point stream of a logo: 20-byte raw points (code, x, y) from offset 0 of a file.
struct ConvPointStream {
    int fd = -1;
    int64_t count = 0;  // points in the stream
    ContourPoint last{};
    bool failed = false;  // a write failed; nothing more is written
};
// Writes the set's loops in loop order into the stream.
void conv_writeLogoPoints(OutlineSet* set, ConvPointStream* stream);

// Compact points written one after the other behind a compact file's 128-byte header. A point at
// the place of the one before is dropped when it is a spline point (5) or follows a loop start,
// and otherwise takes that point's place; a loop start behind a loop start replaces it, so a loop
// of nothing but its start disappears. The replaced points are never written.
class ConvCompactWriter {
  public:
    explicit ConvCompactWriter(int fd);
    void add(const CompactPoint& p);
    // Writes the point held back; false when a write failed.
    bool finish();
    int64_t count() const { return count_; }

  private:
    void put();
    FioWriter out_;
    CompactPoint last_{};
    bool has_ = false;
    int64_t count_ = 0;
};

// The kerning row shift: 0, or what brings the row's largest value to 127, or its smallest to
// -128 when the first shift would push it below.
int conv_kerningShift(int minimum, int maximum);
// The header of the foreign converters' fonts: "FFZZ", the point end left 0, blank texts.
FntHeader conv_foreignFontHeader();
// A font file: the header given (its version, slot count and table offsets filled in), the
// records, the kerning table and the points.
std::vector<uint8_t> conv_fontFileBytes(FntHeader header, const FntCharTable& records,
                                        const FntKerningTable& kerning,
                                        const std::vector<FntPoint>& points);
