// Contours: runs of coded outline points in millimetres with lazily kept bounds and orientation.
// All contours live in one pool, shared with the plug-ins, which also owns the scratch buffer
// through which whole contours are processed in batches.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "codecs/contour_codec.h"
#include "core/array.h"
#include "core/list.h"

// How the outline reaches a point: the low 4 bits of ContourPoint::code, flag bits above.
enum ContourPointCode : int32_t {
    PT_START = 1,          // a loop begins here
    PT_LINE = 2,           // straight line
    PT_BREAK = 3,          // straight line that ends a spline run or a three-point arc
    PT_SPLINE_CLOSED = 4,  // spline knot; first knot of a closed run
    PT_SPLINE = 5,         // spline knot of an open run
    PT_ARC = 7,            // middle point of a three-point arc
    PT_CIRCLE = 10,        // centre of a four-point circle element
    PT_ARC_RUN = 14,       // point of a run along an arc
    PT_FILLER = 15,        // filler, dropped when flattening
};
constexpr int32_t PT_POSITIVE_AREA = 0x80;  // on a loop start in loop files

// Bounding box: top is the largest y, left the smallest x, bottom the smallest y, right the
// largest x.
struct Box {
    double top;
    double left;
    double bottom;
    double right;
};
constexpr Box BOX_EMPTY = {-DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX};

enum : uint32_t {
    CONTOUR_F_BOUNDS_DIRTY = 0x2,
    CONTOUR_F_CHANGED = 0x4,  // points changed since the orientation was computed
    CONTOUR_F_HAS_SPLINE = 0x10,
    CONTOUR_F_HAS_ARC = 0x20,
    CONTOUR_F_HAS_CIRCLE = 0x40,
    CONTOUR_F_HAS_POINTS89 = 0x80,
    CONTOUR_F_ORIENT_NONE = 0x1000,
    CONTOUR_F_ORIENT_NEGATIVE = 0x2000,
    CONTOUR_F_ORIENT_POSITIVE = 0x4000,
};

// A node of the pool's list with the contour record as its payload.
struct Contour {
    ListNode node;
    uint32_t flags;
    int32_t userWord;  // nesting depth for the path operations; -2 when new
    DynArray* points;  // of ContourPoint
    Box bounds;
};
static_assert(offsetof(Contour, flags) == sizeof(ListNode), "payload directly behind the node");

struct ContourPool {
    int32_t refCount;
    List* contours;
    void* scratch;            // room for scratchCapacity points
    int32_t scratchCapacity;  // 3250 points per batch
};

enum : int32_t {
    CONTOUR_Q_BOUNDS = 1,
    CONTOUR_Q_COUNT = 2,
    CONTOUR_Q_CLOSED = 3,
    CONTOUR_Q_HAS_SPLINE = 5,
    CONTOUR_Q_HAS_ARC = 6,
    CONTOUR_Q_HAS_CIRCLE = 7,
    CONTOUR_Q_HAS_POINTS89 = 8,
    CONTOUR_Q_ORIENTATION = 9,
    CONTOUR_Q_USER = 10,
};

// Flags of contour_appendContour.
enum : uint32_t {
    CONTOUR_APPEND_BACKWARDS = 0x1,  // with CONSUME: source points last to first; alone: only
                                     // reverses the source
    CONTOUR_APPEND_REVERSE_TARGET = 0x2,
    CONTOUR_APPEND_CONSUME = 0x4,     // the source is destroyed afterwards
    CONTOUR_APPEND_SKIP_FIRST = 0x8,  // the source's first point is left out
};

constexpr double CONTOUR_DEFAULT_TOLERANCE = 0.001;  // mm

// Results of the contour and path modules: 0 for success, or one of these; the array module's
// codes are passed on, and the end answers MODULE_ERR_RECORD (core/module_starts.h) when the
// module is not started.
enum : int {
    CONTOUR_ERR_ARG = -1,     // a null argument, no points for contour_getEnds, module not started
    CONTOUR_ERR_POOL = -1,    // no memory for the pool record
    CONTOUR_ERR_MEMORY = -2,  // no memory for the contours' scratch buffer, or for a loop's copy
    CONTOUR_ERR_LIST = -3,    // the pool's list cannot be created
    CONTOUR_ERR_NULL = -10,   // contour_reverse, path_computeNesting: a null handle
};

int contour_initModule();
int contour_cleanupModule();
int contour_attachModule(ContourPool* pool);
ContourPool* contour_getPool();

Contour* contour_create(int32_t capacity);
int contour_destroy(Contour* contour);
int contour_setCapacity(Contour* contour, int32_t capacity);
Contour* contour_clone(const Contour* contour);
int contour_clear(Contour* contour);
int contour_translate(Contour* contour, double dx, double dy);
// CONTOUR_Q_*; io points to doubles: the bounds (top, left, bottom, right) out, or a tolerance in.
int32_t contour_query(Contour* contour, int32_t what, double* io);

int contour_insertPoints(Contour* contour, int32_t index, const ContourPoint* points, int32_t n);
int contour_deletePoints(Contour* contour, int32_t index, int32_t n);
int contour_addPoint(Contour* contour, const ContourPoint* point);
int contour_getPoint(const Contour* contour, int32_t index, ContourPoint* out);
int contour_setPoint(Contour* contour, int32_t index, const ContourPoint* point);
int contour_getPoints(const Contour* contour, int32_t index, ContourPoint* out, int32_t n);
int contour_setPoints(Contour* contour, int32_t index, const ContourPoint* points, int32_t n);

int contour_widenBounds(Contour* contour, const ContourPoint* points, int32_t n);
int contour_recomputeBounds(Contour* contour);
// 1 when the first and last points differ by at most the tolerance (null: 0.001) in x and y.
int contour_isClosed(const Contour* contour, const double* tolerance);
// 2 positive area, 1 negative, 0 zero, open or fewer than 3 points. Not cached.
int contour_orientation(const Contour* contour, const double* tolerance);
int contour_setUserWord(Contour* contour, int32_t value);
int contour_resetUserWord(Contour* contour);
int contour_getEnds(const Contour* contour, ContourPoint* first, ContourPoint* last);
// CONTOUR_ERR_NULL for a null contour.
int contour_reverse(Contour* contour);
int contour_appendContour(Contour* target, Contour* source, uint32_t flags);
// The first point; valid until the point array grows.
ContourPoint* contour_getPointData(const Contour* contour);
