/*
 * Manages paths, each an array of pointers to contours with a cached bounding box, registered in
 * one pool that has to be started first. Adding a loop widens a clean box, while removing or
 * replacing one marks it dirty, and the next bounds query computes it again. Normalising first
 * stores each closed loop's nesting depth in the contour's userWord, then uses that number to
 * choose directions and to sort. Open loops can be moved to a path of their own or joined end to
 * end. Taking a loop out of a path does not destroy it, so whoever removes it must hold on to the
 * pointer.
 */
#include "core/path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/debug_trace.h"
#include "core/geometry.h"
#include "core/module_starts.h"

namespace {

ModuleStarts<PathPool> g_pool("path");

constexpr int32_t kPayloadSize = int32_t(sizeof(Path) - sizeof(ListNode));

int32_t loopCount(const Path* p) {
    return arr_query(p->loops, ARR_Q_COUNT);
}

Contour** loopsOf(const Path* p) {
    return static_cast<Contour**>(arr_getData(p->loops));
}

Contour* loopAt(const Path* p, int32_t i) {
    return loopsOf(p)[i];
}

bool boundsClean(const Path* p) {
    return (p->flags & PATH_F_BOUNDS_DIRTY) == 0;
}

int32_t pointCount(const Contour* c) {
    return arr_query(c->points, ARR_Q_COUNT);
}

bool isOpen(const Contour* c, double t) {
    return contour_isClosed(c, &t) == 0;
}

// Converting a double outside the int range is undefined, so the value is clamped first: 3e9 gives
// INT_MAX and NaN gives 0. Inside the range the fraction is cut off, so 0.7 and -0.7 both give 0.
int truncated(double v) {
    if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
    if (!(v < INT_MAX)) return INT_MAX;
    return int(v);
}

// Compares x and y separately and strictly: with a tolerance of 0 even identical points do not
// meet.
bool meet(const ContourPoint& a, const ContourPoint& b, double t) {
    return std::abs(a.x - b.x) < t && std::abs(a.y - b.y) < t;
}

// Crossings of a ray from (px, py) toward +y with the loop's segments.
int crossings(const ContourPoint* pts, int32_t n, double px, double py) {
    int count = 0;
    for (int32_t k = 1; k < n; ++k) {
        const ContourPoint& p = pts[k - 1];
        const ContourPoint& c = pts[k];
        if (!(p.y > py || c.y > py)) continue;
        // One end counts as left of px only when strictly below it, so a corner lying exactly on
        // the ray is not counted for both of its segments. For the square from (0,0) to (10,10)
        // and the point (5,5), only the top edge passes, giving 1: inside.
        if (!((p.x < px && c.x >= px) || (c.x < px && p.x >= px))) continue;
        if (p.x == c.x) continue;
        double y = c.y + (px - c.x) * (p.y - c.y) / (p.x - c.x);
        if (y > py) ++count;
    }
    return count;
}

// Leaves the pointers of the destroyed contours in the array, so the caller must clear or destroy
// the array straight afterwards.
void destroyLoops(Path* p) {
    int32_t n = loopCount(p);
    Contour** loops = loopsOf(p);
    // from the last: the loops' arrays then leave the array registry from its end
    for (int32_t i = n - 1; i >= 0; --i)
        contour_destroy(loops[i]);
}

}  // namespace

int path_initModule() {
    return g_pool.start([](PathPool** made) {
        // The contour module is started first and ended last, since a path's loops are contours.
        // If the pool cannot be made, that start is taken back below.
        if (int rc = contour_initModule(); rc < 0) return rc;
        auto* pool = static_cast<PathPool*>(std::calloc(1, sizeof(PathPool)));
        int rc = 0;
        if (!pool)
            rc = CONTOUR_ERR_POOL;
        else if (!(pool->paths = list_create(kPayloadSize)))
            rc = CONTOUR_ERR_LIST;
        if (rc < 0) {
            std::free(pool);
            contour_cleanupModule();
            return rc;
        }
        *made = pool;
        return 0;
    });
}

int path_attachModule(PathPool* pool) {
    return g_pool.attach(pool);
}

int path_cleanupModule() {
    return g_pool.end([](PathPool* pool) {
        // Each path_destroy removes the last node, which ends the loop. It refuses to work without
        // g_pool, so the pool must still be set while this runs.
        while (ListNode* n = list_last(pool->paths))
            path_destroy(reinterpret_cast<Path*>(n));
        list_destroy(pool->paths);
        std::free(pool);
        return contour_cleanupModule();
    });
}

PathPool* path_getPool() {
    return g_pool.record();
}

Path* path_create(int32_t capacity) {
    if (!g_pool) return nullptr;
    DynArray* loops = arr_create(capacity, int32_t(sizeof(Contour*)));
    if (!loops) return nullptr;
    auto* p = reinterpret_cast<Path*>(list_append(g_pool->paths, nullptr));
    if (!p) {
        arr_destroy(loops);
        return nullptr;
    }
    p->flags = 0;
    p->loops = loops;
    // An empty box with no dirty flag counts as clean, so the first loop added widens it directly.
    p->bounds = BOX_EMPTY;
    p->id = 0;
    return p;
}

int path_destroy(Path* path) {
    if (!path || !g_pool) return CONTOUR_ERR_ARG;
    destroyLoops(path);
    arr_destroy(path->loops);
    return list_remove(g_pool->paths, &path->node);
}

int path_setCapacity(Path* path, int32_t capacity) {
    if (!path) return CONTOUR_ERR_ARG;
    return arr_setCapacity(path->loops, capacity);
}

Path* path_clone(const Path* path) {
    if (!path) return nullptr;
    Path* copy = path_create(loopCount(path));
    if (!copy) return nullptr;
    // path_addLoop builds the copy's box loop by loop. The id is not carried over: the copy keeps
    // the 0 that path_create gave it.
    for (int32_t i = 0; i < loopCount(path); ++i) {
        Contour* loop = contour_clone(loopAt(path, i));
        // A clone that did not get into the copy has no other owner and is released on its own;
        // path_destroy takes care of those already added.
        if (!loop || path_addLoop(copy, loop) < 0) {
            contour_destroy(loop);
            path_destroy(copy);
            return nullptr;
        }
    }
    return copy;
}

int path_clear(Path* path, uint32_t flags) {
    if (!path) return CONTOUR_ERR_ARG;
    // Without bit 0 the contours survive and only the path lets go of them, which is what a caller
    // needs whose loops now stand elsewhere.
    if (flags & 1) destroyLoops(path);
    arr_clear(path->loops);
    path->flags &= ~PATH_F_BOUNDS_DIRTY;
    path->bounds = BOX_EMPTY;
    return 0;
}

int32_t path_query(Path* path, int32_t what, double* io) {
    if (!path) return CONTOUR_ERR_ARG;
    switch (what) {
        case PATH_Q_BOUNDS:
            if (!io) return CONTOUR_ERR_ARG;
            if (!boundsClean(path)) path_recomputeBounds(path);
            io[0] = path->bounds.top;
            io[1] = path->bounds.left;
            io[2] = path->bounds.bottom;
            io[3] = path->bounds.right;
            return 0;
        case PATH_Q_LOOPS:
            return loopCount(path);
        case PATH_Q_POINTS:
            return path_countPoints(path);
        case PATH_Q_OPEN:
            // Here io is an input, the tolerance, while for the bounds it receives four numbers.
            return path_countOpenLoops(path, io ? *io : CONTOUR_DEFAULT_TOLERANCE);
        default:
            return 0;
    }
}

int path_setBounds(Path* path, const Box* box) {
    if (!path || !box) return CONTOUR_ERR_ARG;
    path->bounds = *box;
    path->flags &= ~PATH_F_BOUNDS_DIRTY;
    return 0;
}

int path_setId(Path* path, int32_t id) {
    if (!path) return CONTOUR_ERR_ARG;
    path->id = id;
    return 0;
}

int32_t path_getId(const Path* path) {
    return path ? path->id : 0;
}

int path_appendLoops(Path* target, Path* source, int move) {
    return path_appendLoopsOffset(target, source, move, 0, 0);
}

int path_appendLoopsOffset(Path* target, Path* source, int move, double dx, double dy) {
    if (!target || !source) return CONTOUR_ERR_ARG;
    // Read once before anything is added, so appending copies of a path to itself does not chase
    // its own additions.
    int32_t n = loopCount(source);
    for (int32_t i = 0; i < n; ++i) {
        Contour* loop = move ? loopAt(source, i) : contour_clone(loopAt(source, i));
        int rc = loop ? 0 : CONTOUR_ERR_MEMORY;
        if (rc == 0 && (dx != 0 || dy != 0)) rc = contour_translate(loop, dx, dy);
        if (rc == 0) rc = path_addLoop(target, loop);
        if (rc < 0) {
            // a loop must never stand in two paths
            if (move)
                path_removeLoops(source, 0, i);
            else
                contour_destroy(loop);
            return rc;
        }
    }
    // Moved loops stay in the source until the end, so the indices remain valid during the round.
    // If a move of five loops fails at index 2, the branch above removes the first two from the
    // source, and the other three stay there.
    if (move) path_removeLoops(source, 0, n);
    return 0;
}

int path_insertLoop(Path* path, int32_t index, Contour* loop) {
    if (!path || !loop) return CONTOUR_ERR_ARG;
    int rc = arr_insert(path->loops, index, &loop, 1);
    if (rc < 0) return rc;
    // A dirty box is left alone, because the next query goes through all the loops anyway, this
    // one included.
    if (boundsClean(path)) path_widenBounds(path, loop);
    return 0;
}

int path_removeLoops(Path* path, int32_t index, int32_t n) {
    if (!path) return CONTOUR_ERR_ARG;
    int rc = arr_delete(path->loops, index, n);
    if (rc < 0) return rc;
    // The removed loop may have formed an edge of the box, and a box can be widened from one loop
    // but not shrunk.
    path->flags |= PATH_F_BOUNDS_DIRTY;
    return 0;
}

int path_addLoop(Path* path, Contour* loop) {
    if (!path || !loop) return CONTOUR_ERR_ARG;
    int rc = arr_append(path->loops, &loop);
    if (rc < 0) return rc;
    if (boundsClean(path)) path_widenBounds(path, loop);
    return 0;
}

int path_getLoop(const Path* path, int32_t index, Contour** out) {
    if (!path) return CONTOUR_ERR_ARG;
    return arr_get(path->loops, index, out);
}

int path_setLoop(Path* path, int32_t index, Contour* loop) {
    if (!path || !loop) return CONTOUR_ERR_ARG;
    // Must be asked before arr_set, which may change the count. Replacing a loop can shrink the
    // box and so marks it dirty; a loop set behind the end can only widen it.
    bool inside = index < loopCount(path);
    int rc = arr_set(path->loops, index, &loop);
    if (rc < 0) return rc;
    if (boundsClean(path)) {
        if (inside)
            path->flags |= PATH_F_BOUNDS_DIRTY;
        else
            path_widenBounds(path, loop);
    }
    return 0;
}

int path_widenBounds(Path* path, Contour* loop) {
    if (!path || !loop) return CONTOUR_ERR_ARG;
    double b[4];
    if (int rc = contour_query(loop, CONTOUR_Q_BOUNDS, b); rc < 0) return rc;
    // Top is the largest y and bottom the smallest, so top and right grow by max, left and bottom
    // by min.
    path->bounds.top = std::max(path->bounds.top, b[0]);
    path->bounds.left = std::min(path->bounds.left, b[1]);
    path->bounds.bottom = std::min(path->bounds.bottom, b[2]);
    path->bounds.right = std::max(path->bounds.right, b[3]);
    return 0;
}

int path_recomputeBounds(Path* path) {
    if (!path) return CONTOUR_ERR_ARG;
    dbg_trace("loops: bbox recalc");
    path->bounds = BOX_EMPTY;
    // Starts from the empty box and merges every loop; one whose bounds cannot be had adds
    // nothing.
    for (int32_t i = 0; i < loopCount(path); ++i)
        path_widenBounds(path, loopAt(path, i));
    path->flags &= ~PATH_F_BOUNDS_DIRTY;
    return 0;
}

int32_t path_countPoints(const Path* path) {
    if (!path) return 0;
    int32_t sum = 0;
    for (int32_t i = 0; i < loopCount(path); ++i)
        sum += pointCount(loopAt(path, i));
    return sum;
}

int32_t path_countOpenLoops(const Path* path, double tolerance) {
    if (!path) return 0;
    int32_t open = 0;
    for (int32_t i = 0; i < loopCount(path); ++i)
        open += isOpen(loopAt(path, i), tolerance);
    return open;
}

// Counts, for each closed loop of two or more points, the other closed loops around its first
// point. Three squares inside one another get depths 0, 1 and 2, and 2 is returned. One point
// stands for the whole loop, so the depth is meaningful only where loops do not cross each other.
int32_t path_computeNesting(Path* path, double tolerance) {
    if (!path) return CONTOUR_ERR_NULL;
    // Everything the pairs need is gathered once: the loops' boxes come from their caches.
    struct Loop {
        Contour* contour;
        const ContourPoint* points;
        int32_t count;
        bool closed;
        Box box;
    };
    int32_t n = loopCount(path);
    std::vector<Loop> loops(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Loop& l = loops[size_t(i)];
        l.contour = loopAt(path, i);
        l.points = contour_getPointData(l.contour);
        l.count = pointCount(l.contour);
        l.closed = !isOpen(l.contour, tolerance);
        double b[4];
        contour_query(l.contour, CONTOUR_Q_BOUNDS, b);
        l.box = Box{b[0], b[1], b[2], b[3]};
        if (!l.closed) l.contour->userWord = -1;
    }
    int32_t deepest = 0;
    for (const Loop& a : loops) {
        if (a.count < 2 || !a.closed) continue;
        double px = a.points[0].x, py = a.points[0].y;
        int32_t depth = 0;
        for (const Loop& b : loops) {
            if (!b.closed || &b == &a || b.count < 2) continue;
            // The cheap box test spares the walk over all segments for loops that cannot contain
            // the point.
            if (!geo_pointInBox(px, py, b.box.top, b.box.left, b.box.bottom, b.box.right)) continue;
            // An odd number of crossings means inside: a ray leaving a loop crosses it once more
            // than it enters.
            if (crossings(b.points, b.count, px, py) % 2 == 1) ++depth;
        }
        a.contour->userWord = depth;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

Path* path_normaliseLoops(PathNormaliseRequest* request, double tolerance) {
    if (!request || !request->path) return nullptr;
    Path* path = request->path;
    // Done whatever the flags, because both steps below read the depths from userWord.
    path_computeNesting(path, tolerance);
    if (request->flags & PATH_NORM_ORIENT) {
        bool invert = (request->flags & PATH_NORM_INVERT) != 0;
        for (int32_t i = 0; i < loopCount(path); ++i) {
            Contour* loop = loopAt(path, i);
            if (isOpen(loop, tolerance)) continue;
            int o = contour_query(loop, CONTOUR_Q_ORIENTATION, &tolerance);
            // Even depths are outer loops, odd ones holes. An island at depth 2 gives 0 and is
            // treated like an outermost loop: with orientation 2 and no inversion it is reversed.
            // Any orientation other than 1 or 2 leaves the loop as it is.
            int d = loop->userWord % 2;
            // outer loops negative (clockwise), holes positive; inverted the other way round
            bool reverse = invert ? (o == 1 && d == 0) || (o == 2 && d == 1)
                                  : (o == 1 && d == 1) || (o == 2 && d == 0);
            if (reverse) {
                contour_reverse(loop);
                path_setLoop(path, i, loop);
            }
        }
    }
    if ((request->flags & PATH_NORM_SORT) && loopCount(path) >= 2)
        path_sortLoops(path, path_compareLoops);
    return path;
}

int path_compareLoops(const Contour* a, const Contour* b) {
    if (!a || !b) return 0;
    // Since path_sortLoops puts the greater loop first, the deepest loops come first and open
    // loops, with -1, last.
    int r = a->userWord - b->userWord;
    if (r != 0) return r;
    ContourPoint pa{}, pb{};
    contour_getEnds(a, &pa, nullptr);
    contour_getEnds(b, &pb, nullptr);
    // At even depth the loop with the larger starting x comes first, at odd depth the one with the
    // smaller; -1 % 2 is -1, so open loops sort like odd ones. Starts at x 10.4 and 10.0 differ by
    // 0 after truncation, so y decides and the smaller y comes first.
    r = a->userWord % 2 != 0 ? truncated(pb.x - pa.x) : truncated(pa.x - pb.x);
    if (r == 0) r = truncated(pb.y - pa.y);
    return r;
}

int path_sortLoops(Path* path, LoopCompare compare) {
    if (!path || !compare) return CONTOUR_ERR_ARG;
    int32_t n = loopCount(path);
    // Swaps pointers directly in the path's array, so compare must not add or remove loops. The
    // box stays valid, as only the order changes.
    Contour** loops = loopsOf(path);
    for (int32_t i = 0; i + 1 < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (compare(loops[i], loops[j]) < 0) std::swap(loops[i], loops[j]);
    return 0;
}

Path* path_extractOpenLoops(Path* path, double tolerance) {
    if (!path || path_countOpenLoops(path, tolerance) == 0) return nullptr;
    Path* open = path_create(path_countOpenLoops(path, tolerance));
    if (!open) return nullptr;
    // i advances only past loops that stay; a removal moves the next loop into the same index.
    for (int32_t i = 0; i < loopCount(path);) {
        Contour* loop = loopAt(path, i);
        if (!isOpen(loop, tolerance)) {
            ++i;
            continue;
        }
        // Added before it is removed, so a loop that cannot be added is still in the source path.
        // The result then holds the loops moved so far.
        if (path_addLoop(open, loop) < 0) break;
        path_removeLoops(path, i, 1);
    }
    return open;
}

Path* path_joinOpenLoops(PathNormaliseRequest* request, double tolerance) {
    if (!request || !request->path) return nullptr;
    Path* path = request->path;
    auto joinable = [tolerance](const Contour* c) {
        // A loop without points has no ends to compare, so it is left out.
        return pointCount(c) > 0 && isOpen(c, tolerance);
    };
    for (int32_t a = 0; a < loopCount(path) - 1;) {
        Contour* loopA = loopAt(path, a);
        bool joined = false;
        if (joinable(loopA)) {
            ContourPoint af, al;
            contour_getEnds(loopA, &af, &al);
            for (int32_t b = a + 1; b < loopCount(path) && !joined; ++b) {
                Contour* loopB = loopAt(path, b);
                if (!joinable(loopB)) continue;
                ContourPoint bf, bl;
                contour_getEnds(loopB, &bf, &bl);
                // The four pairs of ends are tried in this order and the first that meets decides
                // which number is passed on, even if another pair meets as well.
                uint32_t flags = meet(af, bf, tolerance)   ? 14
                                 : meet(af, bl, tolerance) ? 15
                                 : meet(al, bf, tolerance) ? 12
                                 : meet(al, bl, tolerance) ? 13
                                                           : 0;
                if (!flags) continue;
                // B goes with the append; on a failure both stay as they were
                if (contour_appendContour(loopA, loopB, flags) < 0) return path;
                // The loop count falls with each join, and without one the index a goes up, so the
                // outer loop ends. Pieces from 0 to 10, 10 to 20 and 20 to 30 become one loop
                // while a stays at 0.
                path_removeLoops(path, b, 1);
                joined = true;
            }
        }
        // after a join the grown loop is looked at again, so a chain joins into one
        if (!joined) ++a;
    }
    return path;
}
