/*
 * Gathers selected points into groups, runs of neighbouring real points within one loop, and
 * applies edits to them: thinning, trimming, deleting, changing type. One module-wide table holds
 * the groups in loop order, so an edit locks each loop once for all its groups. A group holds
 * record indices, which go stale as soon as fillers are taken out and put in again; the table must
 * therefore be freed and built anew after an edit. Changed loops go through finishLoop, which
 * restores fillers, spline points and box and gives up the lock.
 */
#include "nodeedit/node_groups.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_undo.h"

namespace {

// The hit loop and point held here decide which group a build makes the current one.
NodeGroupModule gModule;

bool isFiller(const NodePoint& p) {
    return (p.code & 0xF) == NODE_CODE_FILLER;
}
bool isCurve(const NodePoint& p) {
    const int32_t c = p.code & 0xF;
    return c == 4 || c == 5;
}
bool isSelected(const NodePoint& p) {
    return (p.code & NODE_POINT_SELECTED) != 0;
}

NodeStore* editedStore(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

// A build over a table not freed: the user is told, the new table replaces the old one.
void tellNotFree() {
    if (!gModule.groups) return;
    node_reports().keep(NODE_REPORT_GROUPS_NOT_FREE, 0, NODE_GROUPS_NOT_FREE_TEXT);
    node_freeGroups();
}

// The groups of one loop's records appended to out.
void scanLoop(const NodePoint* p, int32_t n, int32_t loop, std::vector<PointGroup>& out) {
    // Points 4 and 8, both curve points, selected between corners 0 and 12 give the group 4 .. 8
    // with 3 fillers. The three fillers behind 8 are counted at first and taken off again when 12
    // closes the group.
    bool open = false, allCurve = false, prevCurve = false;
    int32_t prevReal = -1, fillersAfter = 0;
    PointGroup g{};
    // Called before the group is appended, so the size of out is the index it will get.
    auto close = [&](int32_t groupIndex) {
        if (loop == gModule.hitLoop && gModule.hitPoint >= g.first && gModule.hitPoint <= g.last) {
            gModule.currentGroup = groupIndex;
            return true;
        }
        return false;
    };
    for (int32_t i = 0; i < n; ++i) {
        if (isFiller(p[i])) {
            if (open) ++g.fillers, ++fillersAfter;
            continue;
        }
        const bool curve = isCurve(p[i]);
        if (isSelected(p[i])) {
            if (!open) {
                open = true;
                g = PointGroup{i, i, loop, i == 0 ? NODE_GROUP_AT_START : 0u, -1, 0, 0};
                // The segment leading into the group is curved when either of its ends is a curve
                // point.
                if (curve || (prevReal >= 0 && prevCurve)) {
                    g.flags |= NODE_GROUP_CURVE_START;
                    allCurve = curve;
                }
            } else if (!curve) {
                allCurve = false;
            }
            fillersAfter = 0;
        } else if (open) {
            g.last = prevReal;
            g.fillers -= fillersAfter;
            if (!prevCurve) allCurve = false;
            if (prevCurve || curve) {
                g.flags |= NODE_GROUP_CURVE_END;
                // Both outer segments are curved, yet a corner lies among the selected points.
                if ((g.flags & NODE_GROUP_CURVE_START) && !allCurve)
                    g.flags |= NODE_GROUP_MIXED_CURVE;
            }
            if (close(int32_t(out.size())) && (g.flags & 0x30)) g.flags |= NODE_GROUP_HIT_CURVE;
            out.push_back(g);
            open = false;
        }
        prevReal = i;
        prevCurve = curve;
    }
    // A group still open here reaches the loop's last real point. If it also began at record 0, no
    // unselected point has interrupted it and it is the whole loop.
    if (!open) return;
    g.last = prevReal;
    g.fillers -= fillersAfter;
    g.flags |= NODE_GROUP_AT_END;
    const bool current = close(int32_t(out.size()));
    if (g.flags & NODE_GROUP_AT_START)
        g.flags |= NODE_GROUP_WHOLE_LOOP;
    else if (current && (g.flags & NODE_GROUP_CURVE_START))
        g.flags |= NODE_GROUP_HIT_CURVE;
    out.push_back(g);
}

// The table is allocated with calloc because node_freeGroups releases it with free. Without groups
// no table is made.
bool install(const std::vector<PointGroup>& groups) {
    if (groups.empty()) return false;
    auto* table = static_cast<PointGroup*>(std::calloc(groups.size(), sizeof(PointGroup)));
    if (!table) return false;
    std::copy(groups.begin(), groups.end(), table);
    gModule.groups = table;
    gModule.groupCount = int32_t(groups.size());
    return true;
}

// The most curve points in a row a loop keeps: the next one becomes a selected line point.
constexpr int32_t kCurveRunLimit = 198;

// After the selection of a loop's records changed: fillers out and in again, their spline
// points, the box, and the loop unlocked as changed. With limitCurves long curve runs are cut.
void finishLoop(Document* doc, NodeStore* store, int32_t loop, int32_t slot, NodePoint* p,
                bool limitCurves = false) {
    NodeLoop& e = store->nodeLoops[loop];
    // Also drops points that node_deleteSelectedPoints has turned into fillers. It comes before
    // the count below, so that only real points make up a run.
    node_removeFillerSlots(p, &e);
    for (int32_t i = 0, run = 0; limitCurves && i < e.pointSlots; ++i) {
        if (!isCurve(p[i])) {
            // In a run of 400 curve points the 199th and the 398th become line points, since the
            // count starts again after each cut.
            run = 0;
        } else if (++run > kCurveRunLimit) {
            p[i].code = 3 | NODE_POINT_SELECTED;
            run = 0;
        }
    }
    // The loop may move to another slot here; p and slot follow, and the box and the unlock need
    // the new ones. Spline points are computed only when the fillers are in place.
    if (node_insertFillerSlots(cfile_editedObject(doc), &p, &e, &slot) == 1)
        node_fillSplinePoints(p, e.pointSlots);
    node_computeLoopBox(doc, p, &e);
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
}

// Applies mark(points, count, group) to every group, a loop locked once for its groups.
template <typename Mark>
void markGroups(Document* doc, Mark mark) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    for (int32_t gi = 0; gi < gModule.groupCount;) {
        const int32_t loop = gModule.groups[gi].loop;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, loop, &p);
        // Shared by the loop's groups and changed by the mark, so a later group sees what the
        // earlier ones left unselected.
        int32_t unselected =
            store->nodeLoops[loop].realPoints - store->nodeLoops[loop].selectedPoints;
        // Moves past the loop's groups even when it cannot be locked, or the outer loop would not
        // end.
        for (; gi < gModule.groupCount && gModule.groups[gi].loop == loop; ++gi)
            if (slot >= 0) mark(p, gModule.groups[gi], unselected);
        if (slot >= 0) finishLoop(doc, store, loop, slot, p);
    }
    // Freed first, since a build that finds a table reports it as not freed.
    node_freeGroups();
    node_buildGroups(doc);
}

}  // namespace

NodeGroupModule& node_groupModule() {
    return gModule;
}

void node_buildGroups(Document* doc) {
    tellNotFree();
    NodeStore* store = editedStore(doc);
    if (!store) return;
    // The stored run counts tell without locking whether there is anything to gather, and how much
    // room to reserve.
    int32_t runs = 0;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L)
        runs += store->nodeLoops[L].selectedRuns;
    if (runs == 0) return;
    std::vector<PointGroup> groups;
    groups.reserve(size_t(runs));
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_SELECTED)) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        scanLoop(p, store->nodeLoops[L].pointSlots, L, groups);
        dc_unlockLoop(store, slot, 0);
    }
    install(groups);
}

// Needs no lock: one group spans all records of a loop with markers, fillers included, whether its
// points are selected or not.
void node_buildLoopGroups(Document* doc) {
    tellNotFree();
    NodeStore* store = editedStore(doc);
    if (!store) return;
    std::vector<PointGroup> groups;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L)
        if (store->nodeLoops[L].flags & NODE_LOOP_MARKERS)
            groups.push_back(PointGroup{
                0, store->nodeLoops[L].pointSlots - 1, L,
                NODE_GROUP_AT_START | NODE_GROUP_AT_END | NODE_GROUP_WHOLE_LOOP, -1, 0, 0});
    install(groups);
}

// May be called without a table. The null pointer it leaves is what the next build checks.
int node_freeGroups() {
    std::free(gModule.groups);
    gModule.groups = nullptr;
    gModule.groupCount = 0;
    return 0;
}

void node_markThinning(Document* doc, int32_t step) {
    // A step of 0 would pick position 0, which lies before the run's first point.
    if (step < 1) step = 1;
    markGroups(doc, [step](NodePoint* p, const PointGroup& g, int32_t& unselected) {
        std::vector<int32_t> real;
        for (int32_t i = g.first; i <= g.last; ++i)
            if (!isFiller(p[i])) {
                real.push_back(i);
                // Points already unselected are in the count; a group from node_buildLoopGroups
                // can hold such points.
                if (isSelected(p[i])) ++unselected;
                p[i].code &= ~NODE_POINT_SELECTED;
            }
        // Positions count real points of the run from 1; the picks of each end stay step
        // points away from the other end's last pick, the first that cannot ends the run.
        const int32_t n = int32_t(real.size());
        int32_t front = 0, back = n + 1;
        // Picks in turn from the front and the back. Step 2 over ten points selects 2, 9, 4 and 7;
        // the next pick, 6, is only 1 away from 7 and ends it. A pick needs five unselected
        // points, so at least four of the loop's points stay unselected.
        for (bool fromFront = true; unselected >= 5; fromFront = !fromFront) {
            const int32_t pick = fromFront ? front + step : back - step;
            if ((fromFront ? back - pick : pick - front) < step) break;
            p[real[size_t(pick - 1)]].code |= NODE_POINT_SELECTED;
            --unselected;
            (fromFront ? front : back) = pick;
        }
    });
}

// A group of one or two points loses its selection altogether, and a whole loop has no ends to
// trim. markGroups then rebuilds the table, so callers must fetch it again.
void node_trimGroupEnds(Document* doc) {
    markGroups(doc, [](NodePoint* p, const PointGroup& g, int32_t&) {
        if (g.flags & NODE_GROUP_WHOLE_LOOP) return;
        p[g.first].code &= ~NODE_POINT_SELECTED;
        p[g.last].code &= ~NODE_POINT_SELECTED;
    });
}

// Both outputs keep their values when the group does not exist or a curved side has no corner
// beyond it, so the caller presets them.
void node_groupPreviewRange(int32_t group, int32_t* from, int32_t* to, const NodePoint* points,
                            int32_t count) {
    if (group < 0 || group >= gModule.groupCount) return;
    const PointGroup& g = gModule.groups[group];
    auto corner = [&](int32_t i) { return !isFiller(points[i]) && !isCurve(points[i]); };
    // On a curved side a change bends the spline as far as the next corner. On a straight side the
    // neighbouring record is already a real point, because line segments carry no fillers.
    if (g.flags & NODE_GROUP_CURVE_START) {
        for (int32_t i = g.first - 1; i >= 0; --i)
            if (corner(i)) {
                *from = i;
                break;
            }
    } else {
        *from = g.flags & NODE_GROUP_AT_START ? g.first : g.first - 1;
    }
    if (g.flags & NODE_GROUP_CURVE_END) {
        for (int32_t i = g.last + 1; i < count; ++i)
            if (corner(i)) {
                *to = i;
                break;
            }
    } else {
        *to = g.flags & NODE_GROUP_AT_END ? g.last : g.last + 1;
    }
}

// Takes the selected real points only, not the fillers between them. With no loop selected the box
// is left as it was.
int16_t node_selectionExtent(Document* doc, SelectionBox* box) {
    NodeStore* store = editedStore(doc);
    if (!store) return 0;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -INT32_MAX, y1 = -INT32_MAX;
    bool any = false;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_SELECTED)) continue;
        any = true;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        for (int32_t i = 0; i < store->nodeLoops[L].pointSlots; ++i) {
            if (isFiller(p[i]) || !isSelected(p[i])) continue;
            x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
            y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
        }
        dc_unlockLoop(store, slot, 0);
    }
    if (!any) return 0;
    *box = SelectionBox{y1 * 0.001, x0 * 0.001, y0 * 0.001, x1 * 0.001};
    return 1;
}

// Works on the table already built, which the caller must provide. It is not freed here, and its
// indices no longer fit the changed loops.
void node_deleteSelectedPoints(Document* doc, int16_t keepRunEnds) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    if (keepRunEnds) node_trimGroupEnds(doc);
    // Read after the trimming, which replaces the table.
    PointGroup* g = gModule.groups;
    for (int32_t gi = 0; gi < gModule.groupCount;) {
        const int32_t loop = g[gi].loop;
        int32_t end = gi;
        while (end < gModule.groupCount && g[end].loop == loop)
            ++end;
        if (loop < 0) {
            gi = end;
            continue;
        }
        if (g[end - 1].flags & NODE_GROUP_WHOLE_LOOP) {
            // The loops behind the deleted one move down by one, so the groups still to come
            // follow: with loop 2 gone, a group of loop 5 belongs to loop 4.
            dc_deleteLoop(store, loop);
            for (int32_t k = end; k < gModule.groupCount; ++k)
                if (g[k].loop != -1) --g[k].loop;
            gi = end;
            continue;
        }
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, loop, &p);
        if (slot >= 0) {
            const int32_t n = store->nodeLoops[loop].pointSlots;
            // Deleted points are only marked as fillers, so the records keep their indices until
            // finishLoop takes them all out.
            for (int32_t k = end - 1; k >= gi; --k) {
                for (int32_t i = g[k].first; i <= g[k].last && i < n; ++i)
                    p[i].code = NODE_CODE_FILLER;
                // When the loop's first points go and a curve follows, the next real point stands
                // behind three fillers: after a group 0 .. 4 it is record 8. It becomes the new
                // start and keeps its selection bit.
                const uint32_t startCurve = NODE_GROUP_AT_START | NODE_GROUP_CURVE_END;
                if ((g[k].flags & startCurve) == startCurve && g[k].last + 4 < n)
                    p[g[k].last + 4].code = (p[g[k].last + 4].code & ~0xF) | 1;
            }
            // Removing a corner between two curve runs joins them, so the run length is limited
            // here.
            finishLoop(doc, store, loop, slot, p, true);
        }
        gi = end;
    }
}

void node_setPointType(Document* doc, int32_t code) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    node_buildGroups(doc);
    // Opened before the first loop is changed and closed after the last one is unlocked.
    node_undoBeginLoopsChange(doc, 0, UNDO_CHANGE_ID);
    {
        // Its scope ends before the undo step is closed.
        NodeRedrawAll redraw(doc);
        const PointGroup* g = gModule.groups;
        const bool curve = code == 4 || code == 5;
        for (int32_t gi = 0; gi < gModule.groupCount;) {
            const int32_t loop = g[gi].loop;
            int32_t end = gi;
            while (end < gModule.groupCount && g[end].loop == loop)
                ++end;
            NodePoint* p = nullptr;
            const int32_t slot = loop < 0 ? -1 : dc_lockLoop(store, loop, &p);
            if (slot >= 0) {
                // A loop's start and end keep their codes.
                const int32_t n = store->nodeLoops[loop].pointSlots;
                for (int32_t k = gi; k < end; ++k)
                    for (int32_t i = std::max(g[k].first, 1); i <= g[k].last && i < n - 1; ++i)
                        if (!isFiller(p[i])) p[i].code = code | NODE_POINT_SELECTED;
                // Only a change to a curve type can lengthen curve runs, so only then are they
                // cut.
                finishLoop(doc, store, loop, slot, p, curve);
            }
            gi = end;
        }
    }
    node_undoEndLoopsChange(doc, 0);
    if (DocObject* obj = cfile_editedObject(doc); obj && obj->nodeEdit)
        obj->nodeEdit->flags |= NODE_EDIT_CHANGED;
    doc_setModified(doc, 1);
    // finishLoop has set the fillers anew, so the group indices no longer hold.
    node_freeGroups();
}
