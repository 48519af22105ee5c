/*
 * Turns clicks, the rubber band and the select commands into selection bits on points and flags on
 * loops of the edited object. A click looks for a point first and falls back to the nearest
 * segment; the band and the commands go through the loops by box or flag. All of them change point
 * bits through one routine that locks a loop, toggles what differs and then sets the loop's
 * selected flag. The last click is kept in the group module, where a Control click takes it as the
 * other end of its range.
 */
#include "nodeedit/node_select.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_tools.h"

namespace {

NodeStore* editedStore(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

bool isReal(const NodePoint& p) {
    return (p.code & 0xF) != NODE_CODE_FILLER;
}
bool isSelected(const NodePoint& p) {
    return (p.code & NODE_POINT_SELECTED) != 0;
}

// The cursor in 1/1000 mm with the tolerance box around it.
struct Tolerance {
    int32_t x, y, hx, hy;
    bool holds(int32_t px, int32_t py) const {
        return std::abs(px - x) <= hx && std::abs(py - y) <= hy;
    }
    bool overlaps(const NodeLoop& e) const {
        return e.maxX >= x - hx && e.minX <= x + hx && e.maxY >= y - hy && e.minY <= y + hy;
    }
};
Tolerance toleranceOf(const Document* doc) {
    // Pixels become 1/1000 mm: at 10 pixels per mm the 5 pixels are 0.5 mm, so 500. A scale of
    // zero or less gives 0, which avoids the division and leaves only exact hits.
    auto half = [](double scale) {
        return scale > 0 ? int32_t(NODE_HIT_PIXELS / scale * 1000) : 0;
    };
    return Tolerance{int32_t(doc->cursorX * 1000), int32_t(doc->cursorY * 1000),
                     half(doc->pixelsPerMmX), half(doc->pixelsPerMmY)};
}

// The angle opposite side c of a triangle with sides a and b beside it, from the squares.
double angleOf(double a2, double b2, double c2) {
    // Law of cosines; the caller rules out sides of 0 first. Rounding can push the quotient just
    // past 1 or -1, where acos has no result, so values near both ends are answered directly.
    const double cosine = (a2 + b2 - c2) / (2 * std::sqrt(a2) * std::sqrt(b2));
    if (cosine >= 0.99999) return 0;
    if (cosine < -0.9999) return M_PI;
    return std::acos(cosine);
}
// About 77 degrees. Close to a segment, a cursor alongside it sees the two ends far apart, while
// one beyond an end sees them close together and is refused.
constexpr double kBetweenEnds = 1.34711;  // radians at the cursor

// Sets every point of the loop that want(index, point) answers for to selected (or not) and
// the loop's selected flag from what it holds after. Whether anything changed.
template <typename Want>
bool applyToLoop(NodeStore* store, int32_t L, Want want) {
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, L, &p);
    if (slot < 0) return false;
    NodeLoop& e = store->nodeLoops[L];
    bool changed = false;
    for (int32_t i = 0; i < e.pointSlots; ++i) {
        if (!isReal(p[i])) continue;
        const int w = want(i, p[i]);  // 1 select, 0 deselect, -1 leave
        if (w < 0 || (w == 1) == isSelected(p[i])) continue;
        p[i].code ^= NODE_POINT_SELECTED;
        changed = true;
    }
    dc_unlockLoop(store, slot, changed ? uint32_t(DC_SLOT_CHANGED) : 0u);
    // selectedPoints is not counted in this routine, so the flag is taken from it only after the
    // unlock has handed the changed points back.
    if (e.selectedPoints > 0)
        e.flags |= NODE_LOOP_SELECTED;
    else
        e.flags &= ~uint32_t(NODE_LOOP_SELECTED);
    return changed;
}

void hideMarkers(NodeStore* store, int32_t L) {
    applyToLoop(store, L, [](int32_t, const NodePoint&) { return 0; });
    store->nodeLoops[L].flags &= ~uint32_t(NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
}

// With -1 here the next Control click finds no earlier end and selects a single point.
void resetLastClick() {
    node_groupModule().lastClickLoop = node_groupModule().lastClickPoint = -1;
}

}  // namespace

// Takes each pair of neighbouring records as a segment, in 1/1000 mm, and keeps the nearest one
// alongside the cursor. On a miss the state's loop and point become -1 and its hit position stays
// as it was.
int32_t node_hitSegment(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = editedStore(doc);
    NodeEditState* st = obj ? obj->nodeEdit : nullptr;
    if (!store || store->nodeLoopCount == 0) return -1;
    const Tolerance t = toleranceOf(doc);
    const double cx = t.x, cy = t.y;
    double best = HUGE_VAL;
    int32_t bestLoop = -1, bestPoint = -1;
    int16_t onPoint = 0;
    NodePoint bp{}, bq{};
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!t.overlaps(store->nodeLoops[L])) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        for (int32_t i = 0; i + 1 < store->nodeLoops[L].pointSlots; ++i) {
            const NodePoint& P = p[i];
            const NodePoint& Q = p[i + 1];
            const double d1 = (cx - Q.x) * (cx - Q.x) + (cy - Q.y) * (cy - Q.y);
            const double d2 = (P.x - cx) * (P.x - cx) + (P.y - cy) * (P.y - cy);
            const double d3 = double(P.x - Q.x) * (P.x - Q.x) + double(P.y - Q.y) * (P.y - Q.y);
            // A side of zero would make angleOf divide by zero, so such a pair is skipped before
            // the call.
            if (d1 == 0 || d2 == 0 || d3 == 0 || angleOf(d1, d2, d3) <= kBetweenEnds) continue;
            // The sine of the angle at Q times the side from Q to the cursor is the perpendicular
            // distance. With P (0, 0), Q (10000, 0) and the cursor at (5000, 300) the angle at the
            // cursor is about 3.02, the side about 5009 and the distance 300.
            const double dist = std::sin(angleOf(d1, d3, d2)) * std::sqrt(d1);
            if (dist >= best) continue;
            best = dist;
            bestLoop = L;
            bp = P, bq = Q;
            bestPoint = i;
            onPoint = t.holds(P.x, P.y) ? 1 : 0;
            if (!onPoint && t.holds(Q.x, Q.y)) onPoint = 1, bestPoint = i + 1;
        }
        dc_unlockLoop(store, slot, 0);
    }
    // best is in 1/1000 mm and is compared in pixels: at 10 pixels per mm, 300 is 3 pixels and a
    // hit, 600 is 6 and a miss.
    if (bestLoop >= 0 && best / 1000 * doc->pixelsPerMmX > NODE_HIT_PIXELS) bestLoop = -1;
    if (st) {
        st->currentLoop = bestLoop;
        st->currentPoint = bestLoop >= 0 ? bestPoint : -1;
        if (bestLoop >= 0) {
            // The foot of the perpendicular: the cursor moved along the segment's normal.
            const double dx = bp.x - bq.x, dy = bp.y - bq.y, len = std::hypot(dx, dy);
            // The unit normal; len is not 0, because pairs with d3 of 0 were skipped. In the
            // example above it is (0, 1), s is -300 and the foot (5000, 0).
            const double nx = dy / len, ny = -dx / len;
            const double s = (bp.x - cx) * nx + (bp.y - cy) * ny;
            st->hitX = cx + s * nx;
            st->hitY = cy + s * ny;
            st->hitOnPoint = onPoint;
        }
    }
    return bestLoop;
}

// A point in the tolerance box wins over any segment, and among loops the first in store order is
// taken. Without clickSelects in the tool's row nothing changes.
int32_t node_clickPoint(Document* doc) {
    const NodeToolRow* row = node_toolRow(doc->tool);
    NodeStore* store = editedStore(doc);
    if (!row || !row->clickSelects || !store) return -1;
    NodeGroupModule& m = node_groupModule();
    const Tolerance t = toleranceOf(doc);
    int32_t hitLoop = -1, hitPoint = -1;
    for (int32_t L = 0; L < store->nodeLoopCount && hitLoop < 0; ++L) {
        const uint32_t shown = NODE_LOOP_MARKERS | NODE_LOOP_VISIBLE;
        if ((store->nodeLoops[L].flags & shown) != shown) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        const int32_t n = store->nodeLoops[L].pointSlots;
        for (int32_t k = 0; k < n; ++k) {
            // Control searches from the end. Where records 0 and 4 of a five-record loop share a
            // spot, a plain click takes 0 and a Control click 4, so after a click on 1 the range
            // is 1 to 4, not 0 to 1.
            const int32_t i = doc->controlDown ? n - 1 - k : k;
            if (isReal(p[i]) && t.holds(p[i].x, p[i].y)) {
                hitLoop = L, hitPoint = i;
                break;
            }
        }
        dc_unlockLoop(store, slot, 0);
    }
    if (hitLoop < 0) {
        const int32_t L = node_hitSegment(doc);
        if (L >= 0) {
            NodeLoop& e = store->nodeLoops[L];
            // Shift switches the markers of this loop alone, and hiding them also deselects its
            // points. Without Shift the other loops lose their markers and selection.
            if (doc->shiftDown) {
                if (e.flags & NODE_LOOP_MARKERS)
                    hideMarkers(store, L);
                else
                    e.flags |= NODE_LOOP_MARKERS;
            } else {
                e.flags |= NODE_LOOP_MARKERS;
                for (int32_t o = 0; o < store->nodeLoopCount; ++o)
                    if (o != L && (store->nodeLoops[o].flags & NODE_LOOP_MARKERS))
                        hideMarkers(store, o);
            }
        }
        m.lastClickLoop = L;
        m.lastClickPoint = -1;
        return L;
    }
    m.hitLoop = hitLoop;
    m.hitPoint = hitPoint;
    bool wasSelected = false;
    {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, hitLoop, &p);
        if (slot >= 0) {
            wasSelected = isSelected(p[hitPoint]);
            dc_unlockLoop(store, slot, 0);
        }
    }
    if (doc->shiftDown) {
        applyToLoop(store, hitLoop,
                    [&](int32_t i, const NodePoint&) { return i == hitPoint ? !wasSelected : -1; });
    } else if (doc->controlDown) {
        if (!wasSelected) {
            int32_t from = hitPoint, to = hitPoint;
            // The range runs in record order between the last clicked point and this one, both
            // included: 6 and then 2 select 2 to 6. Points outside it keep their state.
            if (m.lastClickLoop == hitLoop && m.lastClickPoint >= 0) {
                from = std::min(hitPoint, m.lastClickPoint);
                to = std::max(hitPoint, m.lastClickPoint);
            }
            applyToLoop(store, hitLoop,
                        [&](int32_t i, const NodePoint&) { return i >= from && i <= to ? 1 : -1; });
        }
    } else if (!wasSelected) {
        // Reached only when the hit point was not selected: a plain click on a selected point
        // keeps the whole selection.
        for (int32_t L = 0; L < store->nodeLoopCount; ++L)
            if (store->nodeLoops[L].selectedPoints > 0 || L == hitLoop)
                applyToLoop(store, L, [&](int32_t i, const NodePoint&) {
                    return L == hitLoop && i == hitPoint ? 1 : 0;
                });
    }
    m.lastClickLoop = hitLoop;
    m.lastClickPoint = hitPoint;
    return hitLoop;
}

void node_selectInRect(Document* doc) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    const int32_t x0 = int32_t(std::min(doc->pressX, doc->bandX) * 1000);
    const int32_t x1 = int32_t(std::max(doc->pressX, doc->bandX) * 1000);
    const int32_t y0 = int32_t(std::min(doc->pressY, doc->bandY) * 1000);
    const int32_t y1 = int32_t(std::max(doc->pressY, doc->bandY) * 1000);
    const bool add = doc->shiftDown != 0;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        NodeLoop& e = store->nodeLoops[L];
        // A hidden loop counts as outside, so without Shift it is deselected like one the band
        // misses.
        const bool inside = (e.flags & NODE_LOOP_VISIBLE) && e.maxX >= x0 && e.minX <= x1 &&
                            e.maxY >= y0 && e.minY <= y1;
        if (inside) {
            const bool changed = applyToLoop(store, L, [&](int32_t, const NodePoint& p) {
                const bool in = p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
                // With Shift a point outside the band answers -1 and keeps its state; otherwise 0
                // deselects it.
                return in ? 1 : add ? -1 : 0;
            });
            if (changed) e.flags |= NODE_LOOP_MARKERS;
        } else if (!add && (e.flags & NODE_LOOP_MARKERS) && (e.flags & NODE_LOOP_SELECTED)) {
            applyToLoop(store, L, [](int32_t, const NodePoint&) { return 0; });
        }
    }
    resetLastClick();
}

void node_setLoopSelection(Document* doc, int32_t loop, int16_t select, int16_t showMarkers) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    if (select) showMarkers = 1;
    const int32_t from = loop < 0 ? 0 : loop;
    // An index past the last loop gives an empty range and changes nothing.
    const int32_t to = loop < 0 ? store->nodeLoopCount : std::min(loop + 1, store->nodeLoopCount);
    for (int32_t L = from; L < to; ++L) {
        NodeLoop& e = store->nodeLoops[L];
        if (showMarkers)
            e.flags |= NODE_LOOP_MARKERS;
        else
            e.flags &= ~uint32_t(NODE_LOOP_MARKERS);
        if (!select && !(e.flags & NODE_LOOP_SELECTED)) continue;
        applyToLoop(store, L, [&](int32_t, const NodePoint&) { return select ? 1 : 0; });
    }
}

void node_selectAll(Document* doc, int16_t select) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    // select is passed on as showMarkers too, so 0 hides the markers as well as deselecting.
    for (int32_t L = 0; L < store->nodeLoopCount; ++L)
        if (select || (store->nodeLoops[L].flags & NODE_LOOP_MARKERS))
            node_setLoopSelection(doc, L, select, select);
    resetLastClick();
}

int16_t node_deselectAll(Document* doc, int16_t keepMarkers) {
    if (doc->shiftDown) return 0;
    NodeStore* store = editedStore(doc);
    if (store)
        for (int32_t L = 0; L < store->nodeLoopCount; ++L)
            if (store->nodeLoops[L].flags & NODE_LOOP_MARKERS)
                node_setLoopSelection(doc, L, 0, keepMarkers);
    resetLastClick();
    return 1;
}
