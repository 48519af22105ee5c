// Paths: sets of loops (contours) with a bounding box kept over all of them, and the loop-set
// operations of cutting and shape code: nesting depths, loop directions, cutting order, and the
// joining of open loops. All paths live in one pool, shared with the plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"

constexpr uint32_t PATH_F_BOUNDS_DIRTY = 0x2;

// A node of the pool's list with the path record as its payload.
struct Path {
    ListNode node;
    uint32_t flags;
    DynArray* loops;  // of Contour*
    Box bounds;
    int32_t id;
};
static_assert(offsetof(Path, flags) == sizeof(ListNode), "payload directly behind the node");

struct PathPool {
    int32_t refCount;
    List* paths;
};

enum : uint32_t {
    PATH_NORM_SORT = 0x1,    // sort the loops for cutting
    PATH_NORM_ORIENT = 0x2,  // outer loops negative, holes positive
    PATH_NORM_INVERT = 0x8,  // the opposite directions
};

struct PathNormaliseRequest {
    uint32_t flags;
    Path* path;  // changed in place
};

enum : int32_t {
    PATH_Q_BOUNDS = 1,
    PATH_Q_LOOPS = 2,
    PATH_Q_POINTS = 4,
    PATH_Q_OPEN = 5,
};

using LoopCompare = int (*)(const Contour* a, const Contour* b);

// Results: 0 for success, or a CONTOUR_ERR_ code (core/contour.h); those of the contour and array
// modules are passed on, and the end answers MODULE_ERR_RECORD when not started.
int path_initModule();
int path_cleanupModule();
int path_attachModule(PathPool* pool);
PathPool* path_getPool();

Path* path_create(int32_t capacity);
// Destroys the path with every loop it holds.
int path_destroy(Path* path);
int path_setCapacity(Path* path, int32_t capacity);
Path* path_clone(const Path* path);
// Flag 1: the loops are destroyed too.
int path_clear(Path* path, uint32_t flags);
// PATH_Q_*; io: the bounds out (top, left, bottom, right) or a tolerance in (null: 0.001).
int32_t path_query(Path* path, int32_t what, double* io);
int path_setBounds(Path* path, const Box* box);
int path_setId(Path* path, int32_t id);
int32_t path_getId(const Path* path);

int path_appendLoops(Path* target, Path* source, int move);
// Copies (or with move, takes) the source's loops, moved by dx, dy.
int path_appendLoopsOffset(Path* target, Path* source, int move, double dx, double dy);
int path_insertLoop(Path* path, int32_t index, Contour* loop);
int path_removeLoops(Path* path, int32_t index, int32_t n);
int path_addLoop(Path* path, Contour* loop);
int path_getLoop(const Path* path, int32_t index, Contour** out);
int path_setLoop(Path* path, int32_t index, Contour* loop);
int path_widenBounds(Path* path, Contour* loop);
int path_recomputeBounds(Path* path);
int32_t path_countPoints(const Path* path);
int32_t path_countOpenLoops(const Path* path, double tolerance);

// Nesting depth of every closed loop into its userWord (0 outermost, 1 a hole, ...; -1 open);
// the deepest depth, CONTOUR_ERR_NULL for a null path.
int32_t path_computeNesting(Path* path, double tolerance);
Path* path_normaliseLoops(PathNormaliseRequest* request, double tolerance);
// Cutting order: deeper loops first; within a depth by the x (then y) of the first points.
int path_compareLoops(const Contour* a, const Contour* b);
int path_sortLoops(Path* path, LoopCompare compare);
// Moves the loops that are not closed within the tolerance into a new path; null when none.
Path* path_extractOpenLoops(Path* path, double tolerance);
// Joins open loops whose ends meet within the tolerance.
Path* path_joinOpenLoops(PathNormaliseRequest* request, double tolerance);
