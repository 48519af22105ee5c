/*
 * Draws an object's path either straight into the document window or, while a fill is being
 * collected, into off-screen masks. view_beginFill sizes the mask and starts collecting; each move
 * then flushes the sub-path before it and starts another, and lines add points. view_endFill
 * flushes the last sub-path, merges the outlines into the fill mask and copies that through a
 * brush of the object's colour. The state lives in the one FillCollection of the module, so one
 * fill is collected at a time.
 */
#include "shell/ui/screen_fill.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_messages.h"
#include "document/doc_object.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/screen_draw.h"

namespace {

FillCollection& fill() {
    return view_screenModule().fill;
}

// Outline-only filling: switch 2 of the debug dialog.
bool outlineOnly() {
    return dbg_switches().debugFlag2 != 0;
}

PNT windowPnt(const Document* doc, const ContourPoint* p) {
    const Point16 w = coord_worldToWindow(doc, WorldPoint{p->y, p->x});
    return PNT{w.v, w.h};
}

// Stores the point relative to the mask's corner: with originH 9, a window h of 10 becomes x 1.
// Once the buffer is full, further points are dropped and the path ends at the last one stored.
void collect(FillCollection& f, PNT w) {
    if (f.pointCount >= f.pointCapacity) return;
    f.points[size_t(f.pointCount++)] = ScreenPoint{w.h - f.originH, w.v - f.originV};
}

// Into the outline mask, made when a second sub-path needs it: the outline of a lone polygon is
// the border it has set in the fill mask.
void outlinePath(FillCollection& f, const std::vector<PNT>& pts) {
    if (pts.empty()) return;
    if (!f.outlineMask) {
        f.outlineMask = xvt_pict_create(f.width, f.height);
        xvt_dwin_set_std_cpen(f.outlineMask, TL_PEN_WHITE);
    }
    xvt_dwin_draw_polyline(f.outlineMask, pts.data(), int(pts.size()));
}

// Draws the collected sub-path into the masks and empties the buffer. Points that came before the
// first move are discarded through firstFlushPending, and a single point draws nothing.
void view_flushFillPath() {
    FillCollection& f = fill();
    if (!f.firstFlushPending && f.pointCount >= 2) {
        std::vector<PNT>& pts = view_screenModule().pnts;
        pts.resize(size_t(f.pointCount));
        for (int32_t i = 0; i < f.pointCount; ++i)
            pts[size_t(i)] = PNT{int16_t(f.points[size_t(i)].y), int16_t(f.points[size_t(i)].x)};
        if (outlineOnly()) {
            xvt_dwin_draw_polyline(f.fillMask, pts.data(), f.pointCount);
        } else {
            // The mask is in XOR mode, so a polygon inside an earlier one turns the overlap black
            // again and leaves a hole.
            xvt_dwin_draw_polygon(f.fillMask, pts.data(), f.pointCount);
            // A first polygon of three or more points is only remembered. The next sub-path
            // outlines both, and from then on the outline mask exists and each path goes straight
            // into it.
            if (!f.outlineMask && f.firstPath.empty() && f.pointCount >= 3) {
                f.firstPath = pts;
            } else {
                outlinePath(f, f.firstPath);
                outlinePath(f, pts);
                f.firstPath.clear();
            }
        }
    }
    f.firstFlushPending = 0;
    f.pointCount = 0;
}

// Also run at the start of a fill, so it must cope with handles that are already null.
void freeCollection(FillCollection& f) {
    if (f.fillMask) xvt_vobj_destroy(f.fillMask);
    if (f.outlineMask) xvt_vobj_destroy(f.outlineMask);
    f.fillMask = f.outlineMask = NULL_WIN;
    f.points.reset();
    f.collecting = false;
    f.firstPath.clear();
}

}  // namespace

void view_screenSelectPen(Document* doc, DocObject* obj, int32_t) {
    if (!doc || !obj) return;
    const WINDOW win = doc->window;
    COLOR colour = xvt_color_rgb(obj->colour);
    if (doc->screenCacheMode == 0) colour = ctl_nearestColour(win, colour);
    const CPEN pen{1, PAT_SOLID, L_SOLID, colour};
    const CBRUSH brush{PAT_HOLLOW, 0};
    xvt_dwin_set_cpen(win, &pen);
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_set_draw_mode(win, M_COPY);
}

void view_screenMoveTo(Document* doc, const ContourPoint* p) {
    if (!doc || !p) return;
    const PNT w = windowPnt(doc, p);
    FillCollection& f = fill();
    if (!f.collecting) {
        xvt_dwin_draw_set_pos(doc->window, w);
        return;
    }
    // The previous sub-path has to be drawn before its points are overwritten by the new one.
    view_flushFillPath();
    collect(f, w);
}

void view_screenLineTo(Document* doc, const ContourPoint* p) {
    if (!doc || !p) return;
    const PNT w = windowPnt(doc, p);
    FillCollection& f = fill();
    if (!f.collecting)
        xvt_dwin_draw_line(doc->window, w);
    else
        collect(f, w);
}

// Returns 1 when collecting has started, 0 when the caller has no fill to end.
int view_beginFill(Document* doc, DocObject* obj) {
    if (!doc || !obj) return 0;
    FillCollection& f = fill();
    freeCollection(f);  // what an unfinished collection left
    f.pointCapacity = FILL_POINT_CAPACITY;
    f.pointCount = 0;
    f.points.reset(new (std::nothrow) ScreenPoint[FILL_POINT_CAPACITY]());
    if (!f.points) {
        ui_message("filling disabled !");
        doc->screenCacheMode = 0;
        return 0;
    }
    f.collecting = true;
    f.target = doc->window;

    const Rect16 box = coord_boxToWindow(doc, &obj->bounds);
    // Room for the border: a box from 10 to 20 becomes 9 to 22 before it is clipped to the view.
    // The sums are in 32 bits so that they cannot wrap at the 16-bit limits.
    int32_t top = box.top - 1, left = box.left - 1, bottom = box.bottom + 2, right = box.right + 2;
    const Rect16& view = doc->viewRect;
    left = std::max<int32_t>(left, view.left);
    right = std::min<int32_t>(right, view.right);
    top = std::max<int32_t>(top, view.top);
    bottom = std::min<int32_t>(bottom, view.bottom);
    auto s16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    f.rect = Rect16{s16(top), s16(left), s16(bottom), s16(right)};
    f.originH = f.rect.left;
    f.originV = f.rect.top;
    f.width = s16(right - left);
    f.height = s16(bottom - top);

    // New pictures are black: the mask starts cleared.
    f.fillMask = xvt_pict_create(f.width, f.height);
    const CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_std_cpen(f.fillMask, TL_PEN_WHITE);
    xvt_dwin_set_cbrush(f.fillMask, &white);
    // Outlines alone are copied, since under XOR crossing lines would erase each other.
    xvt_dwin_set_draw_mode(f.fillMask, outlineOnly() ? M_COPY : M_XOR);
    f.firstFlushPending = 1;
    f.brush = xvt_color_rgb(obj->colour);
    return 1;
}

void view_endFill(Document* doc, DocObject* obj) {
    FillCollection& f = fill();
    if (!f.collecting || !doc) return;
    BusDrawRecord rec{};
    rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, obj};
    rec.window = doc->window;
    rec.surface = f.target;
    rec.value1 = intptr_t(f.brush);
    rec.value2 = int32_t(SCR_ROP_MASK);
    // No further move follows the last sub-path, so it is flushed here.
    view_flushFillPath();
    f.points.reset();
    const RCT all{0, 0, f.height, f.width};
    // Outlines are kept out of the XOR drawing and added last, so edges shared by two polygons
    // stay set.
    if (f.outlineMask) xvt_dwin_draw_pict(f.fillMask, f.outlineMask, &all, nullptr, SCR_ROP_MASK);

    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(f.target, &saved);
    const CBRUSH brush{PAT_SOLID, f.brush};
    xvt_dwin_set_cbrush(f.target, &brush);
    // A listener may draw into the surface itself and change the operation of the copy.
    message_send(MSG_DRAW_FILL_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
    const RCT to{f.rect.top, f.rect.left, int16_t(f.rect.top + f.height),
                 int16_t(f.rect.left + f.width)};
    xvt_dwin_draw_pict(f.target, f.fillMask, &to, nullptr, uint32_t(rec.value2));
    message_send(MSG_DRAW_FILL_END, reinterpret_cast<intptr_t>(&rec), 0);
    xvt_dwin_set_draw_ctools(f.target, &saved);
    freeCollection(f);
}

// Suspends or resumes collecting and returns the former state, so that a caller can put it back.
// While it is off, moves and lines go straight to the window and the collected points stay. It
// turns on only while a point buffer exists, and must be on again for view_endFill to copy
// anything.
int16_t view_setFillCollecting(int16_t on) {
    FillCollection& f = fill();
    const int16_t was = f.collecting ? 1 : 0;
    f.collecting = on && f.points;
    return was;
}

int view_fillStub1(Document*) {
    return 1;
}

void view_fillStub2() {}
