// The draw-points tool. The loop being drawn stays locked while it is drawn; on screen it shows
// as the markers of its points (not the live one), the fixed stretches before and after the run
// around the live point as single segments, and that run (the live segment) in blue. Every piece
// is drawn in XOR on its own, so that what the changes draw and what a repaint draws agree.
#include "nodeedit/ui/node_draw_tool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/node_store.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/node_undo.h"
#include "nodeedit/ui/node_mode.h"
#include "nodeedit/ui/point_dialog.h"

namespace {

// The bits above the low 24 are masked off when the pen is made, so this draws as plain black.
constexpr COLOR kBlack = 0x7000000;
constexpr COLOR kLive = 255;
constexpr int32_t kLoopSize = DC_SLOT_SIZES[0];
// The longest row of curve points allowed on either side of a new one; beyond it node_drawAddPoint
// makes the new point a PT_BREAK.
constexpr int32_t kCurveLimit = 198;
constexpr int32_t kHistoryStart = 1500;
// A live point at x 5000 on top of its curve neighbour is moved to x 4998.
constexpr int32_t kNudge = 2;  // 1/1000 mm between two curve points on one place
// normalise borrows the selection bit to find the live point again and takes the first record that
// has it, so no other point of the loop may be selected while it is drawn.
constexpr int32_t kMark = NODE_POINT_SELECTED;

int32_t kindOf(int32_t code) {
    return code & 0xF;
}
bool isCurve(int32_t code) {
    return kindOf(code) == 4 || kindOf(code) == 5;
}
bool isFiller(int32_t code) {
    return kindOf(code) == NODE_CODE_FILLER;
}

// Built afresh in each entry function. p() and loop() read through the state each time because
// putting fillers in may replace lockedPoints and lockedSlot; don't keep a reference to a point
// across normalise.
struct Tool {
    Document* doc;
    DocObject* obj;
    NodeEditState* st;
    NodeStore* store;
    bool ok() const { return st != nullptr; }
    bool drawing() const { return st && st->drawLoop >= 0 && st->lockedPoints; }
    NodePoint* p() const { return st->lockedPoints; }
    NodeLoop& loop() const { return store->nodeLoops[st->drawLoop]; }
    int32_t count() const { return loop().pointSlots; }
};

// Without a document, an edited object or its edit state, st stays null and ok() is false.
Tool toolOf(Document* doc) {
    Tool t{doc, nullptr, nullptr, nullptr};
    if (!doc) return t;
    t.obj = cfile_editedObject(doc);
    if (!t.obj || !t.obj->nodeEdit) return t;
    t.st = t.obj->nodeEdit;
    t.store = &t.obj->kindData.pointData.nodeStore;
    return t;
}

void refresh(Document* doc) {
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    if (doc->viewFlags & VIEW_F_STATUS)
        docsvc_do<&DocViewServices::updateStatusLine>("updateStatusLine", doc);
}

int32_t screenOf(Document* doc, const NodePoint& p) {
    int32_t s = 0;
    node_toScreen(doc, &p, &s, 1);
    return s;
}

// The pieces of the display, each in XOR.
void xorMarker(const Tool& t, int32_t i) {
    if (!t.doc->window || isFiller(t.p()[i].code)) return;
    const int32_t s = screenOf(t.doc, t.p()[i]);
    showPointCodes(t.doc->window, &t.p()[i], &s, 1);
}

void xorSegments(const Tool& t, int32_t from, int32_t to) {
    if (!t.doc->window) return;
    // The index to names the last point itself: from 2 to 4 draws 2-3 and 3-4, and equal bounds
    // draw nothing.
    for (int32_t i = from; i < to; ++i) {
        const int32_t s[2] = {screenOf(t.doc, t.p()[i]), screenOf(t.doc, t.p()[i + 1])};
        node_drawPolyline(t.doc->window, s, 2, kBlack, nullptr);
    }
}

void xorPreview(const Tool& t) {
    if (!t.doc->window) return;
    const int32_t from = t.st->drawRunFirst, n = t.st->drawRunLast - from + 1;
    // A run of one point, as right after the first point is placed, has no segment to show.
    if (n < 2) return;
    std::vector<int32_t> s(static_cast<size_t>(n));
    node_toScreen(t.doc, t.p() + from, s.data(), n);
    node_drawPolyline(t.doc->window, s.data(), n, kLive, nullptr);
}

// The live segment taken away when it is on the screen.
void hidePreview(const Tool& t) {
    // XOR erases only what was drawn with the same points and run bounds, so callers hide the live
    // segment first and change the loop afterwards. The flag keeps a second hide from drawing it
    // again.
    if (!(t.st->drawFlags & NODE_DRAW_PREVIEW_OFF)) {
        NodeViewClip clip(t.doc);
        xorPreview(t);
    }
    t.st->drawFlags |= NODE_DRAW_PREVIEW_OFF;
}

void showPreview(const Tool& t) {
    if (!(t.st->drawFlags & NODE_DRAW_PREVIEW_OFF)) return;
    NodeViewClip clip(t.doc);
    xorPreview(t);
    t.st->drawFlags &= ~NODE_DRAW_PREVIEW_OFF;
}

// Everything but the live segment.
void xorFixed(const Tool& t) {
    // Called once more it erases, provided the points, drawLive and the run bounds are still those
    // of the first call.
    NodeViewClip clip(t.doc);
    const int32_t n = t.count();
    for (int32_t i = 0; i < n; ++i)
        if (i != t.st->drawLive) xorMarker(t, i);
    xorSegments(t, 0, t.st->drawRunFirst);
    xorSegments(t, t.st->drawRunLast, n - 1);
}

// The run around the live point: from the last point before it that is no curve point to the
// first such point after it.
void computeRun(const Tool& t) {
    // Moving the live point reshapes the curve through neighbouring curve points, so the run
    // reaches past them. With a start at 0, a curve point at 4 and the live point at 8, the run is
    // 0 to 8; a plain point at 4 would make it 4 to 8. Where no such point exists, the loop's end
    // bounds the run.
    const int32_t live = t.st->drawLive, n = t.count();
    int32_t first = 0, last = n - 1;
    for (int32_t i = live - 1; i >= 0; --i)
        if (!isCurve(t.p()[i].code) && !isFiller(t.p()[i].code)) {
            first = i;
            break;
        }
    for (int32_t i = live + 1; i < n; ++i)
        if (!isCurve(t.p()[i].code) && !isFiller(t.p()[i].code)) {
            last = i;
            break;
        }
    t.st->drawRunFirst = first;
    t.st->drawRunLast = last;
}

void fillRange(const Tool& t, int32_t from, int32_t to) {
    // Both bounds are included, so a single point leaves nothing to fill.
    if (to > from) node_fillSplinePoints(t.p() + from, to - from + 1);
}

// Fillers taken out and put back by the rule; the live point (marked) is found again.
void normalise(const Tool& t) {
    // The indices shift while fillers go and come, so the live point is tagged first and drawLive
    // and the run are worked out again afterwards. Anything drawn with the old indices has to be
    // erased before this.
    t.p()[t.st->drawLive].code |= kMark;
    node_removeFillerSlots(t.p(), &t.loop());
    node_insertFillerSlots(t.obj, &t.st->lockedPoints, &t.loop(), &t.st->lockedSlot);
    for (int32_t i = 0; i < t.count(); ++i)
        if (t.p()[i].code & kMark) {
            t.p()[i].code &= ~kMark;
            t.st->drawLive = i;
            break;
        }
    computeRun(t);
}

// k slots opened at index at; the records from there move up.
bool openSlots(const Tool& t, int32_t at, int32_t k) {
    // Changes nothing when the slot lacks room. The opened records keep stale contents until the
    // caller writes them, and drawLive and the run bounds are not adjusted here.
    const int32_t n = t.count();
    if (n + k > t.store->nodeSlots[t.st->lockedSlot].capacity) return false;
    std::memmove(t.p() + at + k, t.p() + at, sizeof(NodePoint) * size_t(n - at));
    t.loop().pointSlots = n + k;
    return true;
}

void setOrigin(NodeEditState* st, const NodePoint& p) {
    st->drawOriginX = p.x * 0.001;
    st->drawOriginY = p.y * 0.001;
}

// The status line shows the cursor's distance from the last fixed point, in the document's unit.
void showOffset(Document* doc, NodeEditState* st) {
    const double f = ui_unitFactor(doc->unit);
    doc->statusValues[2] = (doc->cursorX - st->drawOriginX) * f;
    doc->statusValues[3] = (doc->cursorY - st->drawOriginY) * f;
}

void snapCursor(Document* doc) {
    if (!doc->controlDown) return;
    double yx[2] = {};
    // The result comes as y first, then x.
    if (node_snapToPoint(doc, yx)) doc->cursorY = yx[0], doc->cursorX = yx[1];
}

int32_t micro(double mm) {
    // Cuts towards zero: 1.2349 mm becomes 1234.
    return int32_t(std::trunc(mm * 1000.0));
}

// Curve points directly before (dir -1) or after (dir 1) index i, fillers skipped.
int32_t curveRow(const Tool& t, int32_t i, int32_t dir) {
    // Counts points, not slots, and stops at the first point that is no curve point.
    int32_t c = 0;
    for (int32_t j = i + dir; j >= 0 && j < t.count(); j += dir) {
        const int32_t code = t.p()[j].code;
        if (isFiller(code)) continue;
        if (!isCurve(code) || j == t.st->drawLive) break;
        ++c;
    }
    return c;
}

// The buffer doubles from 1500 records. If it cannot grow, the old buffer stays and the point goes
// unrecorded.
void record(NodeEditState* st, const NodePoint& p) {
    if (st->drawHistoryPos >= st->drawHistoryCap) {
        const int32_t cap = st->drawHistoryCap ? st->drawHistoryCap * 2 : kHistoryStart;
        void* grown = std::realloc(st->drawHistory, sizeof(NodePoint) * size_t(cap));
        if (!grown) return;
        st->drawHistory = static_cast<NodePoint*>(grown);
        st->drawHistoryCap = cap;
    }
    st->drawHistory[st->drawHistoryPos++] = p;
    // A newly set point ends the redo list: whatever was undone before it can no longer be brought
    // back.
    st->drawHistoryTop = st->drawHistoryPos;
}

// The loop is done: it shows as the other loops do, and its step is closed.
void finishLoop(const Tool& t) {
    // Kept because drawLoop is cleared before the step is closed and the loop redrawn. Callers
    // must have erased the live segment and the fixed pieces, since node_drawLoops now draws the
    // loop whole in XOR.
    const int32_t loop = t.st->drawLoop;
    node_computeLoopBox(t.doc, t.p(), &t.loop());
    dc_unlockLoop(t.store, t.st->lockedSlot, DC_SLOT_CHANGED);
    t.st->lockedSlot = -1;
    t.st->lockedPoints = nullptr;
    t.st->drawLoop = -1;
    node_undoEndLoopChange(t.doc, loop);
    node_drawLoops(t.doc, loop, int16_t(t.store->nodeLoops[loop].flags & NODE_LOOP_MARKERS), 1);
    if (t.doc->window) xvt_dwin_set_draw_mode(t.doc->window, M_COPY);
    // The point history belongs to the open loop only; from here the document's undo step covers
    // it.
    t.st->drawHistoryPos = t.st->drawHistoryTop = 0;
    if (t.obj) t.st->flags |= NODE_EDIT_CHANGED;
    doc_setModified(t.doc, 1);
    refresh(t.doc);
}

// Removes the last fixed point; the loop goes when no point is left.
void removeLast(const Tool& t) {
    const int32_t live = t.st->drawLive;
    // A curve stretch has three fillers, so the last fixed point is four slots back: live 8 with
    // fillers at 5 to 7 gives 4. Without fillers it is the slot before.
    const int32_t r = live >= 4 && isFiller(t.p()[live - 1].code) ? live - 4 : live - 1;
    if (r < 0) return;
    hidePreview(t);
    {
        NodeViewClip clip(t.doc);
        xorMarker(t, r);
        // When the run starts at the point being removed, the stretch before it was drawn as fixed
        // segments. It joins the live run now, so it is erased here; otherwise it was part of the
        // preview already hidden.
        if (t.st->drawRunFirst == r) {
            int32_t first = 0;
            for (int32_t i = r - 1; i >= 0; --i)
                if (!isCurve(t.p()[i].code) && !isFiller(t.p()[i].code)) {
                    first = i;
                    break;
                }
            xorSegments(t, first, r);
        }
    }
    // As a filler, the point is taken out by normalise together with the real fillers.
    t.p()[r].code = NODE_CODE_FILLER;
    NodePoint& l = t.p()[live];
    l.code = (l.code & ~0xF) | (live == t.count() - 1 ? PT_LINE : t.st->drawCode);
    normalise(t);
    // Only the live point is left, so the loop is deleted. drawLoop at -1 tells node_drawUndoPoint
    // to drop the undo step too.
    if (t.count() < 2) {
        const int32_t loop = t.st->drawLoop;
        dc_unlockLoop(t.store, t.st->lockedSlot, 0);
        dc_deleteLoop(t.store, loop);
        t.st->lockedSlot = -1;
        t.st->lockedPoints = nullptr;
        t.st->drawLoop = -1;
        return;
    }
    const int32_t before = t.st->drawLive >= 4 && isFiller(t.p()[t.st->drawLive - 1].code)
                               ? t.st->drawLive - 4
                               : t.st->drawLive - 1;
    if (before >= 0) setOrigin(t.st, t.p()[before]);
    fillRange(t, t.st->drawRunFirst, t.st->drawRunLast);
    showPreview(t);
}

}  // namespace

bool node_drawStart(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.ok()) return false;
    node_buildGroups(doc);
    const NodeGroupModule& g = node_groupModule();
    // Drawing can continue from one selected point at most; more groups, or a group of several
    // points, are refused.
    if (g.groupCount > 1 || (g.groupCount == 1 && g.groups[0].first != g.groups[0].last)) {
        node_freeGroups();
        ui_messageId(NODE_STR_SEVERAL_GROUPS);
        return false;
    }
    t.st->drawCode = PT_LINE;
    t.st->drawLoop = -1;
    t.st->drawFlags = NODE_DRAW_ACTIVE;
    if (g.groupCount == 1 && g.groups[0].loop >= 0) {
        const int32_t loop = g.groups[0].loop, s = g.groups[0].first;
        // The undo step opens before the first change to the loop.
        node_undoBeginLoopChange(doc, loop, 0, 4);
        const uint32_t shown = t.store->nodeLoops[loop].flags;
        // Draws the loop a second time to take it off the screen; xorFixed shows it again in the
        // tool's own pieces. The marker flag is read before it is forced on below.
        node_drawLoops(doc, loop, int16_t(shown & NODE_LOOP_MARKERS), 1);
        NodePoint* p = nullptr;
        int32_t slot = dc_lockLoop(t.store, loop, &p);
        if (slot >= 0) {
            const int32_t grown = dc_resizeLoop(t.store, slot, kLoopSize, &p);
            // If the slot cannot be enlarged the old one stays in use, and openSlots then checks
            // the room.
            if (grown >= 0) slot = grown;
            t.st->lockedSlot = slot;
            t.st->lockedPoints = p;
            t.st->drawLoop = loop;
            t.loop().flags |= NODE_LOOP_MARKERS | NODE_LOOP_VISIBLE;
            // A copy, because the offset origin is set from it after the selection bit is cleared.
            const NodePoint sel = p[s];
            // Must be cleared before normalise, which would otherwise take this point for the live
            // one.
            p[s].code &= ~NODE_POINT_SELECTED;
            t.st->drawLive = s + 1;
            if (openSlots(t, s + 1, 1))
                p[s + 1] = NodePoint{t.st->drawCode, micro(doc->cursorX), micro(doc->cursorY)};
            setOrigin(t.st, sel);
            normalise(t);
            fillRange(t, 0, t.count() - 1);
            xorFixed(t);
            // Nothing of the live segment is drawn yet; the first cursor move shows it.
            t.st->drawFlags |= NODE_DRAW_PREVIEW_OFF;
            if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
        }
    }
    node_freeGroups();
    doc->dragOperation = NODE_OP_CAPTURE;
    t.st->drawHistoryPos = t.st->drawHistoryTop = 0;
    refresh(doc);
    return true;
}

void node_drawTrack(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.drawing()) return;
    // Erased with the old position, before the live point moves.
    hidePreview(t);
    const int32_t live = t.st->drawLive, n = t.count();
    NodePoint& l = t.p()[live];
    // At the loop's end the live point is a line point whatever code is chosen; drawCode takes
    // effect there when the point is fixed.
    l.code = (l.code & ~0xF) | (live == n - 1 ? PT_LINE : t.st->drawCode);
    snapCursor(doc);
    l.x = micro(doc->cursorX);
    l.y = micro(doc->cursorY);
    // Two curve points never lie on one place.
    if (live >= 4 && isFiller(t.p()[live - 1].code) && t.p()[live - 4].x == l.x &&
        t.p()[live - 4].y == l.y)
        l.x -= kNudge;
    else if (live + 4 < n && isFiller(t.p()[live + 1].code) && t.p()[live + 4].x == l.x &&
             t.p()[live + 4].y == l.y)
        l.x -= kNudge;
    fillRange(t, t.st->drawRunFirst, t.st->drawRunLast);
    showPreview(t);
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
    showOffset(doc, t.st);
}

// Fixes a point at the cursor and opens a new live point behind it. Gives 0 when nothing was
// added. rec is 0 from redo, which keeps the history itself.
int node_drawAddPoint(Document* doc, int16_t rec) {
    Tool t = toolOf(doc);
    if (!t.ok()) return 0;
    snapCursor(doc);
    const int32_t X = micro(doc->cursorX), Y = micro(doc->cursorY);
    if (t.drawing()) {
        const int32_t c = t.st->drawLive, n = t.count();
        // The neighbour to compare with: a second press on the same place adds nothing, and
        // returning before hidePreview leaves the screen as it was.
        int32_t nb = -1;
        if (c >= 4 && isFiller(t.p()[c - 1].code))
            nb = c - 4;
        else if (isCurve(t.st->drawCode) && c > 0)
            nb = c - 1;
        else if (c + 1 < n && isFiller(t.p()[c + 1].code) && c + 4 < n)
            nb = c + 4;
        else if (c > 0)
            nb = c - 1;
        else if (c + 1 < n)
            nb = c + 1;
        if (nb >= 0 && t.p()[nb].x == X && t.p()[nb].y == Y) return 0;
        // Up to seven slots are opened below: three fillers before the point, then three more and
        // the live point behind it.
        if (t.count() + 8 > t.store->nodeSlots[t.st->lockedSlot].capacity) {
            sys_beep();
            return 0;
        }
        hidePreview(t);
    } else {
        const int32_t loop = t.store->nodeLoopCount;
        // The step is opened for the index the new loop will get and dropped again if no loop can
        // be made.
        node_undoBeginLoopChange(doc, loop, 1, 13);
        NodePoint* p = nullptr;
        const int32_t slot = dc_insertLoop(t.store, kLoopSize, -1, &p);
        if (slot < 0) {
            undo_dropLast(doc);
            ui_messageId(NODE_STR_NO_MEMORY);
            return 0;
        }
        t.st->lockedSlot = slot;
        t.st->lockedPoints = p;
        t.st->drawLoop = t.store->nodeLoopCount - 1;
        p[0] = NodePoint{PT_START, X, Y};
        t.loop().pointSlots = 1;
        // The first record stands in as the live point, so the common code below fixes it like a
        // later one; at index 0 it keeps PT_START.
        t.st->drawLive = 0;
        t.st->drawRunFirst = t.st->drawRunLast = 0;
        t.st->drawHistoryPos = t.st->drawHistoryTop = 0;
        t.st->drawFlags |= NODE_DRAW_PREVIEW_OFF;
    }
    t.loop().flags |= NODE_LOOP_MARKERS | NODE_LOOP_VISIBLE;
    int32_t code = PT_START;
    if (t.st->drawLive > 0) {
        code = t.st->drawCode;
        // A curve point needs fillers in front. If the stretch before it was straight they are
        // opened now, and the live index and run end move up with them.
        if (isCurve(code) && !isFiller(t.p()[t.st->drawLive - 1].code)) {
            const int32_t at = t.st->drawLive;
            openSlots(t, at, NODE_FILLERS_PER_SEGMENT);
            for (int32_t i = 0; i < NODE_FILLERS_PER_SEGMENT; ++i)
                t.p()[at + i] = NodePoint{NODE_CODE_FILLER, X, Y};
            t.st->drawLive += NODE_FILLERS_PER_SEGMENT;
            t.st->drawRunLast += NODE_FILLERS_PER_SEGMENT;
        }
    }
    t.st->drawOriginX = doc->cursorX;
    t.st->drawOriginY = doc->cursorY;
    const int32_t at = t.st->drawLive;
    t.p()[at] = NodePoint{code, X, Y};
    if (isCurve(code) && (curveRow(t, at, -1) > kCurveLimit || curveRow(t, at, 1) > kCurveLimit))
        code = t.p()[at].code = PT_BREAK;
    // Recorded after the limit check, so redo gets the code the point really received.
    if (rec) record(t.st, t.p()[at]);

    // The new point is fixed: the live point opens behind it.
    const int32_t oldFirst = t.st->drawRunFirst;
    // A curve point at 4 opens slots 5 to 8: three fillers and the live point at 8. Another kind
    // opens only the live point's slot.
    const int32_t k = isCurve(code) ? NODE_FILLERS_PER_SEGMENT + 1 : 1;
    openSlots(t, at + 1, k);
    for (int32_t i = 1; i < k; ++i)
        t.p()[at + i] = NodePoint{NODE_CODE_FILLER, X, Y};
    const bool last = at + k == t.count() - 1;
    t.p()[at + k] = NodePoint{last ? PT_LINE : t.st->drawCode, X, Y};
    t.st->drawLive = at + k;
    // Inside a loop the live point's code may need fillers the fixed point's did not.
    if (last)
        computeRun(t);
    else
        normalise(t);
    {
        NodeViewClip clip(doc);
        xorMarker(t, at);
        // A point that is no curve point ends the run, so the stretch up to it becomes fixed and
        // is drawn as single segments. After a curve point the run start stays and the stretch
        // remains in the live segment.
        if (t.st->drawRunFirst > oldFirst) {
            fillRange(t, oldFirst, t.st->drawRunFirst);
            xorSegments(t, oldFirst, t.st->drawRunFirst);
        }
    }
    fillRange(t, t.st->drawRunFirst, t.st->drawRunLast);
    t.st->drawFlags |= NODE_DRAW_PREVIEW_OFF;
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
    showOffset(doc, t.st);
    refresh(doc);
    return 1;
}

// The loop stays locked and open; only the live segment and the mouse capture are given up. A
// second call does nothing.
void node_suspendDrawTool(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.ok() || !(t.st->drawFlags & NODE_DRAW_ACTIVE) || (t.st->drawFlags & NODE_DRAW_SUSPENDED))
        return;
    if (t.drawing()) hidePreview(t);
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
    t.st->drawFlags |= NODE_DRAW_SUSPENDED;
    doc->dragOperation = NODE_OP_NONE;
}

void node_resumeDrawTool(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.ok() || !(t.st->drawFlags & NODE_DRAW_SUSPENDED)) return;
    if (t.drawing()) t.st->drawFlags |= NODE_DRAW_PREVIEW_OFF;
    t.st->drawFlags &= ~NODE_DRAW_SUSPENDED;
    doc->dragOperation = NODE_OP_CAPTURE;
    doc->tool = NODE_TOOL_DRAW;
}

void node_drawSetCode(Document* doc, int32_t code) {
    Tool t = toolOf(doc);
    if (!t.ok()) return;
    t.st->drawCode = code;
    // At the loop's end, or with no loop open, the code is only stored for the next point. Inside
    // a loop the live point changes at once, and since that can move fillers and the run, the
    // whole picture is erased and redrawn.
    if (!t.drawing() || t.st->drawLive == t.count() - 1) return;
    hidePreview(t);
    xorFixed(t);
    NodePoint& l = t.p()[t.st->drawLive];
    l.code = (l.code & ~0xF) | code;
    normalise(t);
    fillRange(t, 0, t.count() - 1);
    xorFixed(t);
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

void node_drawCycleCode(Document* doc) {
    Tool t = toolOf(doc);
    // Goes round 2, 3, 4, 5 and back to 2; code 1 is left to the start point.
    if (t.ok()) node_drawSetCode(doc, t.st->drawCode >= 5 ? 2 : t.st->drawCode + 1);
}

void node_drawEndLoop(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.drawing()) return;
    hidePreview(t);
    xorFixed(t);
    const int32_t live = t.st->drawLive, n = t.count();
    if (live == n - 1) {
        // With only the start and the live point, the live point is kept as the end, so the loop
        // has a segment.
        if (n == 2) {
            t.p()[live].code = (t.p()[live].code & ~0xF) | PT_LINE;
        } else {
            // Drops the live point and the fillers before it: live 8 keeps 5 points, 0 to 4;
            // without fillers, live 3 keeps 0 to 2.
            const int32_t keep = live >= 4 && isFiller(t.p()[live - 1].code) ? live - 3 : live;
            t.loop().pointSlots = keep;
            NodePoint& e = t.p()[keep - 1];
            e.code = (e.code & ~0xF) | PT_LINE;
            // The fillers before it follow its new code.
            t.st->drawLive = keep - 1;
            normalise(t);
        }
    } else {
        // normalise cannot be used here, as it would look for the live point that is being
        // removed.
        t.p()[live].code = NODE_CODE_FILLER;
        node_removeFillerSlots(t.p(), &t.loop());
        node_insertFillerSlots(t.obj, &t.st->lockedPoints, &t.loop(), &t.st->lockedSlot);
    }
    fillRange(t, 0, t.count() - 1);
    finishLoop(t);
}

void node_drawCloseLoop(Document* doc) {
    Tool t = toolOf(doc);
    // Works only with the live point at the loop's end; it becomes a line point on the place of
    // the first one.
    if (!t.drawing() || t.st->drawLive != t.count() - 1) return;
    hidePreview(t);
    xorFixed(t);
    NodePoint& l = t.p()[t.st->drawLive];
    l = NodePoint{PT_LINE, t.p()[0].x, t.p()[0].y};
    fillRange(t, 0, t.count() - 1);
    finishLoop(t);
}

void node_drawStop(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.ok()) return;
    // Done first, because finishing the loop still uses the tool's state.
    if (t.drawing()) node_drawEndLoop(doc);
    if (t.st->drawFlags & NODE_DRAW_ACTIVE) doc->dragOperation = NODE_OP_NONE;
    t.st->drawFlags = 0;
    std::free(t.st->drawHistory);
    t.st->drawHistory = nullptr;
    t.st->drawHistoryPos = t.st->drawHistoryTop = t.st->drawHistoryCap = 0;
    refresh(doc);
}

void node_drawUndoPoint(Document* doc) {
    Tool t = toolOf(doc);
    // Only points set since the history was last emptied can be taken back; those the loop had
    // before drawing began stay.
    if (!t.drawing() || t.st->drawHistoryPos == 0) return;
    removeLast(t);
    // The top stays where it is, so the point can be set again by redo.
    --t.st->drawHistoryPos;
    // A new loop whose last point went takes its step with it.
    if (t.st->drawLoop < 0) {
        undo_dropLast(doc);
        t.st->drawHistoryPos = 0;
    }
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
    refresh(doc);
}

void node_drawRedoPoint(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.ok() || t.st->drawHistoryPos >= t.st->drawHistoryTop) return;
    const NodePoint r = t.st->drawHistory[t.st->drawHistoryPos];
    // Saved because node_drawAddPoint empties the history when it starts a new loop; both counters
    // are put back at the end.
    const int32_t code = t.st->drawCode, top = t.st->drawHistoryTop;
    const int32_t pos = t.st->drawLoop < 0 ? 0 : t.st->drawHistoryPos;
    node_drawSetCode(doc, kindOf(r.code));
    const double cx = doc->cursorX, cy = doc->cursorY;
    const int16_t control = doc->controlDown;
    // With control held the point would snap to another place than the recorded one.
    doc->controlDown = 0;
    doc->cursorX = r.x * 0.001;
    doc->cursorY = r.y * 0.001;
    node_drawAddPoint(doc, 0);
    doc->controlDown = control;
    doc->cursorX = cx, doc->cursorY = cy;
    node_drawSetCode(doc, code);
    t.st->drawHistoryTop = top;
    t.st->drawHistoryPos = pos + 1;
    refresh(doc);
}

void node_drawHistory(Document* doc, int32_t* set, int32_t* recorded) {
    Tool t = toolOf(doc);
    *set = t.ok() ? t.st->drawHistoryPos : 0;
    *recorded = t.ok() ? t.st->drawHistoryTop : 0;
}

void node_drawToolRepaint(Document* doc) {
    Tool t = toolOf(doc);
    if (!t.drawing() || !(t.st->drawFlags & NODE_DRAW_ACTIVE)) return;
    xorFixed(t);
    // The preview is drawn only if the flags say it is on the screen; otherwise the next
    // hidePreview would leave it standing.
    if (!(t.st->drawFlags & (NODE_DRAW_PREVIEW_OFF | NODE_DRAW_SUSPENDED))) {
        NodeViewClip clip(doc);
        xorPreview(t);
    }
}

int16_t node_flyout4Chosen(Document* doc, int32_t cell) {
    // The choice must act on a running tool, so a suspended one is woken first.
    node_resumeDrawTool(doc);
    switch (cell) {
        case 1:
            node_setTool(doc, NODE_TOOL_POINTER);
            return 1;
        case 13:
            node_drawCloseLoop(doc);
            return 1;
        case 14:
            node_drawEndLoop(doc);
            return 1;
        case 16:
        case 17:
        case 18:
        case 19:
            // Cells 16 to 19 stand for codes 2 to 5.
            node_drawSetCode(doc, cell - 14);
            return 1;
        case 52:
            node_pointDialog(doc);
            return 1;
        default:
            return 0;
    }
}
