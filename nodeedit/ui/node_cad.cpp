/*
 * Builds a square, circle, obround, polygon or star as one new loop of the point-edited object,
 * from a drag or from typed values. The work passes through the object's NodeEditState:
 * cad_generateShape locks a new loop and writes a prototype into it, cad_trackShape turns the
 * cursor into a size and redraws the outline, and cad_placeShape scales the points, unlocks the
 * loop and records the undo step. The loop stays locked between the first and the last of these,
 * so a begun shape must end in cad_placeShape. The dialog writes the same start, size and kind
 * fields and then runs generating and placing back to back.
 */
#include "nodeedit/ui/node_cad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/node_store.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/node_undo.h"
#include "nodeedit/ui/node_mode.h"

namespace {

constexpr COLOR kPreview = 255;
constexpr double kPi = 3.14159265358979323846;
constexpr double kCircleStep = -0.07853981633975;  // -pi/40
// 80 steps of pi/40 make the full turn, and the 81st slot repeats the first point to close the
// circle.
constexpr int32_t kCircleSlots = 81;
constexpr double kSmallest = 0.01;     // mm a typed size must reach
constexpr double kObroundLeast = 1.0;  // mm
constexpr int kPictureBitmaps[8] = {425, 426, 427, 447, 428, 429, 430, 456};

// The editing state looked up afresh for each call. p() and loop() read through st each time, so
// they still hold after the locked buffer has been replaced.
struct Cad {
    Document* doc = nullptr;
    DocObject* obj = nullptr;
    NodeEditState* st = nullptr;
    NodeStore* store = nullptr;
    bool building() const { return st && st->cadLoop >= 0 && st->lockedPoints; }
    NodePoint* p() const { return st->lockedPoints; }
    NodeLoop& loop() const { return store->nodeLoops[st->cadLoop]; }
};

// Leaves st and store null when no object is being point-edited, so callers test st or building()
// before they use the rest.
Cad cadOf(Document* doc) {
    Cad c;
    c.doc = doc;
    c.obj = doc ? cfile_editedObject(doc) : nullptr;
    if (!c.obj || !c.obj->nodeEdit) return c;
    c.st = c.obj->nodeEdit;
    c.store = &c.obj->kindData.pointData.nodeStore;
    return c;
}

bool centred(int32_t kind) {
    return kind == CAD_CIRCLE_CENTRED || kind == CAD_POLYGON_CENTRED || kind == CAD_STAR_CENTRED;
}

// Cuts toward zero instead of rounding: 933.01 becomes 933 and -0.9 becomes 0.
int32_t micro(double v) {
    return int32_t(std::trunc(v));
}

// The prototype of the kind: about 1000 x 1000 (1/1000 mm), or radius 1000 around 0 for the
// centred kinds.
int32_t buildPrototype(NodePoint* p, int32_t kind, int32_t corners) {
    const bool around = centred(kind);
    const double r = around ? 1000 : 500, c = around ? 0 : 500;
    auto at = [&](double a, double radius) {
        return NodePoint{PT_LINE, micro(std::cos(a) * radius + c), micro(std::sin(a) * radius + c)};
    };
    int32_t n = 0;
    switch (kind) {
        // The obround needs these points only for its natural size of 1 x 1 mm; placed() has
        // cad_buildObround replace them.
        case CAD_SQUARE:
        case CAD_OBROUND:
            for (auto [x, y] : {std::pair{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}})
                p[n++] = NodePoint{PT_LINE, x, y};
            break;
        case CAD_CIRCLE:
        case CAD_CIRCLE_CENTRED:
            // Each fourth slot is a curve point and the three between are fillers, so curve points
            // stand 18 degrees apart.
            for (int32_t i = 0; i < kCircleSlots; ++i) {
                p[n] = at(i * kCircleStep, r);
                p[n++].code = i % 4 ? NODE_CODE_FILLER : PT_SPLINE;
            }
            p[4].code = PT_SPLINE_CLOSED;
            break;
        case CAD_POLYGON:
        case CAD_POLYGON_CENTRED: {
            // The first corner lies half a step before -90 degrees and the second half a step
            // after it, which makes the first side horizontal. With 4 corners they stand at -45
            // and -135 degrees.
            const double t = -2 * kPi / corners, first = -kPi / 2 - t / 2;
            for (int32_t i = 0; i <= corners; ++i)
                p[n++] = at(first + i * t, r);
            break;
        }
        default: {
            // Tips at the full radius alternate with notches at half of it, and the last tip
            // repeats the first without a notch after it. Five corners give 6 + 5 = 11 points.
            const double v = -kPi / corners;
            double a = v - kPi / 2;
            for (int32_t k = 0; k <= corners; ++k, a += 2 * v) {
                p[n++] = at(a, r);
                if (k < corners) p[n++] = at(a + v, r / 2);
            }
            break;
        }
    }
    // The ends get their codes last because the loops above gave them the code of an ordinary
    // point of the shape.
    p[0].code = PT_START;
    p[n - 1].code = PT_LINE;
    return n;
}

// What the shape's points become: start x 1000 + scale x point.
std::vector<NodePoint> placed(const Cad& c) {
    // cad_buildObround already works at the real size, so its points are only shifted. The other
    // kinds are stretched from the prototype: at start 10 and size 20, a natural width of 1 takes
    // point x 1000 to 10000 + 20000 = 30000. A negative size mirrors the shape across the start.
    double sx = 1, sy = 1;
    if (c.st->cadShape == CAD_OBROUND) {
        cad_buildObround(c.doc);
    } else {
        sx = c.st->cadSizeX / c.st->cadNaturalW;
        sy = c.st->cadSizeY / c.st->cadNaturalH;
    }
    // Works on a copy so that the prototype keeps its own size and can be scaled again at the next
    // cursor move. The copy comes after cad_buildObround, which may replace the buffer.
    std::vector<NodePoint> out(c.p(), c.p() + c.loop().pointSlots);
    for (NodePoint& q : out) {
        q.x = micro(c.st->cadStartX * 1000 + sx * q.x);
        q.y = micro(c.st->cadStartY * 1000 + sy * q.y);
    }
    return out;
}

// Drawing the same outline a second time erases it, so the start and size must not change between
// the two calls.
void xorPreview(const Cad& c) {
    if (!c.doc->window) return;
    const std::vector<NodePoint> q = placed(c);
    if (q.size() < 2) return;
    std::vector<int32_t> s(q.size());
    node_toScreen(c.doc, q.data(), s.data(), int32_t(q.size()));
    NodeViewClip clip(c.doc);
    node_drawPolyline(c.doc->window, s.data(), int32_t(s.size()), kPreview, nullptr);
    xvt_dwin_set_draw_mode(c.doc->window, M_COPY);
}

// The flag tells whether the outline is on the screen, so a second call cannot draw it back by
// mistake. Call this before changing the size, as the erasing recomputes the points from the
// current state.
void hidePreview(const Cad& c) {
    if (!(c.st->cadFlags & NODE_CAD_PREVIEW_OFF)) xorPreview(c);
    c.st->cadFlags |= NODE_CAD_PREVIEW_OFF;
}

// Gives the reserved loop back unsaved. The slot is unlocked before its loop is deleted, and the
// cleared fields make building() false again.
void dropLoop(const Cad& c) {
    dc_unlockLoop(c.store, c.st->lockedSlot, 0);
    dc_deleteLoop(c.store, c.st->cadLoop);
    c.st->lockedSlot = -1;
    c.st->lockedPoints = nullptr;
    c.st->cadLoop = -1;
}

}  // namespace

// Returns 0 and leaves the state alone when a shape is already being built or no slot can be had.
int16_t cad_generateShape(Document* doc) {
    Cad c = cadOf(doc);
    if (!c.st || c.building()) return 0;
    NodePoint* p = nullptr;
    const int32_t slot = dc_insertLoop(c.store, DC_SLOT_SIZES[0], -1, &p);
    if (slot < 0) {
        ui_messageId(NODE_STR_NO_MEMORY);
        return 0;
    }
    doc->dragOperation = NODE_OP_CAD;
    c.st->lockedSlot = slot;
    c.st->lockedPoints = p;
    // The new loop is taken to be the last in the table.
    c.st->cadLoop = c.store->nodeLoopCount - 1;
    // With the dialog flag set, start and size were stored by confirm() and must stay. Otherwise
    // the cursor itself is moved onto the grid, so the drawing origin set below is snapped too.
    if (!(c.st->cadFlags & NODE_CAD_DIALOG)) {
        if (doc->viewFlags & VIEW_F_SNAP) {
            coord_snapToGrid(&doc->cursorX, doc->snapStepX, doc->gridOriginX);
            coord_snapToGrid(&doc->cursorY, doc->snapStepY, doc->gridOriginY);
        }
        c.st->cadStartX = doc->cursorX, c.st->cadStartY = doc->cursorY;
        c.st->cadSizeX = c.st->cadSizeY = 1.0;
    }
    // Nothing is drawn yet. If the mouse is released before cad_trackShape clears this flag,
    // cad_placeShape drops the loop.
    c.st->cadFlags |= NODE_CAD_PREVIEW_OFF;
    const int32_t kind = c.st->cadShape;
    // The prototype goes straight into the locked slot, so the corner count is bounded first: 12
    // corners make a star of 25 points, still fewer than the circle's 81.
    c.st->cadCorners = std::clamp(c.st->cadCorners, CAD_MIN_CORNERS, CAD_MAX_CORNERS);
    const int32_t n = buildPrototype(p, kind, c.st->cadCorners);
    c.loop().pointSlots = n;
    c.st->cadOriginX = c.st->cadOriginY = 0;
    // Radius 1000 around 0 counts as 1 mm, so the size of a centred shape is its radius and the
    // start its centre.
    if (centred(kind)) {
        c.st->cadFlags |= NODE_CAD_EQUAL;
        c.st->cadNaturalW = c.st->cadNaturalH = 1.0;
    } else {
        // The prototype is moved to 0 and its true extent measured, so that the shape fills the
        // dragged box. A triangle spans x 66 to 933, a natural width of 0.867 mm; dragged to 20 mm
        // it is scaled by about 23.07.
        int32_t x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (int32_t i = 0; i < n; ++i) {
            x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
            y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
        }
        for (int32_t i = 0; i < n; ++i)
            p[i].x -= x0, p[i].y -= y0;
        c.st->cadNaturalW = (x1 - x0) / 1000.0;
        c.st->cadNaturalH = (y1 - y0) / 1000.0;
    }
    c.st->drawOriginX = doc->cursorX, c.st->drawOriginY = doc->cursorY;
    return 1;
}

void cad_trackShape(Document* doc) {
    Cad c = cadOf(doc);
    if (!c.building()) return;
    NodeEditState* st = c.st;
    // A cursor level with the start on either axis would give a size of zero there, so the last
    // outline and size stay as they are.
    if (doc->cursorX == st->cadStartX || doc->cursorY == st->cadStartY) return;
    hidePreview(c);
    // Shift is read anew at each move, so pressing or releasing it during the drag takes effect at
    // once.
    st->cadFlags =
        (st->cadFlags & ~NODE_CAD_EQUAL) | (doc->shiftDown ? uint32_t(NODE_CAD_EQUAL) : 0u);
    st->cadFlags &= ~NODE_CAD_PREVIEW_OFF;
    st->cadSizeX = doc->cursorX - st->cadStartX;
    st->cadSizeY = doc->cursorY - st->cadStartY;
    // The radius is the distance from the centre to the cursor: 3 across and 4 down give 5. It has
    // no sign, so centred shapes are not mirrored.
    if (centred(st->cadShape)) st->cadSizeX = st->cadSizeY = std::hypot(st->cadSizeX, st->cadSizeY);
    if (st->cadFlags & NODE_CAD_EQUAL) {
        // The longer side wins and each side keeps its direction: 30 by -20 becomes 30 by -30.
        const double m = std::max(std::fabs(st->cadSizeX), std::fabs(st->cadSizeY));
        st->cadSizeX = std::copysign(m, st->cadSizeX);
        st->cadSizeY = std::copysign(m, st->cadSizeY);
    }
    xorPreview(c);
    const double f = ui_unitFactor(doc->unit);
    doc->statusValues[2] = st->cadSizeY * f;
    doc->statusValues[3] = st->cadSizeX * f;
}

// Rebuilds the loop from nothing at the current size, as stretching would turn the round ends into
// ellipses. It runs for each preview and once more on placing.
void cad_buildObround(Document* doc) {
    Cad c = cadOf(doc);
    if (!c.building()) return;
    double W = std::fabs(c.st->cadSizeX), H = std::fabs(c.st->cadSizeY);
    double sx = c.st->cadSizeX < 0 ? -1 : 1, sy = c.st->cadSizeY < 0 ? -1 : 1;
    // A side under 1 mm leaves the loop with no points: the preview then draws nothing and
    // cad_placeShape drops the shape.
    c.loop().pointSlots = 0;
    if (W < kObroundLeast || H < kObroundLeast) return;
    // A lying obround is computed as a standing one, with x and y exchanged again when the points
    // are written. From here on W is the shorter side and r half of it.
    const bool swap = H < W;
    if (swap) std::swap(W, H), std::swap(sx, sy);
    const double r = W / 2;
    double s = kPi / 7;
    const double a0 = sx > 0 ? 0 : kPi;
    // The arc must bulge away from the straight sides, so its direction turns round when just one
    // axis is mirrored. The end angle may stay at plus pi, since half a turn either way meets the
    // same point.
    if ((sx < 0) != (sy < 0)) s = -s;
    std::vector<std::pair<int32_t, std::pair<double, double>>> pts;
    // A half circle of eight curve points: six at sevenths of the half turn and one close to each
    // end, a quarter step away. The end points themselves come from the straight sides.
    auto arc = [&](double cx, double cy, double from) {
        pts.push_back(
            {PT_SPLINE, {cx + r * std::cos(from + s / 4), cy + r * std::sin(from + s / 4)}});
        for (int k = 1; k <= 6; ++k)
            pts.push_back(
                {PT_SPLINE, {cx + r * std::cos(from + k * s), cy + r * std::sin(from + k * s)}});
        pts.push_back(
            {PT_SPLINE,
             {cx + r * std::cos(from + kPi - s / 4), cy + r * std::sin(from + kPi - s / 4)}});
    };
    // For 10 x 30 mm, r is 5: up from (10,5) to (10,25), over the top to (0,25), down to (0,5) and
    // under the bottom back to (10,5).
    pts.push_back({PT_START, {sx * W, sy * r}});
    pts.push_back({PT_BREAK, {sx * W, sy * (H - r)}});
    arc(sx * r, sy * (H - r), a0);
    pts.push_back({PT_BREAK, {0, sy * (H - r)}});
    pts.push_back({PT_BREAK, {0, sy * r}});
    arc(sx * r, sy * r, a0 + kPi);
    pts.push_back({PT_LINE, pts.front().second});
    NodePoint* p = c.p();
    for (size_t i = 0; i < pts.size(); ++i) {
        double x = pts[i].second.first, y = pts[i].second.second;
        if (swap) std::swap(x, y);
        p[i] = NodePoint{pts[i].first, micro(x * 1000), micro(y * 1000)};
    }
    c.loop().pointSlots = int32_t(pts.size());
    // Takes the addresses of the buffer and slot, so both may change here. The local p must not be
    // used afterwards; the next call reads the buffer from the state again.
    node_insertFillerSlots(c.obj, &c.st->lockedPoints, &c.loop(), &c.st->lockedSlot);
    node_fillSplinePoints(c.st->lockedPoints, c.loop().pointSlots);
}

void cad_drawPreview(Document* doc) {
    Cad c = cadOf(doc);
    if (c.building()) xorPreview(c);
}

// A repaint wipes the outline while the flag still says it is shown, so it is drawn once more and
// the flag left alone.
void cad_repaint(Document* doc) {
    Cad c = cadOf(doc);
    if (c.building() && !(c.st->cadFlags & NODE_CAD_PREVIEW_OFF)) xorPreview(c);
}

int16_t cad_placeShape(Document* doc) {
    Cad c = cadOf(doc);
    if (!c.building()) return 1;
    NodeEditState* st = c.st;
    const bool dialog = st->cadFlags & NODE_CAD_DIALOG;
    doc->dragOperation = NODE_OP_NONE;
    // The preview flag is still set after a click without a drag. A dialog shape has no preview
    // either, which is why it is exempt.
    if ((st->cadFlags & NODE_CAD_PREVIEW_OFF) && !dialog) {
        dropLoop(c);
        return 1;
    }
    if (!dialog) hidePreview(c);
    const std::vector<NodePoint> q = placed(c);
    if (q.size() < 2) {
        dropLoop(c);
        st->cadFlags = NODE_CAD_PLACED;
        return 1;
    }
    std::copy(q.begin(), q.end(), c.p());
    // The index is kept because cadLoop is cleared before the drawing and undo calls that need it.
    const int32_t loop = st->cadLoop;
    NodeLoop& e = c.loop();
    NodePoint* buf = c.p();
    // Fits the slot to the final point count plus the margin. If that fails, the old slot and
    // buffer are still good and are used on.
    int32_t slot = dc_resizeLoop(c.store, st->lockedSlot, e.pointSlots + DC_LOCK_MARGIN, &buf);
    if (slot < 0) slot = st->lockedSlot, buf = st->lockedPoints;
    // The fillers are computed again because scaling and cutting to whole units moved the curve
    // points they depend on.
    node_fillSplinePoints(buf, e.pointSlots);
    node_computeLoopBox(doc, buf, &e);
    dc_unlockLoop(c.store, slot, DC_SLOT_CHANGED);
    st->lockedSlot = -1;
    st->lockedPoints = nullptr;
    st->cadLoop = -1;
    node_drawLoops(doc, loop, int16_t(e.flags & NODE_LOOP_MARKERS), 1);
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
    node_undoBeginLoopChange(doc, loop, 1, UNDO_CAD_OBJECT);
    node_undoEndLoopChange(doc, loop);
    st->flags |= NODE_EDIT_CHANGED;
    doc_setModified(doc, 1);
    // Replaces all the flags, which also ends dialog mode, and lets the next dialog open with this
    // start and size.
    st->cadFlags = NODE_CAD_PLACED;
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return 1;
}

// --- dialog 162 ---------------------------------------------------------------------------------

struct CadDialogState {
    // Start, height and width in mm whatever unit the document shows; conversion happens only at
    // the fields.
    double x = 0, y = 0, h = 0, b = 0;
    uint32_t flags = 0;
    int32_t kind = 0, corners = 5;
    long timer = 0;
};

namespace {

double unitFactor(const CadDialogCall& call) {
    return ui_unitFactor(call.doc->unit);
}

// Any id other than x, y and height yields the width, so pass only the four field ids.
double& valueOf(CadDialogState& s, int id) {
    return id == CADDLG_X ? s.x : id == CADDLG_Y ? s.y : id == CADDLG_HEIGHT ? s.h : s.b;
}

void showCount(WINDOW win, const CadDialogState& s) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(s.corners));
    if (WINDOW w = dlgkit::control(win, CADDLG_COUNT)) xvt_vobj_set_title(w, text);
}

void copyLabel(WINDOW win, int from, int to) {
    WINDOW a = dlgkit::control(win, from), b = dlgkit::control(win, to);
    char text[32] = "";
    if (a && b && xvt_vobj_get_title(a, text, sizeof text)) xvt_vobj_set_title(b, text);
}

void updateControls(WINDOW win, CadDialogState& s) {
    const bool around = centred(s.kind);
    dlgkit::show(win, CADDLG_WIDTH, !around);
    dlgkit::show(win, CADDLG_WIDTH_LABEL, !around);
    // The width field is hidden for centred kinds, so the width follows the height, which now
    // means the radius.
    if (around) s.b = s.h;
    copyLabel(win, around ? CADDLG_R_TEXT : CADDLG_H_TEXT, CADDLG_HEIGHT_LABEL);
    // Relies on the order of the kinds: polygons and stars come after the shapes without a corner
    // count.
    const bool corners = s.kind >= CAD_POLYGON;
    for (int id : {CADDLG_COUNT, CADDLG_CORNERS, CADDLG_CORNERS_LABEL})
        dlgkit::show(win, id, corners);
    dlgkit::selectField(win, CADDLG_X);
}

void showFields(WINDOW win, CadDialogCall& call) {
    for (int id = CADDLG_X; id <= CADDLG_WIDTH; ++id)
        ui_setDoubleField(win, id, valueOf(*call.state, id) * unitFactor(call));
}

bool startDialog(WINDOW win, CadDialogCall& call, CadDialogState& s) {
    NodeEditState* st = cadOf(call.doc).st;
    if (!st) return false;
    // The old values return only after a shape was placed. Otherwise the sizes start at 0, which
    // confirm() refuses until something is typed.
    const bool last = st->cadFlags & NODE_CAD_PLACED;
    s.x = last ? st->cadStartX : 0, s.y = last ? st->cadStartY : 0;
    s.b = last ? st->cadSizeX : 0, s.h = last ? st->cadSizeY : 0;
    s.flags = st->cadFlags;
    s.kind = std::clamp(st->cadShape, 0, 7);
    s.corners = std::clamp(st->cadCorners, CAD_MIN_CORNERS, CAD_MAX_CORNERS);
    call.state = &s;
    dlgkit::checkRadio(win, CADDLG_KIND_FIRST, 8, s.kind);
    showFields(win, call);
    // Pictures, corner count and the showing of controls wait for the first timer event in
    // cad_dlg_cb.
    s.timer = sys_startTimer(win);
    return true;
}

void closeDialog(WINDOW win, CadDialogState& s) {
    if (s.timer) xvt_timer_destroy(s.timer);
    s.timer = 0;
    xvt_vobj_destroy(win);
}

// Stores nothing until both sizes pass, so a refused OK leaves the editing state untouched. Only
// the magnitude is tested: -20 is accepted and draws toward the other side.
void confirm(WINDOW win, CadDialogCall& call, CadDialogState& s) {
    if (std::fabs(s.h) < kSmallest) {
        ui_messageId(NODE_STR_OUT_OF_RANGE);
        ui_focusItem(win, CADDLG_HEIGHT);
        return;
    }
    if (centred(s.kind)) s.b = s.h;
    if (std::fabs(s.b) < kSmallest) {
        ui_messageId(NODE_STR_OUT_OF_RANGE);
        ui_focusItem(win, CADDLG_WIDTH);
        return;
    }
    NodeEditState* st = cadOf(call.doc).st;
    st->cadStartX = s.x, st->cadStartY = s.y;
    st->cadSizeX = s.b, st->cadSizeY = s.h;
    // The dialog flag makes cad_generateShape keep the typed start and size, and cad_placeShape
    // accept a shape without a preview.
    st->cadFlags = s.flags | NODE_CAD_DIALOG;
    st->cadShape = s.kind;
    st->cadCorners = s.corners;
    ui_dialogResult() = 1;
    closeDialog(win, s);
}

void onControl(WINDOW win, const EVENT* ep, CadDialogCall& call, CadDialogState& s) {
    const int id = ep->v.ctl.id;
    if (id >= CADDLG_KIND_FIRST && id < CADDLG_KIND_FIRST + 8) {
        const int32_t kind = id - CADDLG_KIND_FIRST;
        dlgkit::checkRadio(win, CADDLG_KIND_FIRST, 8, kind);
        if (kind != s.kind) {
            s.kind = kind;
            updateControls(win, s);
        }
        return;
    }
    switch (id) {
        case dlgkit::OK:
            confirm(win, call, s);
            return;
        case dlgkit::CANCEL:
            closeDialog(win, s);
            return;
        case CADDLG_CORNERS: {
            const SCROLL_CONTROL what = ep->v.ctl.ci.v.scroll.what;
            if (what == SC_LINE_UP && s.corners < CAD_MAX_CORNERS) ++s.corners;
            if (what == SC_LINE_DOWN && s.corners > CAD_MIN_CORNERS) --s.corners;
            showCount(win, s);
            return;
        }
        case CADDLG_X:
        case CADDLG_Y:
        case CADDLG_HEIGHT:
        case CADDLG_WIDTH:
            // Each edit is taken over at once in mm; leaving the field writes the stored value
            // back in the document's unit.
            if (ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change)
                valueOf(s, id) = ui_getDoubleField(win, id) / unitFactor(call);
            else if (ui_isFieldLeaveEvent(ep, id))
                ui_setDoubleField(win, id, valueOf(s, id) * unitFactor(call));
            return;
        default:
            return;
    }
}

}  // namespace

long cad_dlg_cb(WINDOW win, EVENT* ep) {
    auto* call = reinterpret_cast<CadDialogCall*>(xvt_vobj_get_data(win));
    if (!call) return 0;
    // Without memory for its values the dialog closes as cancelled, with the message.
    return dlgkit::handleWithState(
        win, ep, call->state, [&](CadDialogState* s) { return startDialog(win, *call, *s); },
        [&](CadDialogState* s) {
            switch (ep->type) {
                case E_TIMER:
                    // The timer serves once: it is destroyed at its first event, and an event
                    // still arriving after that is ignored.
                    if (!s->timer) break;
                    xvt_timer_destroy(s->timer);
                    s->timer = 0;
                    for (int i = 0; i < 8; ++i)
                        ui_drawItemBitmap(win, CADDLG_PICTURE_FIRST + i, kPictureBitmaps[i], 0);
                    showCount(win, *s);
                    updateControls(win, *s);
                    break;
                case E_CONTROL:
                    onControl(win, ep, *call, *s);
                    break;
                case E_CLOSE:
                    closeDialog(win, *s);
                    break;
                default:
                    break;
            }
        });
}

int16_t cad_runDialog(Document* doc) {
    if (!cadOf(doc).st) return 0;
    CadDialogCall call{doc, nullptr};
    if (dlgkit::runModal(RES_DLG_CAD, cad_dlg_cb, &call, doc) != 1) return 0;
    cad_generateShape(doc);
    cad_placeShape(doc);
    return 1;
}
