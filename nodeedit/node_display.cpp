/*
 * Gives curve segments three filler records each and places them on a spline, so that a loop's
 * records hold its visible shape as well as its real points. The order for a changed loop is
 * fillers out, fillers in, spline points, box: inserting expects records without fillers, the
 * spline step writes into fillers already there, and the box takes in all records. Records are
 * reached through a locked slot of the object's loop store; inserting can move the loop, so
 * callers go on with the slot and pointer handed back. The spline work arrays are shared, so one
 * run is solved at a time.
 */
#include "nodeedit/node_display.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contour.h"
#include "core/debug_trace.h"
#include "core/spline.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"

namespace {

// The point type sits in the low four bits, apart from the selection bit, so types are compared
// through this mask.
int32_t kind(int32_t code) {
    return code & 0xF;
}
bool isCurve(int32_t code) {
    const int32_t k = kind(code);
    return k == 4 || k == 5;
}
bool isFiller(int32_t code) {
    return kind(code) == NODE_CODE_FILLER;
}

// The module's record: what waits to be told.
UserReports gReports;

NodeStore* storeOf(DocObject* obj) {
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

// One curve run being gathered for the spline: its knots and where its fillers begin.
struct Run {
    int32_t firstSlot = -1;  // the first filler slot of the run
    bool closed = false;
    int32_t knots = 0;  // work points from SPLINE_FIRST_KNOT on
};

}  // namespace

UserReports& node_reports() {
    return gReports;
}

// A view 400 pixels wide at 4 pixels per mm with its origin at 10 mm ends at (100 + 10) * 1000 =
// 110000. A scale of 0 or less counts as 1, which keeps the divisions defined.
NodeViewWindow node_viewWindow(const Document* doc) {
    const double sx = doc->pixelsPerMmX > 0 ? doc->pixelsPerMmX : 1;
    const double sy = doc->pixelsPerMmY > 0 ? doc->pixelsPerMmY : 1;
    return NodeViewWindow{doc->originX * 1000, doc->originY * 1000,
                          ((doc->viewRect.right - doc->viewRect.left) / sx + doc->originX) * 1000,
                          ((doc->viewRect.bottom - doc->viewRect.top) / sy + doc->originY) * 1000};
}

// Expects a loop without fillers: a filler beside a curve point would count as a segment of its
// own and get three more.
int node_insertFillerSlots(DocObject* obj, NodePoint** points, NodeLoop* loop, int32_t* slot) {
    const int32_t n = loop->pointSlots;
    if (n <= 0) return 1;
    NodePoint* p = *points;
    p[0].code = (p[0].code & NODE_POINT_SELECTED) | 1;
    p[n - 1].code = (p[n - 1].code & NODE_POINT_SELECTED) | 2;
    int32_t segments = 0;
    // A segment is curved when either of its ends is a curve point. Codes 1, 3, 4, 2 have two such
    // segments, 3-4 and 4-2, so four records grow to 4 + 3 * 2 = 10.
    for (int32_t j = 1; j < n; ++j)
        if (isCurve(p[j - 1].code) || isCurve(p[j].code)) ++segments;
    if (!segments) return 1;
    const int32_t total = n + NODE_FILLERS_PER_SEGMENT * segments;
    int32_t s = dc_resizeLoop(storeOf(obj), *slot, total + DC_LOCK_MARGIN, &p);
    if (s < 0) return 0;
    *slot = s;
    *points = p;
    // Spreads the records from the back, so that none is overwritten before it has been moved;
    // record 0 stays where it is. The fillers hold their segment's end point until
    // node_fillSplinePoints places them.
    int32_t to = total;
    for (int32_t j = n - 1; j >= 1; --j) {
        // The fillers may land on record j itself: its segment is looked at first.
        const bool curve = isCurve(p[j - 1].code) || isCurve(p[j].code);
        const NodePoint end = p[j];
        p[--to] = end;
        if (curve)
            for (int32_t k = 0; k < NODE_FILLERS_PER_SEGMENT; ++k)
                p[--to] = NodePoint{NODE_CODE_FILLER, end.x, end.y};
    }
    loop->pointSlots = total;
    return 1;
}

// Compacts in place: kept never runs ahead of i, so no record is lost before it is read.
void node_removeFillerSlots(NodePoint* points, NodeLoop* loop) {
    int32_t kept = 0;
    for (int32_t i = 0; i < loop->pointSlots; ++i)
        if (!isFiller(points[i].code)) points[kept++] = points[i];
    loop->pointSlots = kept;
}

namespace {

// Solves the knots gathered and writes the fillers from run.firstSlot on.
void closeRun(NodePoint* points, int32_t count, Run& run) {
    // One knot makes no segment, and without a first slot there is nowhere to write.
    if (run.knots < 2 || run.firstSlot < 0) return;
    SplineWork& w = spline_module().splineWork;
    const int32_t first = SPLINE_FIRST_KNOT, last = first + run.knots - 1;
    const int32_t end = spline_solve(first, last, run.closed ? 1 : 0);
    int32_t at = run.firstSlot;
    for (int32_t j = first; j < end; ++j) {
        const double u = w.chord[j], step = u / 4;
        // Steps at a quarter, a half and three quarters of the chord. The limit of 0.96 keeps
        // rounding from adding a fourth step at the end knot: a chord of 8 gives 2, 4 and 6, and 8
        // is past 7.68. A chord of 0 writes nothing, and its fillers keep the end point they were
        // given on insertion.
        for (double a = step; a < 0.96 * u; a += step) {
            while (at < count && !isFiller(points[at].code))
                ++at;
            if (at >= count) {
                dbg_trace("CLB: psave");
                gReports.keep(NODE_REPORT_FILLER_SLOT);
                return;
            }
            points[at].x = int32_t(w.knotX[j] + a * (w.bx[j] + a * (w.cx[j] + a * w.dx[j])));
            points[at].y = int32_t(w.knotY[j] + a * (w.by[j] + a * (w.cy[j] + a * w.dy[j])));
            ++at;
        }
        // Past the segment's end knot to the next segment's fillers.
        while (at < count && isFiller(points[at].code))
            ++at;
        if (at < count) ++at;
    }
}

}  // namespace

// Gathers each curve run with the real point before it and, unless that is a loop start, the point
// after it, as the segments to both are curved too. With codes 1, 4, 4, 2 and their fillers the
// knots are records 0, 4, 8 and 12, and closeRun fills the nine records between them.
int32_t node_fillSplinePoints(NodePoint* points, int32_t count) {
    if (!spline_workReady() || !points) return count;
    SplineWork& w = spline_module().splineWork;
    // Two entries stay free behind the last knot for a closed run's wrap.
    const int32_t room = w.entries - SPLINE_FIRST_KNOT - 3;
    Run run;
    int32_t previous = -1;  // the last real point
    auto put = [&](const NodePoint& p) {
        const int32_t i = SPLINE_FIRST_KNOT + run.knots++;
        w.knotX[i] = p.x;
        w.knotY[i] = p.y;
    };
    // A piece full: solved up to the knot before record i, and the next piece starts there
    // again, sharing that knot.
    auto nextPiece = [&](int32_t i, int32_t previous) {
        const int32_t slot = std::max(i - NODE_FILLERS_PER_SEGMENT, 0);
        run.closed = false;
        closeRun(points, count, run);
        run = Run{};
        run.firstSlot = slot;
        put(points[previous]);
    };
    for (int32_t i = 0; i < count; ++i) {
        const NodePoint& p = points[i];
        if (isFiller(p.code)) continue;
        const int32_t k = kind(p.code);
        const bool open = run.firstSlot >= 0;
        // A curve point with no real point before it starts no run, as there is no segment leading
        // to it.
        if (isCurve(p.code) && previous >= 0) {
            if (!open) {
                run = Run{};
                run.firstSlot = std::max(i - NODE_FILLERS_PER_SEGMENT, 0);
                // The first curve point of a run decides for the whole run whether it is solved as
                // closed.
                run.closed = k == 4;
                put(points[previous]);
            } else if (run.knots >= room) {
                nextPiece(i, previous);
            }
            put(p);
        } else if (open) {
            // A point of code 1 begins a new outline and is no knot of the run before it; another
            // corner is the run's last knot.
            if (k != 1) {
                if (run.knots >= room) nextPiece(i, previous);
                put(p);
            }
            closeRun(points, count, run);
            run = Run{};
        }
        previous = i;
    }
    // A run that reaches the last record has no corner after it to close it.
    if (run.firstSlot >= 0) closeRun(points, count, run);
    return count;
}

void node_countPoints(const NodePoint* points, NodeLoop* loop) {
    int32_t real = 0, selected = 0;
    for (int32_t i = 0; i < loop->pointSlots; ++i) {
        // Fillers stand in threes, so the first one skips the other two.
        if (points[i].code == NODE_CODE_FILLER) {
            i += NODE_FILLERS_PER_SEGMENT - 1;
            continue;
        }
        ++real;
        if (points[i].code & NODE_POINT_SELECTED) ++selected;
    }
    loop->realPoints = real;
    loop->selectedPoints = selected;
}

// Fillers count as well, since a curve can bulge beyond its knots. Without records the box stays
// inverted, which leaves the union in node_getExtent unchanged. A box that just touches the
// window's edge is visible.
void node_computeLoopBox(const Document* doc, const NodePoint* points, NodeLoop* loop) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -INT32_MAX, y1 = -INT32_MAX;
    for (int32_t i = 0; i < loop->pointSlots; ++i) {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    loop->minX = x0, loop->minY = y0, loop->maxX = x1, loop->maxY = y1;
    const NodeViewWindow v = node_viewWindow(doc);
    const bool outside = x1 < v.x0 || v.x1 < x0 || y1 < v.y0 || v.y1 < y0;
    if (outside)
        loop->flags &= ~NODE_LOOP_VISIBLE;
    else
        loop->flags |= NODE_LOOP_VISIBLE;
}

// With codes 1, filler x 3, 4, filler x 3, 2 a change of record 4 gives 0 and 8. The search back
// may stop at first itself, while the search forward begins behind last.
void node_findCornerNeighbours(const NodePoint* points, int32_t first, int32_t last, int32_t count,
                               int32_t* from, int32_t* to) {
    auto corner = [&](int32_t i) { return !isCurve(points[i].code) && !isFiller(points[i].code); };
    int32_t f = std::min(first, count - 1);
    while (f > 0 && !corner(f))
        --f;
    if (f < 0) f = 0;
    int32_t t = last + 1;
    while (t < count && !corner(t))
        ++t;
    if (from) *from = f;
    if (to) *to = t < count ? t : count - 1;
}

double node_arrowAngle(double xs, double ys, double xn, double yn) {
    // A vertical segment has no slope to divide by; two equal points also get the upward angle.
    if (xn == xs) return yn < ys ? 1.5707963268 : 4.7123889804;
    // The y difference is reversed because the window's y runs down. atan covers the right half
    // only, so directions to the left are turned by pi: from (0, 0) to (-1, -1) gives -pi/4 + pi =
    // 3pi/4. Upward directions to the right come out negative, not above 3pi/2.
    double theta = std::atan((yn - ys) / (xs - xn));
    if (xn < xs) theta += 3.14159265359;
    return theta;
}

int node_loopToContour(Document* doc, int32_t loop, Contour* contour) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !contour) return -1;
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return -1;
    // Codes go over whole, with the selection bit.
    for (int32_t i = 0; i < store->nodeLoops[loop].pointSlots; ++i) {
        if (isFiller(p[i].code)) continue;
        ContourPoint cp{p[i].code, p[i].x * 0.001, p[i].y * 0.001};
        contour_addPoint(contour, &cp);
    }
    dc_unlockLoop(store, slot, 0);
    return 0;
}

int node_contourToLoop(Document* doc, int32_t loop, Contour* contour) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !contour) return -1;
    const int32_t n = contour_query(contour, CONTOUR_Q_COUNT, nullptr);
    NodePoint* p = nullptr;
    int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return -1;
    NodeLoop& e = store->nodeLoops[loop];
    e.pointSlots = 0;
    const int32_t s = dc_resizeLoop(store, slot, n + DC_LOCK_MARGIN, &p);
    if (s < 0) {
        dc_unlockLoop(store, slot, 0);
        return -1;
    }
    slot = s;
    for (int32_t i = 0; i < n; ++i) {
        ContourPoint cp{};
        contour_getPoint(contour, i, &cp);
        // Coordinates are cut, not rounded: 12.3456 mm becomes 12345.
        p[i] = NodePoint{cp.code, int32_t(cp.x * 1000), int32_t(cp.y * 1000)};
    }
    e.pointSlots = n;
    // The insertion may change both p and slot; the steps after it, down to the unlock, use the
    // new ones.
    node_insertFillerSlots(obj, &p, &e, &slot);
    node_fillSplinePoints(p, e.pointSlots);
    node_computeLoopBox(doc, p, &e);
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    return 0;
}
