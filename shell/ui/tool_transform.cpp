// The handle drags that change the first selected object's shape: scaling, rotating about the
// selection's centre, slanting, bending a text into an arc, moving the corners of the distortion
// quadrilateral and tilting it in perspective. The new outline is shown in XOR while the mouse
// moves.
#include <cmath>
#include <cstdlib>

#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/documents.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "shapes/distortion.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"
#include "shell/ui/value_dialogs.h"
#include "shell/ui/view.h"

namespace {

// Degrees per radian. Rotation and slant are kept in degrees, so they are divided by this before a
// trigonometric call, and atan2 results are multiplied by it.
constexpr double kDeg = 180.0 / M_PI;
constexpr double kFineAngle = 0.1;  // degrees, the step while snap is off
constexpr double kMaxSlant = 85.0;  // the slant dialog's limit; beyond it the outline explodes
// The range into which tool_scaleBox pulls a positive width factor when an edge handle is dragged.
constexpr double kMinFactor = 0.1, kMaxFactor = 10.0;
// A text whose arc angle is no larger than this either way counts as straight, which also keeps
// the radius division in tool_trackTextArc away from zero.
constexpr double kStraightArc = 0.001;  // radians

// One mirroring reverses the sense of the slant, so callers negate its tangent or angle. Two
// mirrorings cancel out and leave the sign alone.
bool mirroredOnce(const DocObject* o) {
    return (o->mirrorX != 0) != (o->mirrorY != 0);
}

// The factors that turn a world offset into the object's own axes.
void localFactors(const DocObject* o, double slant, double* k1, double* k2, double* s, double* c) {
    // The offset is turned back by the rotation and then sheared upright: along = k1 * dx + k2 *
    // dy, up = s * dx + c * dy. With rotation 90 and slant 0, s is -1, c is 0, k1 is 0 and k2 is
    // 1, so a world offset of (0, 5) becomes 5 along and 0 up. With rotation 0 and slant 45, k1
    // and k2 are both 1, so the same offset becomes 5 along and 5 up.
    const double r = -o->rotation / kDeg;
    double t = std::tan(slant / kDeg);
    if (mirroredOnce(o)) t = -t;
    *s = std::sin(r);
    *c = std::cos(r);
    *k1 = *s * t + *c;
    *k2 = *c * t - *s;
}

void drawOutline(Document* doc, DocObject* o) {
    obj_drawOutline(doc, o, 0, 0, 1, 0);
}

// The rectangle and the handle marks and outline pixels on its edges.
void invalidateGrown(Document* doc, Rect16 r) {
    const int16_t g = int16_t(obj_handleHalfSize() + 1);
    tool_invalidateRect(doc, Rect16{int16_t(r.top - g), int16_t(r.left - g), int16_t(r.bottom + g),
                                    int16_t(r.right + g)});
}

void clipToView(Document* doc) {
    doc_setClipToView(doc);
}
void unclip(Document* doc) {
    if (doc->window) xvt_dwin_set_clip(doc->window, nullptr);
}

// Recomputes what is derived from the object's fields. Callers that need the old area repainted
// must invalidate or save windowRect before this call, because the bounds are updated here.
void refresh(Document* doc, DocObject* o) {
    obj_rebuild(o);
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    obj_updateBounds(doc, o);
}

double angleStep(const Document* doc, double snapStep) {
    return (doc->viewFlags & VIEW_F_SNAP) ? snapStep : kFineAngle;
}

// The grid origin is 0, so the result is a multiple of step counted from zero.
double roundTo(double v, double step) {
    coord_snapToGrid(&v, step, 0);
    return v;
}

// The XOR quadrilateral of the corner distortion and the perspective.
void drawQuad(Document* doc) {
    // Drawing the same corners twice restores the pixels, so each change of m.quad has to sit
    // between an erasing call and a drawing call. The fifth point repeats the first to close the
    // figure, and copy mode is put back for the drawing that follows.
    ToolModule& m = tool_module();
    WINDOW win = doc->window;
    if (!win) return;
    clipToView(doc);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, COLOR_WHITE};
    xvt_dwin_set_cpen(win, &pen);
    PNT pts[5];
    for (int i = 0; i < 5; ++i)
        pts[i] = PNT{m.quad[i % 4].v, m.quad[i % 4].h};
    xvt_dwin_draw_polyline(win, pts, 5);
    xvt_dwin_set_draw_mode(win, M_COPY);
    unclip(doc);
}

// The height of the whole text block per unit of the object's height, from the top of the first
// line to the bottom of the last. With height 10, line spacing 12, three lines, ascent 0.8 and
// descent -0.2 it is 2 * 1.2 + 0.8 + 0.2 = 3.4, so the block is 34 high.
double textExtent(const DocObject* o) {
    const TextPart& t = o->kindData.text;
    const double k = o->height != 0 ? t.lineSpacing / o->height : 0;
    return (t.lineCount - 1) * k + t.ascent - t.descent;
}

}  // namespace

// --- scaling -------------------------------------------------------------------------------------

Box tool_scaleBox(Document* doc, const Box* start, int32_t handle) {
    // Works out the dragged box from the box at the start of the drag and the whole cursor travel
    // since the press, so rounding does not build up from one mouse move to the next. The object
    // itself is not changed. Handles run clockwise from 0 at the top left, even ones being
    // corners, and top is the larger y.
    DocObject* o = doc ? doc->selection : nullptr;
    if (!o || !start) return start ? *start : Box{};
    double k1, k2, s, c;
    localFactors(o, o->slant, &k1, &k2, &s, &c);
    const double dx = doc->cursorX - doc->pressX, dy = doc->cursorY - doc->pressY;
    double u = k1 * dx + k2 * dy, w = s * dx + c * dy;
    const double W = std::fabs(start->right - start->left),
                 H = std::fabs(start->top - start->bottom);
    const bool corner = handle % 2 == 0;
    // A corner keeps the proportions: the larger of the two offsets leads and the other is derived
    // from it. At handles 0 and 4 growing outwards needs offsets of opposite sign, hence the -1.
    // For a box 200 by 100 dragged at handle 4 with u = 40 and w = -5, w becomes -100 * 40 / 200 =
    // -20 and the box ends up 240 by 120.
    if (corner) {
        const double sign = handle == 0 || handle == 4 ? -1.0 : 1.0;
        if (std::fabs(u) > std::fabs(w)) {
            if (W == 0)
                u = 0;
            else
                w = sign * H * u / W;
        } else {
            if (H == 0)
                w = 0;
            else
                u = sign * W * w / H;
        }
    }
    Box b = *start;
    switch (handle) {
        case 0:
            b.top += w, b.left += u;
            break;
        case 1:
            b.top += w;
            break;
        case 2:
            b.top += w, b.right += u;
            break;
        case 3:
            b.right += u;
            break;
        case 4:
            b.bottom += w, b.right += u;
            break;
        case 5:
            b.bottom += w;
            break;
        case 6:
            b.bottom += w, b.left += u;
            break;
        default:
            b.left += u;
            break;
    }
    // A corner drag, or any drag of an object that may not be resized freely, falls back to the
    // starting box once the sides cross. Other edge drags may go on past the opposite side.
    if ((corner || (o->restrictions & OBJ_NO_FREE_RESIZE)) &&
        (b.right < b.left || b.bottom > b.top))
        return *start;
    // An edge drag changes the width factor, so the factor the new box would give is worked out in
    // advance as q and the dragged side is held back where q leaves the permitted range.
    if (!corner && o->kind != OBJ_KIND_FRAME && W != 0 && o->widthFactor != 0) {
        double wn = b.right - b.left, hn = b.top - b.bottom;
        double size = o->height + (hn - H);
        if (o->kind == OBJ_KIND_TEXT) {
            // A text's box grows by its extent for each unit of height, so the change of the box
            // is divided by that extent to get the change of the height.
            const double t = textExtent(o);
            size = t != 0 ? o->height + (hn - H) / t : o->height;
        }
        const double q = size != 0 && wn != 0 ? (o->height / W) * o->widthFactor / (size / wn) : 0;
        bool changed = false;
        // With height 10, width 100 and factor 1, pulling the right side out to 1500 gives q = (10
        // / 100) / (10 / 1500) = 15. The width is cut to 1500 * 10 / 15 = 1000, at which q is
        // exactly 10.
        if (q > kMaxFactor || (q <= 0 && size < 0)) {
            if (q != 0) {
                wn = wn * kMaxFactor / q;
                hn = hn * q / kMaxFactor;
                changed = true;
            }
        } else if (q < kMinFactor && q > 0) {
            wn = wn * kMinFactor / q;
            hn = hn * q / kMinFactor;
            changed = true;
        }
        // Both wn and hn were corrected, each as if it alone had to absorb the excess. The one
        // belonging to the dragged side is applied, and the opposite side stays as the anchor.
        if (changed) {
            if (handle == 1) b.top = b.bottom + hn;
            if (handle == 3) b.right = b.left + wn;
            if (handle == 5) b.bottom = b.top - hn;
            if (handle == 7) b.left = b.right - wn;
        }
    }
    return b;
}

void tool_rescaleTextObject(DocObject* o, const Box* start, const Box* now, int16_t edgeHandle,
                            int16_t adjustPosition) {
    // Fits height, line spacing and width factor to the new box. The spacing ratio k and the
    // extent T must be taken before the height changes, because both depend on the old height.
    if (!o || !start || !now) return;
    TextPart& t = o->kindData.text;
    const double H = start->top - start->bottom, W = start->right - start->left;
    const double hn = now->top - now->bottom, wn = now->right - now->left;
    const double S = o->height;
    const double k = S != 0 ? t.lineSpacing / S : 0;
    const double T = (t.lineCount - 1) * k + t.ascent - t.descent;
    // With an extent T of 3.4, a box that grows by 34 adds 10 to the height. A zero extent leaves
    // the height as it was.
    if (T != 0) o->height = S + (hn - H) / T;
    o->width = wn;
    t.lineSpacing = o->height * k;
    // Expects posY on the bottom edge of the new box, where tool_endScale has just put it.
    // Reference 1 then moves it by the descent of the last line, and reference 2 moves it to the
    // top edge less the ascent of the first line.
    if (adjustPosition) {
        if (o->textRefV == 1) o->posY -= t.descent * o->height;
        if (o->textRefV == 2) o->posY += hn - t.ascent * o->height;
    }
    // A corner drag keeps the proportions and so skips this. For an edge the factor follows width
    // over height: doubling the width at an unchanged height doubles it.
    if (edgeHandle && W != 0 && o->height != 0 && wn != 0)
        o->widthFactor *= (S / W) / (o->height / wn);
    // Uses the new factor and height, so it has to come after both are set.
    o->posX -= t.leftBearing * o->widthFactor * o->height;
}

void tool_beginScale(Document* doc, DocObject* o) {
    if (!doc || !o) return;
    ToolModule& m = tool_module();
    doc->dragOperation = TRACK_SCALE;
    // tool_scaleBox measures from this box throughout the drag, and tool_endScale needs both the
    // box and the handles after the object's own have moved.
    m.startBox = o->rawBounds;
    for (int i = 0; i < 8; ++i)
        m.startHandles[i] = o->handles[i];
    // This first outline is the one that the first call of tool_trackScale erases.
    drawOutline(doc, o);
    undo_beginObjectStep(doc, o, UNDO_M_GEOMETRY, UNDO_SCALE);
}

void tool_trackScale(Document* doc, DocObject* o) {
    if (!doc || !o || doc->dragOperation != TRACK_SCALE) return;
    ToolModule& m = tool_module();
    clipToView(doc);
    // The first call erases the previous outline and must run before the bounds change, and the
    // second draws the new one. For an object with corner distortion the bounds are left alone, so
    // its outline stays put during the drag.
    drawOutline(doc, o);
    if (!o->distortionOn) {
        o->rawBounds = tool_scaleBox(doc, &m.startBox, doc->hitHandle);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    }
    drawOutline(doc, o);
    unclip(doc);
}

void tool_endScale(Document* doc, DocObject* o) {
    if (!doc || !o || doc->dragOperation != TRACK_SCALE) return;
    ToolModule& m = tool_module();
    doc->dragOperation = TRACK_NONE;
    o->needsRebuild = 1;
    clipToView(doc);
    drawOutline(doc, o);
    unclip(doc);
    // The object's handles have moved with the drag, so the starting positions are passed
    // explicitly.
    sel_drawHandles(doc, o, m.startHandles);
    view_invalidateObjectCache(doc, o);
    // The window rectangle still covers the old place here. The new one is invalidated after
    // refresh has recomputed it.
    tool_invalidateRect(doc, o->windowRect);
    Box b = o->rawBounds;
    // Snapping moves the left and top sides alone, so the final width and height are measured
    // afterwards from the snapped box.
    if (doc->viewFlags & VIEW_F_SNAP) {
        coord_snapToGrid(&b.left, doc->snapStepX, doc->gridOriginX);
        coord_snapToGrid(&b.top, doc->snapStepY, doc->gridOriginY);
    }
    // Handle 6 is the bottom-left corner. Taking it from the computed handles rather than from the
    // box gives the position in world coordinates.
    obj_computeHandles(doc, o, &b, o->handles);
    o->posY = o->handles[6].y;
    o->posX = o->handles[6].x;
    const Box& s = m.startBox;
    const double w = b.right - b.left, h = b.top - b.bottom;
    const double sw = s.right - s.left, sh = s.top - s.bottom;
    switch (o->kind) {
        case OBJ_KIND_FRAME:
            o->width = w;
            o->height = h;
            break;
        case OBJ_KIND_TEXT:
            tool_rescaleTextObject(o, &s, &b, int16_t(doc->hitHandle % 2), 1);
            break;
        case OBJ_KIND_SYMBOL:
        case OBJ_KIND_POINTDATA: {
            const bool symbol = o->kind == OBJ_KIND_SYMBOL;
            const double nw =
                symbol ? o->kindData.symbol.naturalWidth : o->kindData.pointData.naturalWidth;
            const double nh =
                symbol ? o->kindData.symbol.naturalHeight : o->kindData.pointData.naturalHeight;
            const double ox =
                symbol ? o->kindData.symbol.extentBox[0] : o->kindData.pointData.extentBox[0];
            const double oy =
                symbol ? o->kindData.symbol.extentBox[1] : o->kindData.pointData.extentBox[1];
            // The width as it appears is width times width factor, and that product is what scales
            // with the box.
            double a = o->width * o->widthFactor;
            if (sw != 0) a *= w / sw;
            const double ratio = o->height != 0 && sh != 0 ? h / sh : 1.0;
            o->height *= ratio;
            // The factor is the appearing proportion divided by the natural one. With a natural
            // size of 200 by 100 and a new appearance of 100 by 100 it is 1 / 2 = 0.5, and the
            // width is stored as 100 / 0.5 = 200, so the product is still 100.
            o->widthFactor =
                o->height != 0 && nh != 0 && a != 0 && nw != 0 ? (a / o->height) / (nw / nh) : 1.0;
            o->width = a / o->widthFactor;
            // The position marks the origin of the natural coordinates and not the box corner, so
            // the box's own offset is scaled and taken off. With an offset of -10, a natural width
            // of 200 and an appearing width of 100, posX moves right by 5.
            if (o->width != 0 && nw != 0) o->posX -= o->width * ox * o->widthFactor / nw;
            if (o->height != 0 && nh != 0) o->posY -= o->height * oy / nh;
            // Text attached to this object as its path grows by the same ratio as the height.
            if ((o->flags & OBJ_F_HOLDS_PATH_TEXT) && o->attached) o->attached->height *= ratio;
            break;
        }
        default: {
            // Pictures, placed documents, groups and plug-in objects keep their own proportions
            // in the width factor.
            double nw = 0, nh = 0;
            if (o->kind == OBJ_KIND_PLACED_DOC) {
                nw = o->kindData.placed.placedWidth;
                nh = o->kindData.placed.placedHeight;
            } else if (o->kind == OBJ_KIND_GROUP) {
                nw = o->kindData.group.groupWidth;
                nh = o->kindData.group.groupHeight;
            } else {
                // Without a natural size of their own, the proportions of the starting box serve
                // instead, so uniform scaling gives a factor of 1.
                nw = sw;
                nh = sh;
            }
            o->width = w;
            o->height = h;
            o->widthFactor = h != 0 && nh != 0 && nw != 0 ? (w / h) / (nw / nh) : 1.0;
            // Keeps width times width factor equal to the dragged width w.
            if (o->widthFactor != 0) o->width = w / o->widthFactor;
            break;
        }
    }
    undo_endObjectStep(doc, nullptr);
    clipToView(doc);
    refresh(doc, o);
    tool_invalidateRect(doc, o->windowRect);
    unclip(doc);
    doc_setModified(doc, 1);
}

// --- rotating ------------------------------------------------------------------------------------

namespace {

void turnAboutPivot(DocObject* o) {
    // Turns the starting position, not the current one, about the pivot by the change in rotation,
    // so repeated calls do not drift. With the pivot at (0, 0), a start at (10, 0) and a change of
    // 90 degrees, the position becomes (0, 10).
    ToolModule& m = tool_module();
    const double dx = m.startX - m.pivot.x, dy = m.startY - m.pivot.y;
    const double r = std::hypot(dx, dy), phi = std::atan2(dy, dx);
    const double psi = (o->rotation - m.startRotation) / kDeg + phi;
    o->posX = m.pivot.x + r * std::cos(psi);
    o->posY = m.pivot.y + r * std::sin(psi);
}

// At the pivot itself there is no direction to measure, so callers skip atan2 for such a point.
bool onPivot(const WorldPoint& p) {
    const WorldPoint& c = tool_module().pivot;
    return p.x == c.x && p.y == c.y;
}

bool tool_beginRotate(Document* doc, DocObject* o) {
    if (o->restrictions & OBJ_NO_ROTATE) {
        sys_beep();
        return false;
    }
    ToolModule& m = tool_module();
    // No undo step is opened here, unlike in the other drags, because tool_endRotate decides
    // whether the drag turns the object or makes a copy.
    doc->dragOperation = TRACK_ROTATE;
    m.angleStep = angleStep(doc, doc->angleSnap);
    for (int i = 0; i < 8; ++i)
        m.startHandles[i] = o->handles[i];
    m.startX = o->posX;
    m.startY = o->posY;
    m.startRotation = o->rotation;
    Box box{};
    sel_getBounds(&box, doc, 0);
    // A WorldPoint takes y first, then x.
    m.pivot = WorldPoint{(box.top + box.bottom) / 2, (box.left + box.right) / 2};
    m.angleOffset = 0;
    const int32_t hit = doc->hitHandle;
    // The offset between the grabbed handle's direction and the rotation keeps the object from
    // jumping at the first move. A handle at 45 degrees on an unrotated object gives 45, so a
    // cursor at 90 degrees turns the object to 45. Without a usable handle the offset stays 0 and
    // the rotation equals the cursor's direction.
    if (hit >= 0 && hit < 8 && !onPivot(o->handles[hit]))
        m.angleOffset = roundTo(
            std::atan2(o->handles[hit].y - m.pivot.y, o->handles[hit].x - m.pivot.x) * kDeg -
                m.startRotation,
            m.angleStep);
    drawOutline(doc, o);
    return true;
}

void tool_trackRotate(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    clipToView(doc);
    drawOutline(doc, o);
    const WorldPoint cur{doc->cursorY, doc->cursorX};
    // On the pivot the last angle is kept, but the outline is still drawn again below so that the
    // next erase has something to cancel. The angle is not folded into one turn: a cursor at -180
    // with an offset of 45 gives -225.
    if (!onPivot(cur)) {
        o->rotation = roundTo(
            std::atan2(cur.y - m.pivot.y, cur.x - m.pivot.x) * kDeg - m.angleOffset, m.angleStep);
        turnAboutPivot(o);
    }
    obj_rebuild(o);
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    drawOutline(doc, o);
    unclip(doc);
}

void tool_endRotate(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    clipToView(doc);
    drawOutline(doc, o);
    unclip(doc);
    sel_drawHandles(doc, o, m.startHandles);
    // The result is set aside and the object put back to its start, so that both the copy and the
    // undo step begin from the untouched object.
    const double x = o->posX, y = o->posY, rotation = o->rotation;
    o->posX = m.startX;
    o->posY = m.startY;
    o->rotation = m.startRotation;
    refresh(doc, o);
    // With Control held the original stays where it was, and the copy is placed at the dragged
    // position and rotation.
    if (doc->controlDown) {
        obj_copyGrid(doc, o, 1, 1, x, y, rotation, OBJ_CLONE_PLACE);
        return;
    }
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_ROTATE);
    o->posX = x;
    o->posY = y;
    o->rotation = rotation;
    undo_endObjectStep(doc, nullptr);
    // Invalidated before refresh for the old area, including its handles, and again afterwards for
    // the new one.
    obj_invalidate(doc, o, 1);
    invalidateGrown(doc, o->windowRect);
    refresh(doc, o);
    obj_invalidate(doc, o, 0);
    doc_setModified(doc, 1);
}

// --- slanting ------------------------------------------------------------------------------------

bool tool_beginSlant(Document* doc, DocObject* o) {
    if (o->restrictions & OBJ_NO_SLANT) {
        sys_beep();
        return false;
    }
    ToolModule& m = tool_module();
    doc->dragOperation = TRACK_SLANT;
    // The step is opened while the old slant is still in place, because the next lines clear it.
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_ITALIC);
    m.savedSlant = o->slant;
    // The handles are taken from the upright box, so tool_trackSlant measures the full slant and
    // not a change to the old one.
    o->slant = 0;
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    for (int i = 0; i < 8; ++i)
        m.startHandles[i] = o->handles[i];
    m.startBox = o->rawBounds;
    // No outline is on the screen yet, so the first tracking call must not try to erase one.
    m.nothingDrawn = true;
    m.angleStep = angleStep(doc, doc->slantSnap);
    return true;
}

void tool_trackSlant(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    clipToView(doc);
    if (!m.nothingDrawn) drawOutline(doc, o);
    double k1, k2, s, c;
    localFactors(o, m.savedSlant, &k1, &k2, &s, &c);
    // The position along the object's own axis with the rotation and the old slant taken out. For
    // a box 100 high at slant 45 without rotation, upright handle 0 at (0, 100) gives 100, while
    // the cursor on the slanted corner at (-100, 100) gives 0. Then d is 100 and the drag starts
    // at 45, the old slant.
    const auto L = [&](double px, double py) { return k1 * (px - o->posX) + k2 * (py - o->posY); };
    const int32_t hit = doc->hitHandle;
    const WorldPoint& grab = m.startHandles[hit >= 0 && hit < 8 ? hit : 0];
    const double d = L(grab.x, grab.y) - L(doc->cursorX, doc->cursorY);
    double h = m.startBox.top - m.startBox.bottom;
    // The side handles sit at half the height, so the same sideways travel there means a steeper
    // slant.
    if (hit == 3 || hit == 7) h /= 2;
    double slant = std::atan2(d, h) * kDeg;
    // localFactors negated the tangent for a mirrored object, so the measured angle is turned back
    // to the sign in which it is stored.
    if (mirroredOnce(o)) slant = -slant;
    slant = roundTo(slant, m.angleStep);
    // The limit is applied after rounding, so the end value need not be a multiple of the step: 88
    // with a step of 15 rounds to 90 and ends at 85.
    o->slant = std::fmax(-kMaxSlant, std::fmin(kMaxSlant, slant));
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    drawOutline(doc, o);
    m.nothingDrawn = false;
    unclip(doc);
}

void tool_endSlant(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    clipToView(doc);
    if (!m.nothingDrawn) drawOutline(doc, o);
    unclip(doc);
    o->needsRebuild = 1;
    undo_endObjectStep(doc, nullptr);
    obj_invalidate(doc, o, 1);
    refresh(doc, o);
    obj_invalidate(doc, o, 0);
    doc_setModified(doc, 1);
}

// --- text arc ------------------------------------------------------------------------------------

bool tool_beginTextArc(Document* doc, DocObject* o) {
    if (o->kind != OBJ_KIND_TEXT || o->perspectiveOn || o->distortionOn) {
        sys_beep();
        return false;
    }
    // Bending works from the two top corners. Another handle is ignored without a beep.
    if (doc->hitHandle != 0 && doc->hitHandle != 2) return false;
    ToolModule& m = tool_module();
    // Rotation and slant are frozen into these factors for the whole drag.
    localFactors(o, o->slant, &m.k1, &m.k2, &m.sinR, &m.cosR);
    m.startX = o->posX;
    m.startY = o->posY;
    doc->dragOperation = TRACK_TEXT_ARC;
    // The arc keeps this length however far the text is bent, so it must be read before the first
    // tracking call alters the bounds.
    m.startWidth = std::fabs(o->rawBounds.right - o->rawBounds.left);
    for (int i = 0; i < 8; ++i)
        m.startHandles[i] = o->handles[i];
    m.startArc = o->kindData.text.arcAngle;
    m.angleStep = angleStep(doc, doc->angleSnap);
    m.nothingDrawn = true;
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY | UNDO_M_TEXT_LAYOUT, UNDO_ARC_TEXT);
    return true;
}

void tool_trackTextArc(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    clipToView(doc);
    if (!m.nothingDrawn) drawOutline(doc, o);
    // The fixed point is the bottom corner below the grabbed one: handle 6 for handle 0, handle 4
    // for handle 2.
    const WorldPoint& pivot = m.startHandles[doc->hitHandle == 0 ? 6 : 4];
    const double dx = doc->cursorX - pivot.x, dy = doc->cursorY - pivot.y;
    double a = m.k1 * dx + m.k2 * dy;
    const double b = m.sinR * dx + m.cosR * dy;
    // Makes an outward pull positive at either corner.
    if (doc->hitHandle == 0) a = -a;
    // Measured from the upright, so a cursor straight above the fixed corner gives 0. It is
    // rounded in degrees but stored in radians, unlike rotation and slant.
    const double angle = roundTo(std::atan2(a, b) * kDeg, m.angleStep) / kDeg;
    TextPart& t = o->kindData.text;
    t.arcAngle = angle;
    // The angle is half of the sweep, so radius = width / (2 * angle). A width of 100 bent by 90
    // degrees becomes a half circle of radius 100 / pi, about 31.8. A radius of 0 goes with
    // straight text.
    t.arcRadius = std::fabs(angle) > kStraightArc ? std::fabs(m.startWidth / (2 * angle)) : 0;
    obj_computeHandles(doc, o, &o->rawBounds, o->handles);
    drawOutline(doc, o);
    m.nothingDrawn = false;
    unclip(doc);
}

void tool_endTextArc(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    o->needsRebuild = 1;
    clipToView(doc);
    if (!m.nothingDrawn) drawOutline(doc, o);
    unclip(doc);
    sel_drawHandles(doc, o, m.startHandles);
    obj_invalidate(doc, o, 1);
    // Bent text drops its vertical reference and slant. This happens before the undo step is
    // closed, so it belongs to the same step as the bend.
    if (std::fabs(o->kindData.text.arcAngle) > kStraightArc) {
        o->textRefV = 0;
        o->slant = 0;
    }
    undo_endObjectStep(doc, nullptr);
    clipToView(doc);
    refresh(doc, o);
    obj_invalidate(doc, o, 0);
    unclip(doc);
    doc_setModified(doc, 1);
}

// --- corner distortion ---------------------------------------------------------------------------

bool arcText(const DocObject* o) {
    return o->kind == OBJ_KIND_TEXT && std::fabs(o->kindData.text.arcAngle) > kStraightArc;
}

bool tool_beginCornerDistort(Document* doc, DocObject* o) {
    if (o->perspectiveOn || (o->restrictions & OBJ_NO_PERSPECTIVE) || arcText(o)) {
        sys_beep();
        return false;
    }
    ToolModule& m = tool_module();
    doc->dragOperation = TRACK_CORNERS;
    // The even handles are the corners, clockwise from the top left. During the drag just these
    // window points move, and the object is left alone until the end.
    for (int i = 0; i < 4; ++i)
        m.quad[i] = coord_worldToWindow(doc, o->handles[2 * i]);
    m.lastMouse = doc->cursorPoint;
    m.quadDh = m.quadDv = 0;
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_DISTORT);
    drawQuad(doc);
    return true;
}

void tool_trackCornerDistort(Document* doc) {
    ToolModule& m = tool_module();
    drawQuad(doc);
    const int dh = doc->cursorPoint.h - m.lastMouse.h, dv = doc->cursorPoint.v - m.lastMouse.v;
    m.lastMouse = doc->cursorPoint;
    const int corner = doc->hitHandle / 2;
    // A corner handle moves its own corner, an edge handle the two at its ends: handle 3 moves
    // corners 1 and 2, handle 7 moves corners 3 and, through the modulo, 0.
    const auto shift = [&](int i) {
        m.quad[i].h = int16_t(m.quad[i].h + dh);
        m.quad[i].v = int16_t(m.quad[i].v + dv);
    };
    shift(corner);
    if (doc->hitHandle % 2) shift((corner + 1) % 4);
    drawQuad(doc);
}

void tool_endCornerDistort(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    drawQuad(doc);
    // Control held at release abandons the drag. The object has not been touched yet, so closing
    // the step and dropping it is enough.
    if (doc->controlDown) {
        undo_endObjectStep(doc, nullptr);
        undo_dropLast(doc);
        return;
    }
    sel_drawHandles(doc, o, nullptr);
    obj_invalidate(doc, o, 1);
    o->rotation = 0;
    double t = std::tan(o->slant / kDeg);
    if (mirroredOnce(o)) t = -t;
    // The drag did not recompute the handles, so this is still the grabbed handle's starting place
    // and the difference is the whole travel.
    const WorldPoint& grab = o->handles[doc->hitHandle];
    const double cx = doc->cursorX - grab.x, cy = doc->cursorY - grab.y;
    // The offsets are stored without the slant, so the shear is taken out of the horizontal part.
    const double ux = cx + t * cy, uy = cy;
    // Handles run clockwise from the top-left; the corner offsets are TL, TR, BR, BL.
    const int corner = doc->hitHandle / 2;
    const int moved[2] = {corner, doc->hitHandle % 2 ? (corner + 1) % 4 : -1};
    bool bottomLeft = false;
    for (int i : moved) {
        if (i < 0) continue;
        o->cornerOffsets[i].x += ux;
        o->cornerOffsets[i].y += uy;
        bottomLeft = bottomLeft || i == 3;
    }
    // The object's position is its bottom-left corner, whose offset is therefore kept at zero.
    // Dragging that corner by (5, -3) from zero offsets, without slant, moves the position by (5,
    // -3) and gives the other corners (-5, 3), which leaves them in place.
    if (bottomLeft) {
        o->posX += cx;
        o->posY += cy;
        const WorldPoint base = o->cornerOffsets[3];
        for (WorldPoint& p : o->cornerOffsets) {
            p.x -= base.x;
            p.y -= base.y;
        }
    }
    o->distortionOn = 1;
    undo_endObjectStep(doc, nullptr);
    refresh(doc, o);
    obj_invalidate(doc, o, 0);
    sel_drawHandles(doc, o, nullptr);
    doc_setModified(doc, 1);
    (void)m;
}

// --- perspective ---------------------------------------------------------------------------------

void perspectiveQuad(Document* doc, DocObject* o) {
    // Computes the preview corners from the current perspA and perspB. The raw bounds are relative
    // to the object's position, so it is added before the mapping and taken off again before the
    // turn.
    ToolModule& m = tool_module();
    Transform t{};
    persp_beginTransform(o, 1, &t);
    const Box& b = o->rawBounds;
    const double corners[4][2] = {
        {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (int i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        persp_mapPoint(corners[i][0] + o->posX, corners[i][1] + o->posY, &x, &y, &t);
        const double lx = x - o->posX, ly = y - o->posY;
        // Turned back by the rotation and slant about the position.
        const double wx = o->posX + m.pf[0] * lx + m.pf[1] * ly;
        const double wy = o->posY + m.pf[2] * lx + m.pf[3] * ly;
        m.quad[i] = coord_worldToWindow(doc, WorldPoint{wy, wx});
    }
    persp_endTransform(&t);
}

bool tool_beginPerspective(Document* doc, DocObject* o) {
    if (o->distortionOn || (o->restrictions & OBJ_NO_DISTORT) || arcText(o)) {
        sys_beep();
        return false;
    }
    ToolModule& m = tool_module();
    m.startPersp = o->perspectiveOn;
    m.startPerspA = o->perspA;
    m.startPerspB = o->perspB;
    const double rho = o->rotation / kDeg;
    double t = std::tan(-o->slant / kDeg);
    if (mirroredOnce(o)) t = -t;
    // The reverse of localFactors: it slants a local offset and then rotates it. With rotation 0
    // and slant 45 the factors are 1, -1, 0, 1, so (0, 100) goes to (-100, 100).
    m.pf[0] = std::cos(rho);
    m.pf[1] = std::cos(rho) * t - std::sin(rho);
    m.pf[2] = std::sin(rho);
    m.pf[3] = std::cos(rho) + std::sin(rho) * t;
    const int16_t persp = o->perspectiveOn;
    const double rotation = o->rotation, slant = o->slant;
    // Perspective, rotation and slant are switched off just long enough to compute the plain
    // corners. They must be back before the undo step opens, or it would start from the altered
    // object.
    o->perspectiveOn = 0;
    o->rotation = o->slant = 0;
    WorldPoint plain[8];
    obj_computeHandles(doc, o, &o->rawBounds, plain);
    o->perspectiveOn = persp;
    o->rotation = rotation;
    o->slant = slant;
    for (int i = 0; i < 4; ++i)
        m.quad[i] = coord_worldToWindow(doc, plain[2 * i]);
    doc->dragOperation = TRACK_PERSPECTIVE;
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_PERSPECTIVE);
    drawQuad(doc);
    return true;
}

void tool_trackPerspective(Document* doc, DocObject* o) {
    ToolModule& m = tool_module();
    drawQuad(doc);
    const double d = (doc->viewRect.bottom - doc->viewRect.top) / 2.0;
    if (d <= 0) return;
    // Half the height of the view corresponds to pi. In a view 600 pixels high, moving 150 pixels
    // to the left gives e = pi / 2. Both values count from the press and are added to the starting
    // ones, so moves do not accumulate errors.
    const double e = (doc->pressPoint.h - doc->cursorPoint.h) / d * M_PI;
    const double f = (doc->cursorPoint.v - doc->pressPoint.v) / d * M_PI;
    const int32_t hit = doc->hitHandle;
    // The top and bottom handles change perspA alone, the side handles perspB alone, and a corner
    // changes both. The factors turn the mouse travel by the object's rotation and slant.
    if (hit != 1 && hit != 5) o->perspB = m.pf[0] * e + m.pf[1] * f + m.startPerspB;
    if (hit != 3 && hit != 7) o->perspA = m.pf[3] * f + m.pf[2] * e + m.startPerspA;
    perspectiveQuad(doc, o);
    drawQuad(doc);
}

void tool_endPerspective(Document* doc, DocObject* o) {
    drawQuad(doc);
    sel_drawHandles(doc, o, nullptr);
    obj_invalidate(doc, o, 1);
    o->perspectiveOn = 1;
    undo_endObjectStep(doc, nullptr);
    refresh(doc, o);
    obj_invalidate(doc, o, 0);
    sel_drawHandles(doc, o, nullptr);
    doc_setModified(doc, 1);
}

}  // namespace

// True means that the current tool belongs to this group, not that a drag has begun. A refused
// start leaves dragOperation as it was, so after a finished drag the tracking and ending calls do
// nothing.
bool tool_beginTransform(Document* doc, DocObject* o) {
    if (!doc || !o) return false;
    switch (doc->tool) {
        case TOOL_ROTATE:
            tool_beginRotate(doc, o);
            return true;
        case TOOL_SLANT:
            tool_beginSlant(doc, o);
            return true;
        case TOOL_DISTORT:
            if (doc->toolVariant == 0)
                tool_beginTextArc(doc, o);
            else if (doc->toolVariant == 1)
                tool_beginCornerDistort(doc, o);
            else
                tool_beginPerspective(doc, o);
            return true;
        default:
            return false;
    }
}

void tool_trackTransform(Document* doc, DocObject* o) {
    if (!doc || !o) return;
    // Chosen by the drag that was started and not by the current tool. Scaling comes in here too,
    // although tool_beginScale starts it separately.
    switch (doc->dragOperation) {
        case TRACK_SCALE:
            tool_trackScale(doc, o);
            break;
        case TRACK_ROTATE:
            tool_trackRotate(doc, o);
            break;
        case TRACK_SLANT:
            tool_trackSlant(doc, o);
            break;
        case TRACK_TEXT_ARC:
            tool_trackTextArc(doc, o);
            break;
        case TRACK_CORNERS:
            tool_trackCornerDistort(doc);
            break;
        case TRACK_PERSPECTIVE:
            tool_trackPerspective(doc, o);
            break;
        default:
            break;
    }
}

void tool_endTransform(Document* doc, DocObject* o) {
    if (!doc || !o) return;
    const int32_t state = doc->dragOperation;
    switch (state) {
        case TRACK_SCALE:
            tool_endScale(doc, o);
            break;
        case TRACK_ROTATE:
            tool_endRotate(doc, o);
            break;
        case TRACK_SLANT:
            tool_endSlant(doc, o);
            break;
        case TRACK_TEXT_ARC:
            tool_endTextArc(doc, o);
            break;
        case TRACK_CORNERS:
            tool_endCornerDistort(doc, o);
            break;
        case TRACK_PERSPECTIVE:
            tool_endPerspective(doc, o);
            break;
        default:
            break;
    }
    // Cleared after the dispatch because tool_endScale checks dragOperation itself and would
    // return at once if it were already reset.
    doc->dragOperation = TRACK_NONE;
}

namespace {

constexpr int32_t kPromptSlant = 2300, kPromptRotation = 2301;

// After a numeric change of the first selected object's rotation or slant.
void refreshAfterCommand(Document* doc, DocObject* o) {
    // refresh overwrites windowRect, so the old area has to be saved first to be repainted.
    const Rect16 before = o->windowRect;
    refresh(doc, o);
    tool_invalidateRect(doc, before);
    obj_invalidate(doc, o, 1);
    doc_setModified(doc, 1);
    o->needsRebuild = 1;
}

}  // namespace

void tool_rotateCmd(Document* doc) {
    DocObject* o = doc ? doc->selection : nullptr;
    if (!o || (o->restrictions & OBJ_NO_ROTATE)) {
        sys_beep();
        return;
    }
    double angle = o->rotation;
    // Leaving the dialog without a value returns before the undo step opens, so no empty step is
    // recorded. Unlike the drag, this turns the object about its own position, which stays
    // unchanged.
    if (!app_askNumberDialog(doc, kPromptRotation, -1, &angle, 0, 0, NUMBER_F_FULL_ANGLE)) return;
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_ROTATE);
    o->rotation = angle;
    undo_endObjectStep(doc, nullptr);
    refreshAfterCommand(doc, o);
}

void tool_slantCmd(Document* doc) {
    DocObject* o = doc ? doc->selection : nullptr;
    if (!o || (o->restrictions & OBJ_NO_SLANT)) {
        sys_beep();
        return;
    }
    // The dialog shows the slant the other way round.
    double angle = -o->slant;
    if (!app_askNumberDialog(doc, kPromptSlant, -1, &angle, -kMaxSlant, kMaxSlant, NUMBER_F_LIMITS))
        return;
    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_ITALIC);
    // Negated back to the stored sense: a slant of -20 is shown as 20. The limits are symmetric,
    // so the stored value stays within them as well.
    o->slant = -angle;
    undo_endObjectStep(doc, nullptr);
    refreshAfterCommand(doc, o);
}
