/*
 * Creates, edits, measures and joins runs of coded points, with each run in its own growable array
 * and each contour record a node of one pool's list. Edits go through the array module first and
 * then bring the record's flags up to date: added points widen a clean box at once, while deleted
 * or replaced ones mark it dirty. Queries repair what is stale, the box and curve flags together
 * through batchPass, the orientation under a flag of its own. The pool, with its list and one
 * scratch buffer, must be started or attached before contours are made, translated or remeasured.
 */
#include "core/contour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/module_starts.h"

namespace {

ModuleStarts<ContourPool> g_pool("contour");

// The list is told only the size behind its node, so that node and payload together form one
// Contour; the casts between ListNode and Contour rest on this.
constexpr int32_t kPayloadSize = int32_t(sizeof(Contour) - sizeof(ListNode));
constexpr int32_t kBatchPoints = 3250;
// These flags are derived from the point codes in the same pass as the box, so
// CONTOUR_F_BOUNDS_DIRTY covers both: while it is set, neither can be relied on.
constexpr uint32_t kCurveFlags =
    CONTOUR_F_HAS_SPLINE | CONTOUR_F_HAS_ARC | CONTOUR_F_HAS_CIRCLE | CONTOUR_F_HAS_POINTS89;
constexpr uint32_t kOrientFlags =
    CONTOUR_F_ORIENT_NONE | CONTOUR_F_ORIENT_NEGATIVE | CONTOUR_F_ORIENT_POSITIVE;

int32_t countOf(const Contour* c) {
    return arr_query(c->points, ARR_Q_COUNT);
}

const ContourPoint* pointsOf(const Contour* c) {
    return static_cast<const ContourPoint*>(arr_getData(c->points));
}

bool boundsClean(const Contour* c) {
    return (c->flags & CONTOUR_F_BOUNDS_DIRTY) == 0;
}

// Widens the box by the points and collects the curve flags their codes call for.
void widen(Box& b, uint32_t& flags, const ContourPoint* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        double x = p[i].x, y = p[i].y;
        // Four separate tests, not else branches: starting from BOX_EMPTY, the first point has to
        // set both left and right, and both bottom and top.
        if (x < b.left) b.left = x;
        if (x > b.right) b.right = x;
        if (y < b.bottom) b.bottom = y;
        if (y > b.top) b.top = y;
        switch (p[i].code) {
            case 4:
            case 5:
                flags |= CONTOUR_F_HAS_SPLINE;
                break;
            case 7:
                flags |= CONTOUR_F_HAS_ARC;
                break;
            case 10:
                flags |= CONTOUR_F_HAS_CIRCLE;
                break;
            case 8:
            case 9:
                flags |= CONTOUR_F_HAS_POINTS89;
                break;
            default:
                break;
        }
    }
}

// Runs every point through the pool's scratch buffer in batches, moved by dx, dy when `move`,
// measuring bounds and curve flags on the way.
int batchPass(Contour* c, bool move, double dx, double dy) {
    // One buffer serves all contours, so two passes must not run at the same time.
    auto* scratch = static_cast<ContourPoint*>(g_pool->scratch);
    int32_t batch = g_pool->scratchCapacity;
    int32_t count = countOf(c);
    Box b = BOX_EMPTY;
    uint32_t curves = 0;
    // With 7000 points and a batch of 3250, the rounds take 3250, 3250 and 500 points.
    for (int32_t at = 0; at < count; at += batch) {
        int32_t n = std::min(batch, count - at);
        int rc = arr_getRange(c->points, at, scratch, n);
        if (rc == 0 && move) {
            for (int32_t i = 0; i < n; ++i) {
                scratch[i].x += dx;
                scratch[i].y += dy;
            }
            // The moved batch is written back before it is measured, so the box describes the new
            // positions.
            rc = arr_setRange(c->points, at, scratch, n);
        }
        if (rc < 0) {
            // Batches before the failing one may already be moved. The old box no longer fits
            // then, so it is marked dirty instead of being replaced by a partial one.
            c->flags |= CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED;
            return rc;
        }
        widen(b, curves, scratch, n);
    }
    // The box was built up from empty, so unlike widen on the stored bounds this can also shrink
    // it; a contour without points ends with BOX_EMPTY. CONTOUR_F_CHANGED is left alone.
    c->bounds = b;
    c->flags = (c->flags & ~(kCurveFlags | CONTOUR_F_BOUNDS_DIRTY)) | curves;
    return 0;
}

// CONTOUR_F_ORIENT_NONE and no orientation bit at all both give 0, so a new or cleared contour
// needs no computation.
int cachedOrientation(uint32_t flags) {
    if (flags & CONTOUR_F_ORIENT_POSITIVE) return 2;
    if (flags & CONTOUR_F_ORIENT_NEGATIVE) return 1;
    return 0;
}

void destroyAll() {
    // From the tail: the point arrays then leave the array registry from its end, which keeps
    // the renumbering short.
    while (ListNode* n = list_last(g_pool->contours))
        contour_destroy(reinterpret_cast<Contour*>(n));
}

}  // namespace

int contour_initModule() {
    return g_pool.start([](ContourPool** made) {
        // The pool needs both lower modules, so they start first, and each failure ends again
        // whatever had been started before it.
        if (int rc = list_initModule(); rc < 0) return rc;
        if (int rc = arr_initModule(); rc < 0) {
            list_cleanupModule();
            return rc;
        }
        int rc = 0;
        auto* pool = static_cast<ContourPool*>(std::calloc(1, sizeof(ContourPool)));
        if (!pool) {
            rc = CONTOUR_ERR_POOL;
        } else if (!(pool->contours = list_create(kPayloadSize))) {
            rc = CONTOUR_ERR_LIST;
        } else if (!(pool->scratch = std::malloc(kBatchPoints * sizeof(ContourPoint)))) {
            rc = CONTOUR_ERR_MEMORY;
        }
        // The scratch buffer is the last allocation, so on this path there is none to free.
        if (rc < 0) {
            if (pool) list_destroy(pool->contours);
            std::free(pool);
            arr_cleanupModule();
            list_cleanupModule();
            return rc;
        }
        pool->scratchCapacity = kBatchPoints;
        *made = pool;
        return 0;
    });
}

int contour_attachModule(ContourPool* pool) {
    return g_pool.attach(pool);
}

int contour_cleanupModule() {
    return g_pool.end([](ContourPool* pool) {
        // The contours go first because destroying one needs the pool's list and the array module.
        // The lower modules then end in the reverse order of their start.
        destroyAll();
        list_destroy(pool->contours);
        std::free(pool->scratch);
        std::free(pool);
        int rc = arr_cleanupModule();
        return rc == 0 ? list_cleanupModule() : rc;
    });
}

ContourPool* contour_getPool() {
    return g_pool.record();
}

// The points are created before the node, so a failure at either step leaves no half-filled
// contour in the pool's list.
Contour* contour_create(int32_t capacity) {
    if (!g_pool) return nullptr;
    DynArray* points = arr_create(capacity, int32_t(sizeof(ContourPoint)));
    if (!points) return nullptr;
    auto* c = reinterpret_cast<Contour*>(list_append(g_pool->contours, nullptr));
    if (!c) {
        arr_destroy(points);
        return nullptr;
    }
    // No dirty flag is needed: BOX_EMPTY is the right box for no points, and the first point added
    // widens it to that point.
    c->flags = 0;
    c->userWord = -2;
    c->points = points;
    c->bounds = BOX_EMPTY;
    return c;
}

int contour_destroy(Contour* contour) {
    if (!contour || !g_pool) return CONTOUR_ERR_ARG;
    // The array goes before the node, because its handle is stored in the record that leaves the
    // list.
    arr_destroy(contour->points);
    return list_remove(g_pool->contours, &contour->node);
}

int contour_setCapacity(Contour* contour, int32_t capacity) {
    if (!contour) return CONTOUR_ERR_ARG;
    return arr_setCapacity(contour->points, capacity);
}

Contour* contour_clone(const Contour* contour) {
    if (!contour || !g_pool) return nullptr;
    DynArray* points = arr_clone(contour->points);
    if (!points) return nullptr;
    auto* c = reinterpret_cast<Contour*>(list_append(g_pool->contours, nullptr));
    if (!c) {
        arr_destroy(points);
        return nullptr;
    }
    c->points = points;
    // A clone starts with user word 0, neither the source's value nor the -2 of a new contour.
    c->userWord = 0;
    if (boundsClean(contour)) {
        c->flags = contour->flags;
        c->bounds = contour->bounds;
    } else {
        // A stale box is not worth copying; the clone measures its own points at the first query
        // that needs them.
        c->flags = CONTOUR_F_BOUNDS_DIRTY;
        c->bounds = BOX_EMPTY;
    }
    // Orientation bits copied from the source are not used as they stand: this flag makes the
    // first orientation query compute them again.
    c->flags |= CONTOUR_F_CHANGED;
    return c;
}

int contour_clear(Contour* contour) {
    if (!contour) return CONTOUR_ERR_ARG;
    arr_clear(contour->points);
    // Without points the empty box and orientation 0 are correct answers, so nothing is left
    // marked stale. The user word is kept.
    contour->flags &= ~(CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED | kCurveFlags | kOrientFlags);
    contour->bounds = BOX_EMPTY;
    return 0;
}

int contour_translate(Contour* contour, double dx, double dy) {
    if (!contour || !g_pool) return CONTOUR_ERR_ARG;
    // The cached orientation stays in force, as a shift changes neither the area nor its sign.
    return batchPass(contour, true, dx, dy);
}

int contour_recomputeBounds(Contour* contour) {
    if (!contour || !g_pool) return CONTOUR_ERR_ARG;
    return batchPass(contour, false, 0, 0);
}

int32_t contour_query(Contour* contour, int32_t what, double* io) {
    if (!contour) return CONTOUR_ERR_ARG;
    auto cleanBounds = [contour]() {
        return boundsClean(contour) ? 0 : contour_recomputeBounds(contour);
    };
    // Answers 0 or 1, or a negative code when the recompute fails, so a caller must not take every
    // nonzero result for yes.
    auto flag = [&](uint32_t bit) -> int32_t {
        if (int rc = cleanBounds(); rc < 0) return rc;
        return (contour->flags & bit) ? 1 : 0;
    };
    switch (what) {
        case CONTOUR_Q_BOUNDS: {
            if (!io) return CONTOUR_ERR_ARG;
            if (int rc = cleanBounds(); rc < 0) return rc;
            io[0] = contour->bounds.top;
            io[1] = contour->bounds.left;
            io[2] = contour->bounds.bottom;
            io[3] = contour->bounds.right;
            return 0;
        }
        case CONTOUR_Q_COUNT:
            return countOf(contour);
        case CONTOUR_Q_CLOSED:
            return contour_isClosed(contour, io);
        case CONTOUR_Q_HAS_SPLINE:
            return flag(CONTOUR_F_HAS_SPLINE);
        case CONTOUR_Q_HAS_ARC:
            return flag(CONTOUR_F_HAS_ARC);
        case CONTOUR_Q_HAS_CIRCLE:
            return flag(CONTOUR_F_HAS_CIRCLE);
        case CONTOUR_Q_HAS_POINTS89:
            return flag(CONTOUR_F_HAS_POINTS89);
        case CONTOUR_Q_ORIENTATION:
            // The tolerance in io counts only when the orientation is computed here; until the
            // points change again, later queries get the cached answer whatever tolerance they
            // pass. The result 0, 1 or 2 is the index into kBits.
            if (contour->flags & CONTOUR_F_CHANGED) {
                static constexpr uint32_t kBits[] = {
                    CONTOUR_F_ORIENT_NONE, CONTOUR_F_ORIENT_NEGATIVE, CONTOUR_F_ORIENT_POSITIVE};
                int o = contour_orientation(contour, io);
                contour->flags = (contour->flags & ~(kOrientFlags | CONTOUR_F_CHANGED)) | kBits[o];
            }
            return cachedOrientation(contour->flags);
        case CONTOUR_Q_USER:
            return contour->userWord;
        default:
            return 0;
    }
}

int contour_insertPoints(Contour* contour, int32_t index, const ContourPoint* points, int32_t n) {
    if (!contour) return CONTOUR_ERR_ARG;
    int rc = arr_insert(contour->points, index, points, n);
    if (rc < 0) return rc;
    // New points can only enlarge the box, so widening is enough. A dirty box is left for the
    // recompute, which covers these points too.
    if (boundsClean(contour) && n > 0) widen(contour->bounds, contour->flags, points, n);
    contour->flags |= CONTOUR_F_CHANGED;
    return 0;
}

int contour_deletePoints(Contour* contour, int32_t index, int32_t n) {
    if (!contour) return CONTOUR_ERR_ARG;
    int rc = arr_delete(contour->points, index, n);
    if (rc < 0) return rc;
    // A deleted point may have held an edge of the box or been the last of its curve kind, and
    // only a full pass can tell.
    contour->flags |= CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED;
    return 0;
}

int contour_addPoint(Contour* contour, const ContourPoint* point) {
    if (!contour) return CONTOUR_ERR_ARG;
    int rc = arr_append(contour->points, point);
    if (rc < 0) return rc;
    if (boundsClean(contour)) widen(contour->bounds, contour->flags, point, 1);
    contour->flags |= CONTOUR_F_CHANGED;
    return 0;
}

int contour_getPoint(const Contour* contour, int32_t index, ContourPoint* out) {
    if (!contour) return CONTOUR_ERR_ARG;
    return arr_get(contour->points, index, out);
}

int contour_setPoints(Contour* contour, int32_t index, const ContourPoint* points, int32_t n) {
    if (!contour) return CONTOUR_ERR_ARG;
    // Taken before the call, since writing at the count appends and moves the count past index.
    // contour_appendContour relies on that case.
    bool inside = index < countOf(contour);
    int rc = arr_setRange(contour->points, index, points, n);
    if (rc < 0) return rc;
    if (boundsClean(contour) && n > 0) {
        // replacing points may shrink the box: only a recompute can tell
        if (inside)
            contour->flags |= CONTOUR_F_BOUNDS_DIRTY;
        else
            widen(contour->bounds, contour->flags, points, n);
    }
    contour->flags |= CONTOUR_F_CHANGED;
    return 0;
}

int contour_setPoint(Contour* contour, int32_t index, const ContourPoint* point) {
    return contour_setPoints(contour, index, point, 1);
}

int contour_getPoints(const Contour* contour, int32_t index, ContourPoint* out, int32_t n) {
    if (!contour) return CONTOUR_ERR_ARG;
    return arr_getRange(contour->points, index, out, n);
}

int contour_widenBounds(Contour* contour, const ContourPoint* points, int32_t n) {
    if (!contour || (!points && n > 0)) return CONTOUR_ERR_ARG;
    // Neither the points nor the dirty flag change, so the next recompute drops whatever this
    // added beyond the contour's own points.
    widen(contour->bounds, contour->flags, points, n);
    return 0;
}

int contour_isClosed(const Contour* contour, const double* tolerance) {
    if (!contour) return 0;
    int32_t n = countOf(contour);
    if (n < 1) return 0;  // an empty contour is not closed
    double t = tolerance ? *tolerance : CONTOUR_DEFAULT_TOLERANCE;
    const ContourPoint* p = pointsOf(contour);
    // Each axis is tested by itself: with 0.001, ends 0.0008 apart in both x and y count as closed
    // although their distance is about 0.0011. A single point is closed with itself.
    return std::abs(p[0].x - p[n - 1].x) <= t && std::abs(p[0].y - p[n - 1].y) <= t ? 1 : 0;
}

int contour_orientation(const Contour* contour, const double* tolerance) {
    if (!contour) return 0;
    int32_t n = countOf(contour);
    if (n < 3 || !contour_isClosed(contour, tolerance)) return 0;
    const ContourPoint* pts = pointsOf(contour);
    // Sums trapezoids under the straight edges between points, whatever their codes. The square
    // (0,0), (10,0), (10,10), (0,10), (0,0) gives 0 + 0 + 200 + 0 = 200, twice its area, hence 2;
    // run the other way it gives -200, hence 1. No closing edge is added, which is why the contour
    // must be closed.
    double sum = 0;  // twice the signed area
    for (int32_t i = 1; i < n; ++i)
        sum += (pts[i].y + pts[i - 1].y) * (pts[i - 1].x - pts[i].x);
    return sum > 0 ? 2 : sum < 0 ? 1 : 0;
}

int contour_setUserWord(Contour* contour, int32_t value) {
    if (!contour) return CONTOUR_ERR_ARG;
    contour->userWord = value;
    return 0;
}

int contour_resetUserWord(Contour* contour) {
    return contour_setUserWord(contour, -2);
}

int contour_getEnds(const Contour* contour, ContourPoint* first, ContourPoint* last) {
    if (!contour) return CONTOUR_ERR_ARG;
    int32_t n = countOf(contour);
    if (n < 1) return CONTOUR_ERR_ARG;
    // Either pointer may be null when only one end is wanted; with a single point both ends are
    // the same.
    if (first) *first = pointsOf(contour)[0];
    if (last) *last = pointsOf(contour)[n - 1];
    return 0;
}

int contour_reverse(Contour* contour) {
    if (!contour) return CONTOUR_ERR_NULL;
    int32_t n = countOf(contour);
    if (n < 2) return 0;
    // Whole points are turned round, codes included, and then the codes at the ends are put right.
    // Codes 1 4 5 5 3 become 3 5 5 4 1, then 1 5 5 4 3 after the swap, and finally 1 4 5 4 3.
    auto* p = static_cast<ContourPoint*>(arr_getData(contour->points));
    std::reverse(p, p + n);
    // the loop start stays in front and the end code at the back
    std::swap(p[0].code, p[n - 1].code);
    // a closed spline run opens with a 4 again
    if (n > 2 && p[n - 2].code == PT_SPLINE_CLOSED) p[1].code = PT_SPLINE_CLOSED;
    // Turning the run round flips the sign of its area, so the cached orientation must not
    // survive.
    contour->flags |= CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED;
    return 0;
}

int contour_appendContour(Contour* target, Contour* source, uint32_t flags) {
    // A contour cannot be appended to itself: growing the target could move the very points being
    // read.
    if (!target || !source || target == source) return CONTOUR_ERR_ARG;
    // Done before anything is added, so that the source continues from the target's former start.
    if (flags & CONTOUR_APPEND_REVERSE_TARGET) contour_reverse(target);
    int rc = 0;
    int32_t n = countOf(source);
    if (!(flags & CONTOUR_APPEND_BACKWARDS)) {
        int32_t from = 0;
        if (flags & CONTOUR_APPEND_SKIP_FIRST) {
            from = 1;
        } else if (n > 0) {
            // the appended run continues the target's outline instead of starting a loop
            ContourPoint first = pointsOf(source)[0];
            // This changes the source itself, so a source that is not consumed keeps PT_LINE on
            // its first point.
            first.code = PT_LINE;
            contour_setPoint(source, 0, &first);
        }
        if (n > from)
            rc = contour_setPoints(target, countOf(target), pointsOf(source) + from, n - from);
    } else if (flags & CONTOUR_APPEND_CONSUME) {
        // Adding stops at the first failure, and the points added up to then remain in the target.
        // CONTOUR_APPEND_SKIP_FIRST has no effect in this branch.
        for (int32_t i = n - 1; i >= 0 && rc == 0; --i)
            rc = contour_addPoint(target, pointsOf(source) + i);
        if (rc == 0 && n > 0) {
            // The target now ends with the source's first point, whose code may be a loop start;
            // as a line it continues the outline.
            ContourPoint last = pointsOf(target)[countOf(target) - 1];
            last.code = PT_LINE;
            contour_setPoint(target, countOf(target) - 1, &last);
        }
    } else {
        contour_reverse(source);
    }
    // On a failure the source stays: its points are not in the target.
    if (rc < 0) return rc;
    if (flags & CONTOUR_APPEND_CONSUME) contour_destroy(source);
    return 0;
}

// Writing through this pointer sets no flags. contour_recomputeBounds then renews the box and
// curve flags, but not a cached orientation.
ContourPoint* contour_getPointData(const Contour* contour) {
    return contour ? static_cast<ContourPoint*>(arr_getData(contour->points)) : nullptr;
}
