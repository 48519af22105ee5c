// Offset contours: the walk that places the raw offset points of every used distance, the run
// around it (source, result and scratch files), and offsetting whole loop files.
#include "shapes/offset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/loop_info.h"
#include "core/path.h"
#include "core/spline.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530718;
constexpr double kTurnLow = 0.001;
constexpr double kTurnHigh = 6.28218530718;
constexpr double kHalfPi = 1.5707963268;
constexpr double kDegree = 0.017453292519;
constexpr double kStraight = 0.04;  // a turn this close to pi is no corner
constexpr double kVertical = 0.001;
constexpr double kParallel = 0.001;
constexpr double kEmptySlot = 0.001;
constexpr double kSplineStep = 0.05;
constexpr double kFlatTangent = 0.005;
constexpr double kFileLoopTolerance = 1.5;
constexpr int32_t kTableStep = 25;
constexpr size_t kScratchFlush = 4096;
constexpr int64_t kHeader = int64_t(CFILE_STREAM_HEADER_SIZE);
constexpr int64_t kRec = int64_t(CFILE_RAW_POINT_SIZE);
// Run knots are placed from index 2 on; a closed run needs two more places behind its last one.
constexpr int32_t kRunOpener = SPLINE_FIRST_KNOT;
constexpr int32_t kRunLast = SPLINE_WORK_ENTRIES - 3;

ContourOffsetModule gModule{};

std::string tempPath(const char* name) {
    return path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
}

bool isSplineCode(int32_t code) {
    return code == PT_SPLINE_CLOSED || code == PT_SPLINE || code == PT_FILLER;
}

// --- The scratch stream -----------------------------------------------------------------------

void flushScratch(OffsetRun& r) {
    if (r.buffer.empty()) return;
    if (!r.scratch.valid() ||
        ovl_writePoints(r.scratch.get(), r.bufferBase, r.buffer.data(), r.buffer.size()) != OVL_OK)
        r.failed = 1;
    r.bufferBase += int32_t(r.buffer.size());
    r.buffer.clear();
}

int writeStreamHeader(int fd, int32_t count) {
    return ovl_writeHeader(fd, cfile_makeStreamHeader(count, 0, 0, 0, 0));
}

// --- Directions -------------------------------------------------------------------------------

// The values of the segment that leaves a point.
struct Direction {
    bool vertical;
    double m, b;  // y = m x + b
    double alpha, s, c;
    double sign;   // of a vertical segment: +1 upwards
    double xNext;  // where the segment ends
};

Direction directionOf(double x, double y, double xNext, double yNext) {
    Direction d{};
    double dx = xNext - x, dy = yNext - y;
    d.xNext = xNext;
    // Vertical within 0.001 of x: on a segment shorter than a millimetre that is an angle, so
    // that the short chords of a finely sampled curve keep their own direction (taken as
    // vertical, their offset lines were off by up to d times their tilt).
    if (std::fabs(dx) >= kVertical * std::min(1.0, std::fabs(dy)) && dx != 0) {
        d.m = dy / dx;
        d.b = yNext - d.m * xNext;
        d.alpha = std::atan2(dy, dx);
        d.s = std::sin(d.alpha);
        d.c = std::cos(d.alpha);
    } else {
        d.vertical = true;
        d.sign = dy >= 0 ? 1 : -1;
        d.alpha = d.sign * kHalfPi;
        d.s = d.sign;
        d.c = 0;
    }
    return d;
}

// Where the offset lines of the incoming and the outgoing segment meet.
void miterPoint(const ContourPoint& p, const Direction& in, const Direction& out, double d,
                double* ax, double* ay) {
    if (in.vertical) {
        *ax = p.x - d * in.sign;
        *ay = out.vertical ? p.y : out.m * *ax + d / out.c + out.b;
    } else if (out.vertical) {
        *ax = out.xNext - d * out.sign;
        *ay = in.m * *ax + d / in.c + in.b;
    } else if (std::fabs(in.m - out.m) <= kParallel) {
        *ax = p.x - d * in.s;
        *ay = p.y + d * in.c;
    } else {
        *ax = ((out.b - in.b) + (1 / out.c - 1 / in.c) * d) / (in.m - out.m);
        *ay = out.m * *ax + d / out.c + out.b;
    }
}

// --- Spline runs ------------------------------------------------------------------------------

// The run of spline points being walked, in the spline work arrays: the point before the run at
// index 2, its points from 3 on.
struct SplineRun {
    bool open = false;
    bool closed = false;
    bool truncated = false;       // longer than the arrays: goes on from its last point
    int32_t firstMember = 0;      // point index at work index 3
    int32_t lastPoint = 0;        // point index of the last work index filled
    int32_t first = 0;            // the first knot solved
    int32_t end = 0;              // the solver's last knot
    std::vector<int32_t> knotOf;  // work index -> knot after the solver dropped repeats

    bool holds(int32_t i) const { return open && i >= firstMember && i <= lastPoint; }
    int32_t knot(int32_t i) const { return knotOf[size_t(kRunOpener + 1 + (i - firstMember))]; }
};

struct SplineFrame {
    double x, y;    // the position at t
    double bx, by;  // the tangent there
};

// The curve of knot k at t; a knot past the solved segments continues the last one.
SplineFrame splineAt(const SplineRun& run, int32_t k, double t) {
    const SplineWork& w = spline_module().splineWork;
    if (k >= run.end) {
        // No segment solved at all: the knot itself, without a tangent.
        if (run.end <= run.first) return {w.knotX[run.end], w.knotY[run.end], 0, 0};
        k = run.end - 1;
        t += w.chord[k];
    }
    SplineFrame f;
    f.x = ((w.dx[k] * t + w.cx[k]) * t + w.bx[k]) * t + w.knotX[k];
    f.y = ((w.dy[k] * t + w.cy[k]) * t + w.by[k]) * t + w.knotY[k];
    f.bx = (3 * w.dx[k] * t + 2 * w.cx[k]) * t + w.bx[k];
    f.by = (3 * w.dy[k] * t + 2 * w.cy[k]) * t + w.by[k];
    return f;
}

// The parameter length of knot k's segment; 0 past the solved ones.
double chordOf(const SplineRun& run, int32_t k) {
    return k >= run.first && k < run.end ? spline_module().splineWork.chord[k] : 0;
}

// Opens the run whose point before it is point i: its points (codes 4, 5 and fillers) and, when
// the loop goes on, the point that ends it; a closed run (its first knot coded 4) is wrapped
// around its closure.
void openRun(SplineRun& run, const ContourPoint* pts, int32_t count, int32_t i) {
    SplineWork& w = spline_module().splineWork;
    int32_t j = i + 1;
    int32_t last = kRunOpener;
    w.knotX[last] = pts[i].x;
    w.knotY[last] = pts[i].y;
    bool closed = false, decided = false;
    run.truncated = false;
    for (; j < count && isSplineCode(pts[j].code); ++j) {
        if (last == kRunLast) {
            run.truncated = true;
            break;
        }
        if (!decided && pts[j].code != PT_FILLER) {
            closed = pts[j].code == PT_SPLINE_CLOSED;
            decided = true;
        }
        ++last;
        w.knotX[last] = pts[j].x;
        w.knotY[last] = pts[j].y;
    }
    int32_t members = last - kRunOpener;
    if (!run.truncated && j < count && pts[j].code != PT_START && last < kRunLast) {
        ++last;
        w.knotX[last] = pts[j].x;
        w.knotY[last] = pts[j].y;
    }
    run.closed = closed && !run.truncated && members >= 3;
    int32_t first = kRunOpener;
    if (run.closed) {
        // The last knot closes the run: two knots before the opener, two after the last.
        w.knotX[0] = w.knotX[last - 2];
        w.knotY[0] = w.knotY[last - 2];
        w.knotX[1] = w.knotX[last - 1];
        w.knotY[1] = w.knotY[last - 1];
        w.knotX[last + 1] = w.knotX[kRunOpener + 1];
        w.knotY[last + 1] = w.knotY[kRunOpener + 1];
        w.knotX[last + 2] = w.knotX[kRunOpener + 2];
        w.knotY[last + 2] = w.knotY[kRunOpener + 2];
        first = 0;
    }
    int32_t solveLast = run.closed ? last + 2 : last;
    // Knots that repeat their predecessor are dropped by the solver; remember where each went.
    run.knotOf.assign(size_t(solveLast + 1), 0);
    for (int32_t k = first + 1, at = first; k <= solveLast; ++k) {
        double dx = w.knotX[k] - w.knotX[k - 1], dy = w.knotY[k] - w.knotY[k - 1];
        if (std::sqrt(dy * dy + dx * dx) != 0) ++at;
        run.knotOf[size_t(k)] = at;
    }
    run.knotOf[size_t(first)] = first;
    run.first = first;
    run.end = spline_solve(first, solveLast, 0);
    run.open = true;
    run.firstMember = i + 1;
    run.lastPoint = i + (last - kRunOpener);
}

// --- The walk ---------------------------------------------------------------------------------

struct WalkSettings {
    double d;
    double ext;  // where a cut corner is cut, from its corner point
    bool cut;
    double limit, upper;  // radians
    double closingTolerance;
};

enum class Mode { Start, End, Join, Spline, Nothing };

void emitAt(double x, double y, int32_t code) {
    contour_emitPoint(-1, code, x, y);
}

// The corner at p between the segments in and out.
void joinCorner(const ContourPoint& p, const Direction& in, const Direction& out,
                const WalkSettings& s, bool prevSpline, int32_t preCode, double* px, double* py) {
    const double d = s.d;
    double tau = (in.alpha - out.alpha) + kPi;
    if (tau < kTurnLow)
        tau += kTwoPi;
    else if (tau >= kTurnHigh)
        tau -= kTwoPi;
    if (std::fabs(tau - kPi) < kStraight) {
        const Direction& n = prevSpline ? out : in;
        *px = p.x - d * n.s;
        *py = p.y + d * n.c;
        return;
    }
    bool inner = false, cutCorner = false;
    if (s.cut) {
        inner = d > 0 ? tau < kPi : tau > kPi;
        cutCorner = d > 0 ? tau > s.upper : tau < s.limit;
    }
    if (inner) {
        emitAt(p.x - d * in.s, p.y + d * in.c, preCode);
        *px = p.x - d * out.s;
        *py = p.y + d * out.c;
        return;
    }
    double ax, ay;
    miterPoint(p, in, out, d, &ax, &ay);
    if (!cutCorner) {
        *px = ax;
        *py = ay;
        return;
    }
    double l = std::sqrt((ax - p.x) * (ax - p.x) + (ay - p.y) * (ay - p.y));
    if (tau > kPi) {
        tau -= kTwoPi;
        l -= s.ext;
    } else {
        l += s.ext;
    }
    double r = l / std::cos(tau / 2);
    emitAt(ax - r * in.c, ay - r * in.s, preCode);
    *px = ax + r * out.c;
    *py = ay + r * out.s;
}

// The point of a spline run, moved by |d| along the normal of the curve's tangent.
void splinePoint(const ContourPoint& p, const SplineRun& run, int32_t k, double d, double* px,
                 double* py) {
    SplineFrame at = splineAt(run, k, 0);
    double offX, offY;
    if (std::fabs(at.bx) >= kFlatTangent) {
        double m = at.by / at.bx;
        offY = std::fabs(d / std::sqrt(m * m + 1));
        offX = std::fabs(offY * m);
    } else {
        offX = std::fabs(d);
        offY = 0;
    }
    SplineFrame q = splineAt(run, k, kSplineStep);
    double sx = p.x <= q.x ? 1 : -1;
    double sy = p.y <= q.y ? -1 : 1;
    if (d < 0) {
        sx = -sx;
        sy = -sy;
    }
    *px = p.x + offX * sy;
    *py = p.y + offY * sx;
}

// One distance: every point of the outline gets its offset point(s) in the scratch stream, every
// loop its entry in the run's table.
void walk(const ContourPoint* pts, int32_t count, const WalkSettings& s) {
    OffsetRun& r = gModule.run;
    SplineRun run;
    Direction in{}, out{};
    double area = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ContourPoint& p = pts[i];
        const bool begins = i == 0 || p.code == PT_START;
        // A loop of one point has no direction to offset along: it is left out.
        if (begins && (i + 1 == count || pts[i + 1].code == PT_START)) continue;
        if (begins) {
            start = i;
            if (!r.loops.empty()) r.loops.back().positiveArea = int16_t(area > 0);
            if (r.loops.size() == r.loops.capacity()) r.loops.reserve(r.loops.size() + kTableStep);
            r.loops.push_back({r.rawCount, r.rawCount - 1, 0, 0, 0});
            area = 0;
            run.open = false;
        }
        const bool loopEnd =
            !begins && (p.code == 6 || i + 1 == count || pts[i + 1].code == PT_START);
        const int32_t next = loopEnd ? start + 1 : i + 1;
        const bool closed = loopEnd && std::fabs(p.x - pts[start].x) < s.closingTolerance &&
                            std::fabs(p.y - pts[start].y) < s.closingTolerance;

        // Spline runs: a run longer than the arrays goes on from its last point.
        if ((run.holds(i) && run.truncated && i == run.lastPoint) ||
            (!run.open && !loopEnd && !isSplineCode(p.code) && isSplineCode(pts[next].code)))
            openRun(run, pts, count, i);
        // The point before a run sits at work index 2; it is one of the run's own points when
        // a long run goes on from it.
        const bool opener = run.open && i == run.firstMember - 1;
        const bool inRun = (run.holds(i) || opener) && isSplineCode(p.code);
        const int32_t k = opener ? run.knotOf[kRunOpener] : run.holds(i) ? run.knot(i) : 0;

        // The segment that leaves the point; along a run, the curve's tangent.
        if (inRun) {
            SplineFrame f = splineAt(run, k, chordOf(run, k) - kSplineStep);
            out = directionOf(f.x, f.y, pts[next].x, pts[next].y);
        } else if (opener) {
            SplineFrame f = splineAt(run, k, kSplineStep);
            out = directionOf(p.x, p.y, f.x, f.y);
        } else {
            out = directionOf(p.x, p.y, pts[next].x, pts[next].y);
        }

        const bool prevSpline = i > start && isSplineCode(pts[i - 1].code);
        Mode mode;
        if (begins) {
            mode = Mode::Start;
        } else if (p.code == PT_LINE) {
            mode = Mode::Join;
        } else if (p.code == PT_BREAK) {
            mode = prevSpline ? Mode::Start : Mode::End;
        } else if (isSplineCode(p.code)) {
            mode = inRun ? Mode::Spline : Mode::Join;
        } else {
            mode = Mode::Nothing;  // arcs, circles and markers: callers pass flattened outlines
        }
        if (loopEnd) mode = closed ? Mode::Join : Mode::End;
        if (run.closed && run.holds(i)) mode = Mode::Spline;

        if (i + 1 < count && pts[i + 1].code != PT_START)
            area += (pts[i + 1].y + p.y) * (p.x - pts[i + 1].x);

        const int32_t code = begins ? PT_START : p.code;
        double px = p.x, py = p.y;
        switch (mode) {
            case Mode::Start:
                px = p.x - s.d * out.s;
                py = p.y + s.d * out.c;
                break;
            case Mode::End:
                px = p.x - s.d * in.s;
                py = p.y + s.d * in.c;
                break;
            case Mode::Join:
                joinCorner(p, in, out, s, prevSpline, loopEnd ? PT_LINE : code, &px, &py);
                break;
            case Mode::Spline:
                splinePoint(p, run, k, s.d, &px, &py);
                break;
            case Mode::Nothing:
                break;
        }
        if (mode != Mode::Nothing) emitAt(px, py, code);
        in = out;
        if (run.open && i >= run.lastPoint) run.open = false;

        if (loopEnd) {
            OffsetLoopInfo& e = r.loops.back();
            e.lastIndex = r.rawCount - 1;
            e.used = 1;
            e.closed = int16_t(closed);
            run.open = false;
            // The offset of a closed loop starts where it ends.
            if (closed && e.lastIndex >= e.firstIndex)
                contour_emitPoint(e.firstIndex, PT_START, r.last.x, r.last.y);
        }
    }
    if (!r.loops.empty()) r.loops.back().positiveArea = int16_t(area > 0);
}

// --- Files of the run -------------------------------------------------------------------------

// The result file of the object: a new temp file when it names none, or when the file it names is
// gone; a name that is not a plain name of the temp directory, or a link there, is refused.
int openResult(DocObject* object, int16_t createNew, UniqueFd* out) {
    char* name = object->tempFile;
    if (createNew && !name[0]) {
        out->reset(sys_createTempFile(name, sizeof object->tempFile));
        return out->valid() ? OFS_OK : OFS_E_OPEN;
    }
    if (!path_isPlainName(name)) {
        dbg_trace("calcContour: result file refused");
        return OFS_E_REFUSED;
    }
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (createNew ? O_TRUNC : 0);
    out->reset(::open(tempPath(name).c_str(), flags));
    if (!out->valid() && createNew && errno == ENOENT)
        out->reset(sys_createTempFile(name, sizeof object->tempFile));
    return out->valid() ? OFS_OK : OFS_E_OPEN;
}

int readSource(const DocObject* object, std::vector<ContourPoint>& pts) {
    if (!path_isPlainName(object->name)) {
        dbg_trace("calcContour: source file refused");
        return OFS_E_REFUSED;
    }
    UniqueFd fd(::open(tempPath(object->name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return OFS_E_OPEN;
    try {
        return ovl_readPoints(fd.get(), pts, nullptr) == OVL_OK ? OFS_OK : OFS_E_DAMAGED;
    } catch (const std::bad_alloc&) {
        return OFS_E_MEMORY;
    }
}

// Re-orients the closed loops of the points by nesting (outer loops clockwise), in place.
bool orientByNesting(ContourPoint* pts, int32_t count, double tolerance) {
    Path* path = path_create(8);
    if (!path) return false;
    Contour* loop = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (i == 0 || pts[i].code == PT_START) {
            loop = contour_create(100);
            if (!loop || path_addLoop(path, loop) != 0) {
                if (loop) contour_destroy(loop);
                path_destroy(path);
                return false;
            }
        }
        if (contour_addPoint(loop, &pts[i]) != 0) {
            path_destroy(path);
            return false;
        }
    }
    PathNormaliseRequest request{PATH_NORM_ORIENT, path};
    path_normaliseLoops(&request, tolerance);
    int32_t at = 0;
    int32_t loops = path_query(path, PATH_Q_LOOPS, nullptr);
    for (int32_t l = 0; l < loops; ++l) {
        Contour* c = nullptr;
        path_getLoop(path, l, &c);
        int32_t n = contour_query(c, CONTOUR_Q_COUNT, nullptr);
        if (at + n > count) break;
        contour_getPoints(c, 0, pts + at, n);
        at += n;
    }
    path_destroy(path);
    return true;
}

}  // namespace

ContourOffsetModule& contour_offsetModule() {
    return gModule;
}

void contour_resetOffsetModule() {
    OffsetRun& r = gModule.run;
    r.scratch.reset();
    r.rawCount = 0;
    r.loops.clear();
    r.loopCount = 0;
    r.last = ContourPoint{};
    r.closingTolerance = 0;
    r.compareTolerance = 0;
    r.side = 0;
    r.bufferBase = 0;
    r.buffer.clear();
    r.failed = 0;
    r.inMemory = 0;
}

void contour_emitPoint(int index, int code, double x, double y) {
    OffsetRun& r = gModule.run;
    const ContourPoint p{code, x, y};
    r.last = p;
    if (index < 0) {
        r.buffer.push_back(p);
        ++r.rawCount;
        if (!r.inMemory && r.buffer.size() >= kScratchFlush) flushScratch(r);
        return;
    }
    if (index >= r.bufferBase && size_t(index - r.bufferBase) < r.buffer.size()) {
        r.buffer[size_t(index - r.bufferBase)] = p;
        return;
    }
    flushScratch(r);
    if (!r.scratch.valid() || ovl_writePoints(r.scratch.get(), index, &p, 1) != OVL_OK)
        r.failed = 1;
}

void calcContour(DocObject* object, ContourPoint* points, int count, int16_t createNew,
                 int16_t mergeResult) {
    if (!object) return;
    if (!spline_allocWork(SPLINE_WORK_ENTRIES)) {
        spline_freeWork();
        ovl_report(OVL_MSG_NO_CONTOUR_SPLINES);
        return;
    }
    OffsetRun& r = gModule.run;
    const double closing = object->width / 240;
    std::vector<ContourPoint> own;
    UniqueFd result;
    char scratchName[64] = "";
    int rc = OFS_OK;

    if (!points) {
        rc = readSource(object, own);
        points = own.data();
        count = int(own.size());
    }
    count = std::max(count, 0);
    if (rc == OFS_OK && (object->displayFlags & OBJ_D_CHECK_DIRECTION) &&
        !orientByNesting(points, count, closing))
        rc = OFS_E_MEMORY;

    int32_t existing = 0;
    if (rc == OFS_OK) rc = openResult(object, createNew, &result);
    if (rc == OFS_OK && createNew) {
        if (writeStreamHeader(result.get(), 0) != OVL_OK) rc = OFS_E_WRITE;
    } else if (rc == OFS_OK) {
        PointStreamHeader h;
        if (ovl_readHeader(result.get(), &h) != OVL_OK) rc = OFS_E_DAMAGED;
        existing = h.pointCount;
    }
    if (rc == OFS_OK) {
        r.scratch.reset(sys_createTempFile(scratchName, sizeof scratchName));
        if (!r.scratch.valid() || writeStreamHeader(r.scratch.get(), 0) != OVL_OK) rc = OFS_E_OPEN;
    }

    WalkSettings s{};
    s.cut = object->cutCorners != 0;
    s.limit = object->cornerAngle * kDegree;
    s.upper = kTwoPi - s.limit;
    s.closingTolerance = closing;
    r.closingTolerance = closing;
    r.compareTolerance = 0.001;
    for (int slot = 0; slot < 5 && rc == OFS_OK; ++slot) {
        const double d = object->contourDistances[slot];
        if (!(std::fabs(d) > kEmptySlot)) continue;
        r.rawCount = 0;
        r.bufferBase = 0;
        r.buffer.clear();
        r.loops.clear();
        r.loops.reserve(kTableStep);
        r.failed = 0;
        s.d = d;
        s.ext = 1.5 * d;
        try {
            walk(points, count, s);
        } catch (const std::bad_alloc&) {
            ovl_report(OVL_MSG_NO_LOOP_INFO);
            rc = OFS_E_MEMORY;
            break;
        }
        flushScratch(r);
        r.loopCount = int32_t(r.loops.size());
        if (!fio_seek(result.get(), kHeader + kRec * existing) ||
            writeStreamHeader(r.scratch.get(), r.rawCount) != OVL_OK || r.failed) {
            rc = OFS_E_WRITE;
            break;
        }
        r.side = int16_t(d > 0);
        if (r.rawCount > 0) existing += calc_intersect(r.scratch.get(), result.get());
        if (writeStreamHeader(result.get(), existing) != OVL_OK ||
            writeStreamHeader(r.scratch.get(), 0) != OVL_OK) {
            rc = OFS_E_WRITE;
            break;
        }
    }

    r.loops.clear();
    r.buffer.clear();
    spline_freeWork();
    if (r.scratch.valid()) {
        r.scratch.reset();
        file_deleteTemp(scratchName);
    }
    if (rc == OFS_OK && mergeResult && result.valid()) {
        int merged = contour_mergeOffsetLoops(result.get(), object->tempFile);
        if (merged >= 0 && merged != result.get()) {
            result.release();  // closed by the merge
            result.reset(merged);
        }
    }
    if (rc != OFS_OK) dbg_trace("calcContour: run ended (%d)", rc);
    result.reset();
    object->needsRebuild = 0;
}

bool contour_offsetLoop(const ContourPoint* pts, int32_t count, double distance, bool cut,
                        double limit, double closingTolerance, Contour* out, OffsetLoopInfo* info) {
    OffsetRun& r = gModule.run;
    contour_resetOffsetModule();
    r.inMemory = 1;
    r.closingTolerance = closingTolerance;
    r.compareTolerance = 0.001;
    WalkSettings s{};
    s.d = distance;
    s.ext = 1.5 * distance;
    s.cut = cut;
    s.limit = limit;
    s.upper = kTwoPi - limit;
    s.closingTolerance = closingTolerance;
    bool ok = true;
    try {
        walk(pts, count, s);
        const int32_t first = contour_query(out, CONTOUR_Q_COUNT, nullptr);
        for (const ContourPoint& p : r.buffer)
            if (contour_addPoint(out, &p) < 0) ok = false;
        *info = r.loops.empty() ? OffsetLoopInfo{} : r.loops.front();
        info->firstIndex = first;
        info->lastIndex = first + int32_t(r.buffer.size()) - 1;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The closing tolerance stays for the removal of the loop's self-crossings.
    r.buffer.clear();
    r.loops.clear();
    r.rawCount = 0;
    r.inMemory = 0;
    return ok;
}

int contour_offsetFile(const char* source, char* destination, double distance,
                       int16_t mergeResult) {
    if (!destination) return 0;
    destination[0] = '\0';
    if (!source || !path_isPlainName(source)) return 0;
    {
        UniqueFd fd(::open(tempPath(source).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid()) return 0;
        int32_t loops = 0;
        if (loop_markOrientation(fd.get(), -1, &loops) != 1 || loops <= 0) return 0;
        LoopInfo* table = nullptr;
        if (loop_buildInfos(fd.get(), &table, loops, kFileLoopTolerance) != 1) return 0;
        int handle = fd.release();
        int rc = loop_orientStream(&handle, source, table, loops, 0, 0);
        fd.reset(handle);
        loop_freeInfos(table);
        if (rc != 1) return 0;
    }

    std::unique_ptr<DocObject> scratch(new (std::nothrow) DocObject());
    if (!scratch) return 0;
    scratch->keepOriginal = 0;
    scratch->extraContours = 1;
    scratch->needsRebuild = 1;
    scratch->contourDistances[0] = distance;
    scratch->cutCorners = 1;
    scratch->cornerAngle = 30;
    scratch->width = 240.0;
    text_copy(scratch->name, sizeof scratch->name, source);
    calcContour(scratch.get(), nullptr, -1, 1, mergeResult);
    text_copy(destination, sizeof scratch->tempFile, scratch->tempFile);
    if (!destination[0]) return 0;

    UniqueFd fd(::open(tempPath(destination).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    PointStreamHeader h;
    if (!fd.valid() || ovl_readHeader(fd.get(), &h) != OVL_OK) return 0;
    int32_t loops = 0;
    loop_markOrientation(fd.get(), -1, &loops);
    return h.pointCount;
}
