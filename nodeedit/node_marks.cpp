/*
 * Places the marks that point editing refers to, kept in the edited object's NodeEditState, and
 * aligns or scales points. Alignment to the reference box works out an offset and leaves the move
 * to node_transformStep; alignment to the axis and scaling rewrite the records themselves, loop by
 * loop inside one undo step: draw, lock, change, recompute the box, unlock as changed, draw again.
 * Marks are in mm, point records and loop boxes in thousandths of a mm.
 */
#include "nodeedit/node_marks.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_undo.h"

namespace {

constexpr double kDegree = 0.017453292519;

NodeStore* editedStore(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}
NodeEditState* stateOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? obj->nodeEdit : nullptr;
}

// Called once before a loop's records change and once after, to take the old picture off and put
// the new one on; a failed lock must still reach the second call.
void xorLoop(Document* doc, int32_t loop) {
    if (const auto draw = node_screenHooks().xorLoop) draw(doc, loop);
}

// The tablet's buttons that stand for the keys.
bool horizontalMove(const Document* doc) {
    return doc->controlDown || doc->tabletInput == 3;
}
bool verticalMove(const Document* doc) {
    return doc->shiftDown || doc->tabletInput == 4;
}

}  // namespace

double* node_axis(NodeEditState* st, int32_t axis) {
    return axis == NODE_AXIS_MIRROR ? st->mirrorAxis : st->alignAxis;
}

double node_snap(double v, double step, double origin) {
    if (!(step > 0)) return v;
    return origin + std::floor((v - origin) / step + 0.5) * step;
}

void node_initCentre(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    const NodeViewWindow v = node_viewWindow(doc);
    const double x0 = v.x0 * 0.001, x1 = v.x1 * 0.001, y0 = v.y0 * 0.001, y1 = v.y1 * 0.001;
    // Each direction is decided on its own: for a page 210 mm wide, a view from -10 to 300 mm
    // gives 105, a view from 50 to 150 mm gives 100.
    st->centreX = x0 <= 0 && doc->pageWidth <= x1 ? doc->pageWidth / 2 : (x0 + x1) / 2;
    st->centreY = y0 <= 0 && doc->pageHeight <= y1 ? doc->pageHeight / 2 : (y0 + y1) / 2;
}

void node_initAxis(Document* doc, int32_t axis) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    const NodeViewWindow v = node_viewWindow(doc);
    const double x0 = v.x0 * 0.001, x1 = v.x1 * 0.001, y0 = v.y0 * 0.001, y1 = v.y1 * 0.001;
    const double inset = doc->pixelsPerMmX > 0 ? 10 / doc->pixelsPerMmX : 0;
    double* a = node_axis(st, axis);
    a[0] = a[2] = y0 <= 0 && doc->pageHeight <= y1 ? doc->pageHeight / 2 : (y0 + y1) / 2;
    const bool page = x0 <= 0 && doc->pageWidth <= x1;
    a[1] = page ? 0 : x0 + inset;
    a[3] = page ? doc->pageWidth : x1 - inset;
}

int16_t node_setReferenceBox(Document* doc, int16_t useObjectBox) {
    NodeEditState* st = stateOf(doc);
    DocObject* obj = cfile_editedObject(doc);
    if (!st || !obj) return 1;
    SelectionBox box{};
    if (useObjectBox || !node_selectionExtent(doc, &box))
        box =
            SelectionBox{obj->bounds.top, obj->bounds.left, obj->bounds.bottom, obj->bounds.right};
    st->referenceBox[0] = box.top, st->referenceBox[1] = box.left;
    st->referenceBox[2] = box.bottom, st->referenceBox[3] = box.right;
    return 1;
}

// A letter absent from one of the two switches leaves that offset at 0; 'N' is in both. For 'I'
// with a reference from 10 to 50 mm and a selection from 20 to 30 mm, dx is 30 - 25 = 5, passed on
// as 5000.
void node_alignToReference(Document* doc, int32_t code) {
    NodeEditState* st = stateOf(doc);
    SelectionBox sel{};
    if (!st || !node_selectionExtent(doc, &sel)) return;
    const double* box = st->referenceBox;  // top, left, bottom, right
    double dx = 0, dy = 0;
    switch (code) {
        case 'H':
            dx = box[1] - sel.left;
            break;
        case 'J':
            dx = box[3] - sel.right;
            break;
        case 'I':
        case 'N':
            dx = (box[1] + box[3]) / 2 - (sel.left + sel.right) / 2;
            break;
        default:
            break;
    }
    switch (code) {
        case 'K':
            dy = box[0] - sel.top;
            break;
        case 'M':
            dy = box[2] - sel.bottom;
            break;
        case 'L':
        case 'N':
            dy = (box[0] + box[2]) / 2 - (sel.top + sel.bottom) / 2;
            break;
        default:
            break;
    }
    // The transform works on the group table and does nothing without one, so it is built here and
    // freed right after.
    node_buildGroups(doc);
    node_transformStep(doc, UNDO_ALIGN, 0, 0, CentrePoint{}, int32_t(std::trunc(dx * 1000)),
                       int32_t(std::trunc(dy * 1000)), 0);
    node_freeGroups();
}

void node_alignToAxis(Document* doc) {
    NodeEditState* st = stateOf(doc);
    NodeStore* store = editedStore(doc);
    DocObject* obj = cfile_editedObject(doc);
    if (!st || !store) return;
    node_undoBeginLoopsChange(doc, 1, UNDO_ALIGN);
    const double y0 = st->alignAxis[0], x0 = st->alignAxis[1];
    const double X = st->alignAxis[3] - x0, Y = st->alignAxis[2] - y0;
    const bool horizontal = std::fabs(Y) <= 0.001, vertical = std::fabs(X) <= 0.001;
    const bool oblique = !horizontal && !vertical;
    double a = X == 0 && Y == 0 ? 0 : std::atan2(Y, X);
    // Brings the angle above -90 and up to 90 degrees. A half turn flips both sine and cosine,
    // which cancels in the products below, so either direction of the axis gives the same target.
    if (a <= -1.5707963268)
        a += 3.14159265359;
    else if (a > 1.5707963268)
        a -= 3.14159265359;
    // Height of the axis at x = 0, needed only when it is oblique; a vertical one would divide by
    // zero. From x 0, y 10 to x 20, y 20 it is 10.
    const double l = oblique ? y0 - Y * x0 / X : 0;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_SELECTED)) continue;
        xorLoop(doc, L);
        NodePoint* p = nullptr;
        int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) {
            xorLoop(doc, L);
            continue;
        }
        NodeLoop& e = store->nodeLoops[L];
        // Fillers come out first so that the loop below handles real points; they are put back for
        // the new shape afterwards.
        node_removeFillerSlots(p, &e);
        for (int32_t i = 0; i < e.pointSlots; ++i) {
            if (!(p[i].code & NODE_POINT_SELECTED)) continue;
            const int32_t px = p[i].x, py = p[i].y;
            int32_t dx = 0, dy = 0;
            // Horizontal wins when both are held. On the axis of the example above, a point at y =
            // 12 mm gets x = 20 * (12 - 10) / 10 = 4 mm.
            if (horizontalMove(doc)) {
                if (oblique) dx = int32_t(std::trunc(X * (py * 0.001 - l) / Y * 1000)) - px;
            } else if (verticalMove(doc)) {
                if (oblique) dy = int32_t(std::trunc((Y * (px * 0.001) / X + l) * 1000)) - py;
            } else {
                const double u = px - x0 * 1000, v = py - y0 * 1000;
                // t is the negated signed distance from the axis, applied along its normal (-sin
                // a, cos a). With a horizontal axis at y = 10 mm and a point at 14 mm, t and dy
                // are -4000 and dx is 0.
                const double t = -(std::cos(-a) * v + std::sin(-a) * u);
                dx = int32_t(std::trunc(-std::sin(a) * t));
                dy = int32_t(std::trunc(std::cos(a) * t));
            }
            p[i].x += dx;
            p[i].y += dy;
        }
        // Takes p and slot by address and may replace them, so the loop record is looked up again
        // instead of reusing e.
        if (node_insertFillerSlots(obj, &p, &store->nodeLoops[L], &slot) == 1)
            node_fillSplinePoints(p, store->nodeLoops[L].pointSlots);
        node_computeLoopBox(doc, p, &store->nodeLoops[L]);
        dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        xorLoop(doc, L);
    }
    node_undoEndLoopsChange(doc, 1);
    doc_setModified(doc, 1);
    doc->dragOperation = 0;
}

void node_setAxisStraight(Document* doc, int32_t axis, int16_t vertical) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    double* a = node_axis(st, axis);
    if (vertical) {
        a[2] = doc->pageHeight;
        a[3] = a[1];
    } else {
        a[2] = a[0];
        a[3] = doc->pageWidth;
    }
}

void node_clipLineToBox(const double* axis, NodeSegment* out, const SelectionBox& box) {
    const double y0 = axis[0], x0 = axis[1], y1 = axis[2], x1 = axis[3];
    *out = NodeSegment{box.top, box.left, box.bottom, box.right};
    // Comes before the slope, which divides by x0 - x1; coinciding points count as vertical too.
    // The horizontal case must also leave early, because place() divides by the slope.
    if (std::fabs(x0 - x1) < 0.001) {
        out->x0 = out->x1 = x0;
        return;
    }
    if (std::fabs(y0 - y1) < 0.001) {
        out->y0 = out->y1 = y0;
        return;
    }
    const double m = (y0 - y1) / (x0 - x1), e = y0 - m * x0;
    const double lo = std::min(box.left, box.right), hi = std::max(box.left, box.right);
    // Meets the line with one horizontal edge, or with a side when that point lies beyond it. For
    // the line y = x, a top of 100 and sides at 0 and 50, x = 100 is clamped to 50 and y becomes
    // 50.
    auto place = [&](double y, double& px, double& py) {
        px = (y - e) / m;
        py = y;
        if (px < lo || px > hi) {
            px = px < lo ? lo : hi;
            py = m * px + e;
        }
    };
    place(box.top, out->x0, out->y0);
    place(box.bottom, out->x1, out->y1);
}

double node_axisAngle(const double* axis) {
    const double dy = axis[0] - axis[2], dx = axis[1] - axis[3];
    double a = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx) * 57.2957795131;
    // A half turn makes opposite directions of a slanted line read alike: 135 degrees becomes -45,
    // which its reverse already has.
    if (a >= 90)
        a -= 180;
    else if (a <= -90)
        a += 180;
    return a;
}

// The first hit in loop and record order wins, not the nearest. yx is written only on a hit, and
// both ways out unlock the loop, with 0 because nothing changed.
int16_t node_snapToPoint(Document* doc, double* yx) {
    NodeStore* store = editedStore(doc);
    if (!store || !(doc->pixelsPerMmX > 0) || !(doc->pixelsPerMmY > 0)) return 0;
    const int32_t rx = int32_t(NODE_MARK_PIXELS / doc->pixelsPerMmX * 1000);
    const int32_t ry = int32_t(NODE_MARK_PIXELS / doc->pixelsPerMmY * 1000);
    const int32_t cx = int32_t(doc->cursorX * 1000), cy = int32_t(doc->cursorY * 1000);
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        const NodeLoop& e = store->nodeLoops[L];
        if (!(e.flags & NODE_LOOP_VISIBLE) || e.maxX < cx - rx || e.minX > cx + rx ||
            e.maxY < cy - ry || e.minY > cy + ry)
            continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        for (int32_t i = 0; i < e.pointSlots; ++i) {
            if ((p[i].code & 0xF) == NODE_CODE_FILLER) continue;
            if (std::abs(p[i].x - cx) <= rx && std::abs(p[i].y - cy) <= ry) {
                yx[0] = p[i].y * 0.001;
                yx[1] = p[i].x * 0.001;
                dc_unlockLoop(store, slot, 0);
                return 1;
            }
        }
        dc_unlockLoop(store, slot, 0);
    }
    return 0;
}

int16_t node_computeScaleBox(Document* doc) {
    NodeStore* store = editedStore(doc);
    NodeEditState* st = stateOf(doc);
    if (!store || !st) return 0;
    // Reversed extremes, so the first box found replaces all four. Without such a loop they are
    // not stored and the previous scale box stays.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -INT32_MAX, y1 = -INT32_MAX;
    bool any = false;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        const NodeLoop& e = store->nodeLoops[L];
        if (!(e.flags & NODE_LOOP_MARKERS)) continue;
        any = true;
        x0 = std::min(x0, e.minX), x1 = std::max(x1, e.maxX);
        y0 = std::min(y0, e.minY), y1 = std::max(y1, e.maxY);
    }
    if (!any) return 0;
    st->boxMinX = x0, st->boxMaxX = x1, st->boxMinY = y0, st->boxMaxY = y1;
    return 1;
}

// The anchor ax, ay lands on bx, by: with ax = bx = 1000 and sx = 2, x = 3000 becomes 1000 + 2000
// * 2 = 5000.
void node_scaleLoops(Document* doc, int32_t ax, int32_t ay, int32_t bx, int32_t by, double sx,
                     double sy) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    node_undoBeginLoopsChange(doc, 1, UNDO_SCALE);
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_MARKERS)) continue;
        xorLoop(doc, L);
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot >= 0) {
            NodeLoop& e = store->nodeLoops[L];
            // Fillers are scaled along with the points, so the slots need no removal and
            // reinsertion as in node_alignToAxis.
            for (int32_t i = 0; i < e.pointSlots; ++i) {
                p[i].x = bx + int32_t(std::trunc((p[i].x - ax) * sx));
                p[i].y = by + int32_t(std::trunc((p[i].y - ay) * sy));
            }
            node_computeLoopBox(doc, p, &e);
            dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        }
        xorLoop(doc, L);
    }
    node_undoEndLoopsChange(doc, 1);
    doc_setModified(doc, 1);
    doc->dragOperation = 0;
}
