/*
 * Cuts an object into slices by combining its outline with a generated pattern of strips, rings, a
 * band or a wedge. The slice_patterns table names a generator with its labels and defaults; the
 * generator computes the pattern from the object's box and writes it through a PatternFile, which
 * turns the points and fills in the header last. slice_compute then combines the object's loop
 * file with that pattern file, so a generator has to run first. With two colours it combines
 * copies of both files a second time with the opposite inversion, giving the remaining pieces.
 */
#include "shapes/slice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/contour_file.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/loop_info.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTurn = 6.28318530718;
constexpr double kParameterLimit = 1000;
constexpr double kUsedGap = 0.001;
constexpr double kFullDisc = 0.001;
constexpr int32_t kCircleSegments = 32;

SliceModule gSlice{{-1, {}, 0, 0, 0, 0, {}}};

std::string tempPath(const char* name) {
    return path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
}

// Empties the name after deleting, so calling it again on the same buffer does nothing; the
// cleanup paths rely on this.
void deleteNamed(char* name) {
    if (name && *name) {
        file_deleteTemp(name);
        *name = 0;
    }
}

// The geometry every generator starts from: the object's untransformed box.
struct Frame {
    double x0, y0, w, h;
    double rotation;  // radians
};

Frame frameOf(const DocObject* obj, int flags) {
    Frame f{obj->posX, obj->posY, obj->width, obj->height, 0};
    // Degrees become radians here. Without rotation the pattern is laid over the box as it stands.
    if (!(flags & SLICE_F_NO_ROTATION)) f.rotation = obj->rotation * kPi / 180;
    return f;
}

// n at least 2 (when counted), and no parameter above 1000.
int checkParameters(const SliceSettings* s, int used, bool counted) {
    for (int i = 0; i < used; ++i)
        if (s->values[i] > kParameterLimit) return SLICE_E_COUNT - i;
    // Strips and rings divide by n - 1 to spread the ratio, so a count of 1 would divide by zero.
    if (counted && s->values[0] < 2) return SLICE_E_COUNT;
    return SLICE_OK;
}

double gapOf(const SliceSettings* s) {
    return s->biColor ? s->biColorGap : 0;
}

// A pattern file being written; on failure or when dropped before finish, it is deleted.
class PatternFile {
  public:
    // Deletes the file that path names on entry and puts the new name there, so the caller's
    // buffer has to hold a valid string, possibly empty. If no temp file can be made, the writer
    // starts out as failed and finish reports it.
    PatternFile(const Frame& f, char* path, size_t size) : path_(path), size_(size) {
        deleteNamed(path_);
        char name[256];
        fd_.reset(sys_createTempFile(name, sizeof name));
        if (fd_.valid()) text_copy(path_, size_, name);
        // Points are turned about the box corner x0, y0, not its centre. The extents start at
        // opposite limits so that the first point sets both ends of each.
        w_ = SliceWriter{fd_.get(),
                         f.rotation,
                         f.x0,
                         f.y0,
                         0,
                         OVL_EXTENT_MIN_START,
                         OVL_EXTENT_MIN_START,
                         OVL_EXTENT_MAX_START,
                         OVL_EXTENT_MAX_START,
                         int16_t(!fd_.valid())};
    }
    ~PatternFile() {
        if (!done_) abandon();
    }
    SliceWriter* writer() { return &w_; }
    // The header goes in last, at offset 0, because the point count and the box are known only
    // once the points are written. A generator has to end with this call; otherwise the destructor
    // deletes the file.
    int finish() {
        done_ = true;
        if (!w_.failed) {
            PointStreamHeader h{};
            h.pointCount = w_.pointCount;
            h.minX = w_.minX;
            h.minY = w_.minY;
            h.maxX = w_.maxX;
            h.maxY = w_.maxY;
            uint8_t bytes[CFILE_STREAM_HEADER_SIZE];
            cfile_encodeStreamHeader(h, bytes);
            if (fio_writeAt(fd_.get(), 0, bytes, sizeof bytes)) return SLICE_OK;
        }
        abandon();
        return SLICE_E_WRITE;
    }
    int abandon(int code = SLICE_E_WRITE) {
        done_ = true;
        // The descriptor is closed before the file is deleted.
        fd_.reset();
        deleteNamed(path_);
        return code;
    }

  private:
    char* path_;
    size_t size_;
    UniqueFd fd_;
    SliceWriter w_;
    bool done_ = false;
};

}  // namespace

SliceModule& slice_module() {
    return gSlice;
}

void slice_resetModule() {
    // Must stay the same as the initialiser of gSlice, so that a reset gives the state at program
    // start.
    gSlice = SliceModule{{-1, {}, 0, 0, 0, 0, {}}};
}

// Labels and defaults stand in the order in which the generator reads its values. The two
// slice_makeBand rows are told apart by their index, 2 or 3, so moving rows changes what that
// function draws. The last row, with a null generator, ends the table.
const SlicePattern slice_patterns[SLICE_PATTERNS + 1] = {
    {slice_makeStrips,
     0,
     501,
     {"n =", "Winkel =", "s (%) =", "e (%) =", "sw (%) =", "ew (%) =", "Slice-Ratio =", nullptr},
     {10, 0, 10, 90, 20, 20, 1, 0}},
    {slice_makeRings,
     0,
     502,
     {"n =", "mx (%) =", "my (%) =", "s (%) =", "e (%) =", "sw (%) =", "ew (%) =", "Slice-Ratio ="},
     {5, 50, 50, 0, 90, 20, 20, 1}},
    {slice_makeBand, 0, 503, {"s (%) =", "e (%) ="}, {40, 60}},
    {slice_makeBand, 0, 504, {"s (%) =", "e (%) ="}, {40, 60}},
    {slice_makeWedge, 0, 505, {"s (%) =", "e (%) =", "mx (%) =", "my (%) ="}, {30, 45, 40, 65}},
    {nullptr, -1, 0, {}, {}},
};

// Turns the point by the writer's angle and stores it behind the space kept for the header. With
// angle pi/2 and centre 0,0, the point 1,0 becomes 0,1. After a failed write the count and box
// still grow but nothing more is written, and finish turns the pattern down.
void slice_writePoint(SliceWriter* w, int32_t code, double x, double y) {
    const double c = std::cos(w->angle), s = std::sin(w->angle);
    const double rx = w->cx + c * (x - w->cx) - s * (y - w->cy);
    const double ry = w->cy + s * (x - w->cx) + c * (y - w->cy);
    uint8_t bytes[CFILE_RAW_POINT_SIZE];
    cfile_encodeRawPoint(ContourPoint{code, rx, ry}, bytes);
    if (!w->failed &&
        !fio_writeAt(w->fd, CFILE_STREAM_HEADER_SIZE + int64_t(w->pointCount) * sizeof bytes, bytes,
                     sizeof bytes))
        w->failed = 1;
    ++w->pointCount;
    w->minX = std::min(w->minX, rx);
    w->minY = std::min(w->minY, ry);
    w->maxX = std::max(w->maxX, rx);
    w->maxY = std::max(w->maxY, ry);
}

void slice_writeCircle(SliceWriter* w, double cx, double cy, double radius, int32_t segments) {
    if (segments == 0) return;
    slice_writePoint(w, segments < 1 ? PT_START : PT_START | PT_POSITIVE_AREA, cx + radius, cy);
    const double f = kTurn / segments;
    double a = f / 2;
    for (int32_t i = 0; i < std::abs(segments); ++i, a += f)
        slice_writePoint(w, PT_SPLINE_CLOSED, cx + radius * std::cos(a), cy + radius * std::sin(a));
    slice_writePoint(w, PT_LINE, cx + radius, cy);
}

int slice_makeStrips(Document*, const DocObject* obj, SliceSettings* settings, int flags,
                     char* patternPath, size_t pathSize) {
    if (int rc = checkParameters(settings, 7, true)) return rc;
    const double* v = settings->values;
    const int32_t n = int32_t(v[0]);
    const double a = v[1] * kPi / 180;
    double s = v[2] / 100;
    const double e = v[3] / 100, sw = v[4] / 100, ew = v[5] / 100, ratio = v[6];
    Frame f = frameOf(obj, flags);
    f.rotation += a;
    // The extent of the box measured across the strips, which s and e are percentages of.
    const double L = std::fabs(std::sin(a)) * f.w + std::cos(a) * f.h;
    const double span = (e - s) * L;
    // Turned about the lower left corner, the lower right one falls sin(a) * w below the first
    // strip's base line, so the start moves down by that much.
    if (a > 0) s -= std::sin(a) * f.w / L;
    const double u = span / ((ratio + 1) * n / 2 - (1 - ew));
    const double dw = (ew - sw) / n;
    const double dr = (ratio - 1) / (n - 1);
    // The strips run past the box on both sides, further at steeper angles, so that their ends
    // stay outside the object after turning.
    const double m = (std::fabs(std::sin(a)) + 0.05) * std::max(f.w, f.h);
    const double left = f.x0 - m, right = f.x0 + f.w + m;
    const double gap = gapOf(settings);
    if (!(right - left > 2 * gap)) return SLICE_E_GAP;
    // Each strip must be wider than the colour gap, or wider than 0 without one. The negated
    // comparison also refuses a NaN from degenerate sizes.
    for (int32_t i = 0; i < n; ++i)
        if (!((i * dw + sw) * u > gap)) return SLICE_E_GAP;
    // A check run ends here, before PatternFile would delete the old pattern.
    if (flags & SLICE_F_CHECK_ONLY) return SLICE_OK;

    PatternFile file(f, patternPath, pathSize);
    SliceWriter* w = file.writer();
    double y = s * L + f.y0;
    for (int32_t i = 0; i < n; ++i) {
        const double wi = (i * dw + sw) * u;
        slice_writePoint(w, PT_START, left, y);
        slice_writePoint(w, PT_LINE, left, y + wi);
        slice_writePoint(w, PT_LINE, right, y + wi);
        slice_writePoint(w, PT_LINE, right, y);
        slice_writePoint(w, PT_LINE, left, y);
        y += (1 + (i + 1) * dr) * u;
    }
    return file.finish();
}

// Works like the strips, but along the radius. With the defaults and a box of 6 by 8, the centre
// is 5 from each corner and u = 4.5 / 4.2 = 1.07; the last ring runs from 4.29 to 4.5, which is 90
// percent of 5.
int slice_makeRings(Document*, const DocObject* obj, SliceSettings* settings, int flags,
                    char* patternPath, size_t pathSize) {
    if (int rc = checkParameters(settings, 8, true)) return rc;
    const double* v = settings->values;
    const int32_t n = int32_t(v[0]);
    const double mx = v[1] / 100, my = v[2] / 100, s = v[3] / 100, e = v[4] / 100;
    const double sw = v[5] / 100, ew = v[6] / 100, ratio = v[7];
    if (flags & SLICE_F_CHECK_ONLY) return SLICE_OK;
    const Frame f = frameOf(obj, flags);
    const double cx = f.x0 + mx * f.w, cy = f.y0 + my * f.h;
    double rMax = 0, rMin = HUGE_VAL;
    for (double x : {f.x0, f.x0 + f.w})
        for (double y : {f.y0, f.y0 + f.h}) {
            const double d = std::hypot(x - cx, y - cy);
            rMax = std::max(rMax, d);
            rMin = std::min(rMin, d);
        }
    // A centre inside the box has the object all round it, so the radii count from 0 and not from
    // the nearest corner.
    if (mx > 0 && mx < 1 && my > 0 && my < 1) rMin = 0;
    const double G = rMax - rMin;
    const double u = (e - s) * G / ((ratio + 1) * n / 2 - (1 - ew));
    const double dw = (ew - sw) / n;
    const double dr = (ratio - 1) / (n - 1);

    PatternFile file(f, patternPath, pathSize);
    SliceWriter* w = file.writer();
    double inner = rMin + s * G;
    for (int32_t i = 0; i < n; ++i) {
        // With an inner radius of practically 0 the inner circle is left out and the ring becomes
        // a full disc. Otherwise the two circles run in opposite directions, the inner one
        // bounding the hole.
        if (inner > kFullDisc) slice_writeCircle(w, cx, cy, inner, kCircleSegments);
        slice_writeCircle(w, cx, cy, inner + (i * dw + sw) * u, -kCircleSegments);
        inner += (1 + (i + 1) * dr) * u;
    }
    return file.finish();
}

// Draws one area with a slanted edge. Row 0 takes what lies below a line from height s at the left
// margin to e at the right; row 1 takes what lies left of a line from s at the bottom to e at the
// top. The margin keeps the other sides off the box.
int slice_makeBand(Document*, const DocObject* obj, SliceSettings* settings, int flags,
                   char* patternPath, size_t pathSize) {
    if (int rc = checkParameters(settings, 2, false)) return rc;
    if (flags & SLICE_F_CHECK_ONLY) return SLICE_OK;
    const double s = settings->values[0] / 100, e = settings->values[1] / 100;
    const Frame f = frameOf(obj, flags);
    const double m = 0.05 * f.w;
    const double l = f.x0 - m, r = f.x0 + f.w + m, b = f.y0 - m, t = f.y0 + f.h + m;
    PatternFile file(f, patternPath, pathSize);
    SliceWriter* w = file.writer();
    const double pts[2][4][2] = {
        {{l, f.y0 + s * f.h}, {r, f.y0 + e * f.h}, {r, b}, {l, b}},
        {{l, t}, {f.x0 + e * f.w, t}, {f.x0 + s * f.w, b}, {l, b}},
    };
    // Row 3 of the table cuts across, row 2 along.
    const int row = settings->pattern == 3 ? 1 : 0;
    slice_writePoint(w, PT_START, l, b);
    for (const auto& p : pts[row])
        slice_writePoint(w, PT_LINE, p[0], p[1]);
    return file.finish();
}

// The area below a bent line: from height s on the left to the tip at mx, my and down or up to e
// on the right. The defaults put the tip 40 percent across and 65 percent up.
int slice_makeWedge(Document*, const DocObject* obj, SliceSettings* settings, int flags,
                    char* patternPath, size_t pathSize) {
    if (int rc = checkParameters(settings, 4, false)) return rc;
    if (flags & SLICE_F_CHECK_ONLY) return SLICE_OK;
    const double* v = settings->values;
    const double s = v[0] / 100, e = v[1] / 100, mx = v[2] / 100, my = v[3] / 100;
    const Frame f = frameOf(obj, flags);
    const double m = 0.02 * f.w;
    PatternFile file(f, patternPath, pathSize);
    SliceWriter* w = file.writer();
    slice_writePoint(w, PT_START, f.x0 - m, f.y0 - m);
    slice_writePoint(w, PT_LINE, f.x0 - m, f.y0 + s * f.h);
    slice_writePoint(w, PT_LINE, f.x0 + mx * f.w, f.y0 + my * f.h);
    slice_writePoint(w, PT_LINE, f.x0 + f.w + m, f.y0 + e * f.h);
    slice_writePoint(w, PT_LINE, f.x0 + f.w + m, f.y0 - m);
    slice_writePoint(w, PT_LINE, f.x0 - m, f.y0 - m);
    return file.finish();
}

// --- The passes -------------------------------------------------------------------------------

namespace {

// A copy of the loop file name in a new temp file, its name into copy.
bool copyLoopFile(const char* name, char* copy, size_t size) {
    UniqueFd src(path_isPlainName(name) ? ::open(tempPath(name).c_str(), O_RDONLY | O_CLOEXEC)
                                        : -1);
    if (!src.valid()) return false;
    char made[256];
    UniqueFd dst(sys_createTempFile(made, sizeof made));
    if (!dst.valid()) return false;
    text_copy(copy, size, made);
    if (overlap_appendStream(src.get(), dst.get(), 0, -1, 1) < 0) {
        // Closed first, then deleted; copy is emptied as well, so the caller's cleanup finds
        // nothing left to do.
        dst.reset();
        deleteNamed(copy);
        return false;
    }
    return true;
}

// Start marks by the loops' own areas, which the orientation pass goes by.
bool markLoops(const char* name) {
    UniqueFd fd(::open(tempPath(name).c_str(), O_RDWR | O_CLOEXEC));
    int32_t loops = 0;
    return fd.valid() && loop_markOrientation(fd.get(), -1, &loops) == 1;
}

}  // namespace

// resultPath names the pattern on entry and the first result on return. Returns 1 when done and 0
// on failure. The second result's name is set only at the very end, so a non-empty secondPath
// stands for a finished file that the caller then owns.
int slice_compute(const char* objectPath, char* resultPath, char* secondPath, size_t pathSize,
                  const SliceSettings* settings) {
    if (secondPath) *secondPath = 0;
    const bool biColor = settings->biColor && secondPath;
    const bool withGap = biColor && settings->biColorGap > kUsedGap;
    // Has to agree with the pass numbers below: the second combination starts at 6, or at 7 when
    // the offset takes a pass of its own, which makes the total 10 or 11.
    const int passes = biColor ? (withGap ? 11 : 10) : 6;
    char objectCopy[256] = "";
    char patternCopy[256] = "";
    auto fail = [&] {
        deleteNamed(objectCopy);
        deleteNamed(patternCopy);
        return 0;
    };
    // Until the first result stands, a failure leaves none: the pattern file is only half done.
    auto failFirst = [&] {
        deleteNamed(resultPath);
        return fail();
    };
    // Copied before the first combination, because that one puts its result in place of the
    // pattern.
    if (biColor && (!copyLoopFile(objectPath, objectCopy, sizeof objectCopy) ||
                    !copyLoopFile(resultPath, patternCopy, sizeof patternCopy)))
        return failFirst();

    if (overlap_combineFiles(objectPath, resultPath, settings->invert, 1, 1, 0, passes) != OVL_OK)
        return failFirst();
    if (!biColor) return 1;

    int pass = 6;
    if (withGap) {
        char offset[256] = "";
        // The offset turns outer loops clockwise, so a positive distance widens the pattern:
        // the second object's pieces then keep the gap to the first one's.
        const int points =
            contour_offsetFile(patternCopy, offset, settings->biColorGap, int16_t(1));
        deleteNamed(patternCopy);
        if (points <= 0) {
            deleteNamed(offset);
            ovl_report(OVL_MSG_SLICE_FAILED);
            // From here on a failure returns 0 but leaves the first result in place.
            return fail();
        }
        text_copy(patternCopy, sizeof patternCopy, offset);
        if (!markLoops(patternCopy)) return fail();
        ++pass;
    }
    // The opposite inversion selects the pieces that the first combination left out. The result
    // takes the place of patternCopy, whose name is then handed to the caller instead of being
    // deleted.
    if (overlap_combineFiles(objectCopy, patternCopy, !settings->invert, 1, 1, pass, passes) !=
        OVL_OK)
        return fail();
    deleteNamed(objectCopy);
    text_copy(secondPath, pathSize, patternCopy);
    return 1;
}
