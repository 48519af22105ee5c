// Band (hatch) fill: while a job with the fill option runs, every object's complete device path
// is filled with parallel strokes. Scan lines of constant x at the fill distance cross the path's
// edges; the parts inside become strokes, shortened at both ends and drawn in alternating
// directions so that neighbouring strokes join into one run. The fill is replayed into the
// output slots after the object's outline and, when the job outputs its objects more than once,
// kept for the later passes.
#pragma once

#include <cstdint>

struct Document;
struct Path;

// The first scan line lies this share of the fill distance inside the path's extent, and each
// stroke is shortened by this share at both ends (percent).
constexpr double BAND_START_PERCENT = 50.0;
constexpr double BAND_INSET_PERCENT = 50.0;

// Messages of the fill (string resources).
enum : int {
    BAND_STR_NO_MEMORY = 2001,
};

// Results of the band fill.
enum : int32_t {
    BAND_OK = 0,
    BAND_NO_FILL = -1,    // the object has no kept fill
    BAND_NO_MEMORY = -2,  // start: no memory for the state
};

// At job start with the fill option: listens to the job's object paths from now on.
int32_t band_start(Document* doc);
// At job end: stops listening and frees the kept fills. BAND_OK.
int32_t band_end(Document* doc);

// The fill of one path with distance d: a new path holding one loop of strokes (code 1 starts a
// run, code 2 draws), empty when no stroke is long enough; null when d is not positive or memory
// runs out (shown once). An odd number of edges on a scan line is reported once per path.
Path* band_fillPath(Path* path, double d, double startPercent, double insetPercent);
