/*
 * Works out where an object lies on the page and in the window, and draws it from that. The data
 * runs in one direction: obj_rebuild sets rawBounds, obj_computeHandles turns that box into eight
 * placed handles, and obj_updateBounds encloses the handles in bounds and windowRect, so a change
 * to an object needs the three in that order. Arc text keeps its radius and centre in its text
 * part, written by the handle step and read by the box and outline steps. Drawing, repainting and
 * hit testing then rely on handles and windowRect being current. World y grows upward, window y
 * downward.
 */
#include "document/object_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/transform.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/groups.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"

namespace {

constexpr double kDegToRad = 0.017453292519;
constexpr double kRadToDeg = 57.2957795131;
constexpr double kPi = 3.14159265358979;
// Where a box starts before anything is added to it.
constexpr double kLowStart = -1.7976931348623158e307;
// kHeldText marks the text that is held, kHoldsText the shape or path that holds it. The attached
// pointer is followed from either side to the partner.
constexpr uint32_t kHeldText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kPlotPreviewMode = 0x2;
constexpr uint32_t kOutlineDocFlag = 0x8;  // the plot window draws the document
constexpr int kMaxGroupDepth = 64;

// How a point of the object's box is placed: a shear by the slant, then the rotation about the
// origin.
struct Placement {
    double cosR, sinR;
    // The second matrix column, with the shear already multiplied into the rotation, so one
    // multiplication places a point.
    double m1, m2;
    double ox, oy;

    // WorldPoint lists y before x, so the first expression is the y result.
    WorldPoint map(WorldPoint p) const {
        const double dx = p.x - ox, dy = p.y - oy;
        return WorldPoint{oy + sinR * dx + m2 * dy, ox + cosR * dx + m1 * dy};
    }
    // The linear part alone: a vector relative to the origin.
    WorldPoint turn(double dx, double dy) const {
        return WorldPoint{sinR * dx + m2 * dy, m1 * dy + cosR * dx};
    }
};

// Builds the matrix from rotation and slant in degrees and the origin from the position plus those
// of the surrounding groups. A member at x 5 in a group at 100, itself in a group at 1000, gets ox
// 1105.
Placement placementOf(Document* doc, const DocObject* obj) {
    Placement p;
    const double r = obj->rotation * kDegToRad;
    double t = std::tan(obj->slant * -kDegToRad);
    // One mirrored axis reverses the lean of the slant, while two mirrored axes cancel out and
    // leave it.
    if ((obj->mirrorX != 0) != (obj->mirrorY != 0)) t = -t;
    p.cosR = std::cos(r);
    p.sinR = std::sin(r);
    p.m1 = p.cosR * t - p.sinR;
    p.m2 = p.sinR * t + p.cosR;
    p.ox = obj->posX;
    p.oy = obj->posY;
    // A member's position is relative to the groups around it.
    if (!doc) doc = obj->document;
    const DocObject* cur = obj;
    // The walk ends at the first object that is no member or whose group is not found. The depth
    // limit also ends it when group ids form a ring.
    for (int depth = 0; doc && (cur->flags & OBJ_F_GROUP_MEMBER) && depth < kMaxGroupDepth;
         ++depth) {
        const DocObject* parent = obj_findById(doc, cur->groupId);
        if (!parent) break;
        p.ox += parent->posX;
        p.oy += parent->posY;
        cur = parent;
    }
    return p;
}

bool isArcText(const DocObject* obj, double limit) {
    return obj->kind == OBJ_KIND_TEXT && std::fabs(obj->kindData.text.arcAngle) > limit;
}

WorldPoint midpoint(WorldPoint a, WorldPoint b) {
    return WorldPoint{(a.y + b.y) / 2, (a.x + b.x) / 2};
}

// An arc text's handles: its corners on the two arcs, relative to the origin, then moved there.
void arcTextHandles(DocObject* obj, const Placement& pl, double h, WorldPoint p[8]) {
    TextPart& t = obj->kindData.text;
    const double a = t.arcAngle;
    double r = t.arcRadius;
    if (a < 0) r += t.ascent * obj->height;
    // e and f lead from the text's origin to the arc centre, across and up. For a half sweep below
    // a quarter turn, a positive angle puts the centre below the text and a negative one above it.
    const double e = std::fabs(std::sin(a) * r);
    double f = std::cos(a) * r;
    if (a > 0) f = -f;
    // The centre is stored fully placed, because arcTextBox and the outline use it directly. The
    // handles below stay unturned, since obj_computeHandles still maps them.
    t.arcCentreX = e * pl.cosR + f * pl.m1 + pl.ox;
    t.arcCentreY = e * pl.sinR + f * pl.m2 + pl.oy;

    r = t.arcRadius;
    const double sign = a < 0 ? -1.0 : 1.0;
    // h is bottom minus top and so normally negative, which makes "- h" add the height. With
    // radius 100, h -20 and a descent of 4, a positive angle puts the top corners on radius 124
    // and the bottom ones on 104. A negative angle puts the top on 100 and the bottom on 120, as
    // the text then hangs towards its centre from outside.
    if (a >= 0) r = r + t.descent * obj->height - h;
    const double r2 = a < 0 ? r - h : r + h;
    const double s1 = std::fabs(std::sin(a) * r), c1 = std::cos(a) * r;
    const double s2 = std::fabs(std::sin(a) * r2), c2 = std::cos(a) * r2;
    p[0] = {f + sign * c1, e - s1};
    p[2] = {f + sign * c1, e + s1};
    p[1] = {f + sign * r, e};
    p[6] = {f + sign * c2, e - s2};
    p[4] = {f + sign * c2, e + s2};
    p[5] = {f + sign * r2, e};
    p[7] = midpoint(p[6], p[0]);
    p[3] = midpoint(p[4], p[2]);
    for (int i = 0; i < 8; ++i) {
        p[i].y += pl.oy;
        p[i].x += pl.ox;
    }
}

void extend(Box& b, WorldPoint p) {
    b.top = std::max(b.top, p.y);
    b.bottom = std::min(b.bottom, p.y);
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
}

// The box over the two arcs of an arc text, sampled around its centre.
void arcTextBox(const DocObject* obj, const Placement& pl, Box& b) {
    // The radius and centre come from the last obj_computeHandles, which must therefore have run
    // for the present angle.
    const TextPart& t = obj->kindData.text;
    // Beyond a full turn the box grows no more; a sweep or radius that is no number has none.
    const double a = t.arcAngle, span = std::min(std::fabs(a), 2 * M_PI);
    if (!std::isfinite(a) || !std::isfinite(t.arcRadius)) return;
    const double h = obj->rawBounds.top - obj->rawBounds.bottom;
    const double first = a >= 0 ? t.arcRadius : t.arcRadius + h;
    const double radii[2] = {first, a >= 0 ? first + h : first - h};
    // The step is 2.5 degrees from a half sweep of 30 degrees upward and 0.5 degrees below that. A
    // half sweep of 0.1 rad takes 24 samples on each radius, the last of them clamped.
    const double step = span * kRadToDeg >= 30 ? 0.0436332313 : 0.0087266462595;
    const double up = a >= 0 ? 1.0 : -1.0;
    for (double radius : radii) {
        for (double angle = -span;; angle += step) {
            // Clamping to span samples the exact end of the arc and makes the equality test below
            // end the loop.
            if (angle > span) angle = span;
            const WorldPoint v = pl.turn(radius * std::sin(angle), up * radius * std::cos(angle));
            extend(b, WorldPoint{t.arcCentreY + v.y, t.arcCentreX + v.x});
            if (angle == span) break;
        }
    }
}

// An edge already at the limit of the short range stays there, and the sum is formed in double so
// that it cannot wrap before it is clamped.
int16_t growSide(int16_t value, int delta, int16_t limit) {
    if (value == limit) return value;
    return coord_clampShort(double(value) + delta);
}

int32_t updateBoundsVisitor(Document* doc, DocObject* obj, uint32_t, void*) {
    obj_updateBounds(doc, obj);
    return 0;
}

bool isUpdateNeeded(Document* doc, const Rect16* rect) {
    return docsvc_call<&DocWindowServices::isUpdateNeeded>("isUpdateNeeded", 1, doc, rect) != 0;
}

// Line output of the outline preview: the plot preview's or the screen's.
struct OutlinePen {
    // The target is chosen once, when the pen is made, so the drawing code sends the same moves
    // and lines for both outputs.
    Document* doc;
    bool preview;
    void moveTo(WorldPoint p) const {
        if (preview)
            docsvc_do<&DocPlotPreviewServices::previewMoveTo>("previewMoveTo", doc, p);
        else
            docsvc_do<&DocOutlineServices::screenMoveTo>("screenMoveTo", doc, p);
    }
    void lineTo(WorldPoint p) const {
        if (preview)
            docsvc_do<&DocPlotPreviewServices::previewLineTo>("previewLineTo", doc, p);
        else
            docsvc_do<&DocOutlineServices::screenLineTo>("screenLineTo", doc, p);
    }
    void line(WorldPoint a, WorldPoint b) const {
        moveTo(a);
        lineTo(b);
    }
};

// An arc around the centre from corner a to corner b in steps of 0.175 rad, the longer way when
// asked.
void drawArc(const OutlinePen& pen, WorldPoint centre, WorldPoint a, WorldPoint b, bool longWay) {
    const double radius = std::hypot(a.x - centre.x, a.y - centre.y);
    const double from = std::atan2(a.y - centre.y, a.x - centre.x);
    double sweep = std::atan2(b.y - centre.y, b.x - centre.x) - from;
    // Brings the sweep into the range above -pi up to pi, which is the shorter way round.
    while (sweep > kPi)
        sweep -= 2 * kPi;
    while (sweep <= -kPi)
        sweep += 2 * kPi;
    // Turns the sweep into the one that reaches b from the other side: 1.0 rad becomes about -5.28
    // rad.
    if (longWay) sweep -= std::copysign(2 * kPi, sweep);
    // At least one step, so that b is reached even when both corners coincide. A sweep of 1.0 rad
    // gives 6 steps, one of -5.28 gives 31.
    const int steps = std::max(1, int(std::ceil(std::fabs(sweep) / 0.175)));
    pen.moveTo(a);
    for (int k = 1; k < steps; ++k) {
        const double angle = from + sweep * k / steps;
        pen.lineTo(
            WorldPoint{centre.y + radius * std::sin(angle), centre.x + radius * std::cos(angle)});
    }
    // The last point is b itself rather than a computed one, so the arc joins the lines drawn from
    // the same corner without a gap.
    pen.lineTo(b);
}

int32_t mirrorPicture(const DocObject* obj) {
    // Both mirrors are tested first, because either single test would match that case too.
    if (obj->mirrorX && obj->mirrorY) return 88;
    if (obj->mirrorX) return 86;
    if (obj->mirrorY) return 87;
    return 0;
}

}  // namespace

int16_t obj_handleHalfSize() {
    return docsvc_call<&DocWindowServices::handleHalfSize>("handleHalfSize", int16_t(4));
}

Rect16 obj_handleRect(Point16 p, int i, int16_t h) {
    // These tables lengthen the rectangle by one pixel towards the inside of an upright object:
    // right and down at the top-left handle, left and up at the bottom-right one. Handle 0 at v
    // 100, h 50 with half size 4 covers rows 96 to 105 and columns 46 to 55.
    static constexpr int kL[8] = {0, 0, -1, -1, -1, 0, 0, 0};
    static constexpr int kR[8] = {1, 0, 0, 0, 0, 0, 1, 1};
    static constexpr int kT[8] = {0, 0, 0, 0, -1, -1, -1, 0};
    static constexpr int kB[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    // Wraps the index into the tables, so 8 means handle 0 again.
    i &= 7;
    return Rect16{coord_clampShort(p.v + kT[i] - h), coord_clampShort(p.h + kL[i] - h),
                  coord_clampShort(p.v + kB[i] + h), coord_clampShort(p.h + kR[i] + h)};
}

void obj_computeHandles(Document* doc, DocObject* obj, const Box* box, WorldPoint out[8]) {
    if (!obj || !box || !out) return;
    const Placement pl = placementOf(doc, obj);
    Box b = *box;
    // An object with sphere set ignores the caller's box and uses its own sphere size from the
    // origin.
    if (obj->sphere != 0)
        b = Box{obj->posY + obj->sphereHeight, obj->posX, obj->posY, obj->posX + obj->sphereWidth};
    // With y upward, h is normally negative: top 50 and bottom 30 give -20. The arc formulas here
    // and in arcTextHandles depend on that sign.
    const double h = b.bottom - b.top, w = b.right - b.left;

    WorldPoint p[8] = {};
    p[0] = {b.top, b.left};
    p[2] = {b.top, b.right};
    p[4] = {b.bottom, b.right};
    p[6] = {b.bottom, b.left};
    const bool arc = isArcText(obj, 0.001);
    if (arc) {
        TextPart& t = obj->kindData.text;
        const double a = t.arcAngle;
        // arcAngle is half the sweep in radians, so the width equals the radius times twice the
        // angle: width 100 at 0.5 gives radius 100. The limit in isArcText keeps the divisor away
        // from zero.
        t.arcRadius = std::fabs(w / (2 * a));
        const double sa = std::sin(a) * h, ca = std::cos(a) * h;
        p[0] = {b.bottom - ca, b.left + sa};
        p[2] = {b.bottom - ca, b.right - sa};
        const double r = a < 0 ? t.arcRadius - h : t.arcRadius;
        const double d = 2 * std::sin(a) * r + 2 * std::fabs(sa);
        p[2].x -= w - d;
        p[4].x = b.right - (w - d);
    } else if (obj->distortionOn) {
        for (int k = 0; k < 4; ++k)
            p[2 * k] = {obj->posY + obj->cornerOffsets[k].y, obj->posX + obj->cornerOffsets[k].x};
    }
    // The middle handles are taken from the finished corners, and handle 7 wraps round to corner
    // 0.
    for (int k = 1; k < 8; k += 2)
        p[k] = midpoint(p[k - 1], p[(k + 1) % 8]);

    // Perspective acts on the unturned points, ahead of slant and rotation, and before
    // cornerOffsets are taken, so those include it.
    if (obj->perspectiveOn) {
        Transform t;
        geo_initTransform(&t);
        t.flags = 0;
        docsvc_do<&DocTransformServices::beginPerspective>("beginPerspective", obj, 1, &t);
        for (WorldPoint& q : p)
            geo_mapThroughChain(&t, &q.x, &q.y, 0);
        docsvc_do<&DocTransformServices::endPerspective>("endPerspective", &t);
    }
    // Needs the arcRadius set above, and leaves points around the unturned origin so that the
    // final mapping treats them like box corners.
    if (arc) arcTextHandles(obj, pl, h, p);

    // Switching the distortion on starts from the shape the object has now.
    if (!obj->distortionOn)
        for (int k = 0; k < 4; ++k)
            obj->cornerOffsets[k] = pl.turn(p[2 * k].x - pl.ox, p[2 * k].y - pl.oy);
    // Written only after the last read of the box and points, so out may be the object's own
    // handles, as it is when obj_resetAttributes calls this.
    for (int i = 0; i < 8; ++i)
        out[i] = pl.map(p[i]);
}

void obj_updateBounds(Document* doc, DocObject* obj) {
    if (!obj) return;
    if (!doc) doc = obj->document;
    // Copies what the holder has at this moment, so the holder must be updated before its text.
    if ((obj->flags & kHeldText) && obj->attached) {
        obj->windowRect = obj->attached->windowRect;
        obj->bounds = obj->attached->bounds;
        return;
    }
    // The box starts inside out, with top below bottom and right left of left, so the first point
    // added sets all four sides.
    Box b{kLowStart, DBL_MAX, DBL_MAX, kLowStart};
    const Placement pl = placementOf(doc, obj);
    if (isArcText(obj, 0.001)) {
        arcTextBox(obj, pl, b);
    } else {
        for (const WorldPoint& p : obj->handles)
            extend(b, p);
        if (obj->kind == OBJ_KIND_TEXT) {
            // The italic overhang of the glyphs.
            const double u =
                std::fabs(std::tan(obj->kindData.text.italicAngle * kDegToRad) * obj->height);
            b.left -= pl.cosR * u;
            b.right += pl.cosR * u;
            b.bottom -= pl.sinR * u;
            b.top += pl.sinR * u;
        }
    }
    if (obj->extraContours) {
        // The leading run of distances counts; an outward last contour widens the box.
        int n = 0;
        // Counting stops at the first distance near zero or after five. Distances 2, 3, 0 give n 2
        // and d 3, which widens each side by 4.5; a negative last distance leaves the box as it
        // is.
        while (n < 5 && std::fabs(obj->contourDistances[n]) >= 0.001)
            ++n;
        const double d = n > 0 ? obj->contourDistances[n - 1] : 0.0;
        if (d > 0) {
            b.top += 1.5 * d;
            b.right += 1.5 * d;
            b.left -= 1.5 * d;
            b.bottom -= 1.5 * d;
        }
    }
    // The world box is stored even without a document, but windowRect then keeps its old value,
    // since the conversion to pixels needs the document.
    obj->bounds = b;
    if (!doc) return;
    // One pixel more than half a handle, so that repainting windowRect also covers handles sitting
    // on its edge. With half size 4, top 100 becomes 95 and bottom 200 becomes 205.
    const int grow = obj_handleHalfSize() + 1;
    Rect16 r = coord_boxToWindow(doc, &b);
    r.top = growSide(r.top, -grow, INT16_MIN);
    r.left = growSide(r.left, -grow, INT16_MIN);
    r.bottom = growSide(r.bottom, grow, INT16_MAX);
    r.right = growSide(r.right, grow, INT16_MAX);
    obj->windowRect = r;
}

void obj_updateAllBounds(Document* doc, DocObject* obj) {
    if (!doc) return;
    obj_visit(doc, obj, OBJ_VISIT_GROUP_FIRST | OBJ_VISIT_PLACED_FIRST | OBJ_VISIT_INTO_PLACED,
              updateBoundsVisitor, nullptr);
    if (doc->signFrameOn && doc->signFrame) obj_updateBounds(doc, doc->signFrame);
}

// Repaints windowRect as last computed. A caller that moves or resizes the object must therefore
// also invalidate the rectangle it had before, as obj_resetAttributesOfSelection does.
void obj_invalidate(Document* doc, DocObject* obj, int16_t dropCache) {
    if (!doc || !obj) return;
    doc->repaintAll = 1;
    if (dropCache)
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc, obj);
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &obj->windowRect);
}

// Starts the chain by renewing rawBounds, the box before rotation and slant. Callers follow it
// with obj_computeHandles and obj_updateBounds so that handles and window rectangle match. A kind
// without a case below keeps its old box.
void obj_rebuild(DocObject* obj) {
    if (!obj) return;
    Box& b = obj->rawBounds;
    auto holderBox = [&] {
        b.top = obj->posY + obj->height;
        b.left = obj->posX;
        b.bottom = obj->posY;
        b.right = obj->posX + obj->width * obj->widthFactor;
    };
    auto scaledExtent = [&](double naturalWidth, double naturalHeight, const double extent[4]) {
        // Scales the natural size to the wanted one, with 1 when the natural size is zero. Width
        // 50, factor 2 and natural width 25 give 4, so an extent reaching to 25 ends 100 right of
        // the origin. The extent is stored as left, bottom, right, top.
        const double sx = naturalWidth != 0 ? obj->width * obj->widthFactor / naturalWidth : 1.0;
        const double sy = naturalHeight != 0 ? obj->height / naturalHeight : 1.0;
        b.left = obj->posX + sx * extent[0];
        b.bottom = obj->posY + sy * extent[1];
        b.right = obj->posX + sx * extent[2];
        b.top = obj->posY + sy * extent[3];
    };
    switch (obj->kind) {
        case OBJ_KIND_FRAME:
            obj_updateBox(obj);
            break;
        case OBJ_KIND_TEXT:
        case OBJ_KIND_BITMAP:
            docsvc_kindCall<&ObjectKindServices::rebuild>(obj->kind, "rebuild", 0, obj);
            break;
        case OBJ_KIND_PLACED_DOC:
        case OBJ_KIND_GROUP:
            holderBox();
            break;
        case OBJ_KIND_PLUGIN:
            // A result below 1 means the plugin supplied no box, so the plain width and height
            // serve instead.
            if (docsvc_kindCall<&ObjectKindServices::rebuild>(obj->kind, "rebuild", 0, obj) < 1)
                holderBox();
            break;
        case OBJ_KIND_SYMBOL: {
            const SymbolPart& s = obj->kindData.symbol;
            scaledExtent(s.naturalWidth, s.naturalHeight, s.extentBox);
            break;
        }
        case OBJ_KIND_POINTDATA: {
            const PointDataPart& s = obj->kindData.pointData;
            scaledExtent(s.naturalWidth, s.naturalHeight, s.extentBox);
            break;
        }
        default:
            break;
    }
    Document* doc = obj->document;
    if ((obj->flags & OBJ_F_HOLDS_PATH_TEXT) && doc) {
        // A drawing pass that paints nothing lays the text out along the path.
        const int32_t mode = doc->screenCacheMode;
        const uint32_t extra = doc->viewFlags & VIEW_F_EXTRA_CONTOURS;
        // Mode 99 counts as measuring in obj_draw: the update test is passed over, no pen is
        // selected and no cached picture can stand in for the real drawer.
        doc->screenCacheMode = 99;
        doc->viewFlags &= ~VIEW_F_EXTRA_CONTOURS;
        obj_draw(doc, obj, 0);
        doc->screenCacheMode = mode;
        doc->viewFlags |= extra;
    }
}

// Passes through a fixed order: refresh the bounds, test whether a redraw is needed, branch off to
// the outline or group drawing, then draw a single object between its begin and end calls. A
// listener on the bus or the picture cache may take the place of the kind's drawer.
void obj_draw(Document* doc, DocObject* obj, int16_t force) {
    if (!doc || !obj) return;
    const bool output = doc->mode & DOC_MODE_OUTPUT_COPY;
    const bool measuring = doc->screenCacheMode == 98 || doc->screenCacheMode == 99;
    const bool outlineMode = doc->screenCacheMode == 100;
    const bool always = output || measuring || (doc->mode & kPlotPreviewMode) ||
                        (doc->viewFlags & (VIEW_F_DRAW_ALL | VIEW_F_PREVIEW));
    if (always) force = 1;
    const bool member = obj->flags & OBJ_F_GROUP_MEMBER;
    // Must come before the update test, which reads windowRect. Group members and objects drawn
    // inside a placed document keep the rectangle they have.
    if (!(doc->currentTransform.flags & XF_PLACED_DOC) && !member) obj_updateBounds(doc, obj);
    if (member && (obj->kind == OBJ_KIND_GROUP || obj->kind == OBJ_KIND_PLACED_DOC)) force = 1;
    if (!force && !isUpdateNeeded(doc, &obj->windowRect)) return;
    // Internal objects are not drawn even when forced, though their bounds may have been refreshed
    // above.
    if (obj->flags & OBJ_F_INTERNAL) return;

    // On an ordinary screen pass a hidden object appears as its outline. When always is set, the
    // hidden flag alone no longer leads here.
    if (((obj->flags & OBJ_F_HIDDEN) && !always) || (doc->flags & kOutlineDocFlag) ||
        ((doc->mode & kPlotPreviewMode) && (obj->restrictions & OBJ_NO_PLOT_PREVIEW))) {
        obj_drawOutline(doc, obj, 0, 0, 0, 0);
        return;
    }
    // Groups leave before the pen selection, bus messages and cache, so the rest of this function
    // deals with single objects.
    if (obj->kind == OBJ_KIND_GROUP) {
        grp_drawGroup(doc, obj, force);
        return;
    }
    if (!measuring && doc->drawSlots.penSelect)
        doc->drawSlots.penSelect(
            doc, (obj->flags & kHoldsText) && obj->attached ? obj->attached : obj, 1);

    const bool announce = output && !outlineMode;
    BusDrawRecord rec{};
    bool printing = false, listenerDrew = false;
    int32_t device = 0;
    if (announce) {
        void* context = nullptr;
        int32_t value = 0;
        printing = docsvc_call<&DocJobServices::printState>("printState", 0, &context, &value,
                                                            &device) != 0;
        rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, obj};
        if (printing) {
            rec.surface = static_cast<DrawSurface>(context);
            rec.value1 = value;
            rec.outputMode = device;
        }
        const int32_t answer =
            message_send(printing ? MSG_DRAW_PRINT_OBJECT_BEGIN : MSG_DRAW_OBJECT_BEGIN,
                         reinterpret_cast<intptr_t>(&rec), 0);
        // Bit 0 of a positive answer says that the listener drew the object itself. The sign test
        // matters, because -1 has that bit set too.
        listenerDrew = answer > 0 && (answer & 1);
        // Read from the record after the message, so a change the listener makes to outputMode
        // counts.
        if (printing && (rec.outputMode & 0x4))
            docsvc_do<&DocJobServices::markPrintedObject>("markPrintedObject", int16_t(1));
    }

    bool screenBegun = false, fromCache = false;
    if (doc->viewFlags & VIEW_F_SCREEN) {
        // Remembered so that endDocumentDraw below is called only for a begin that succeeded.
        screenBegun =
            docsvc_call<&DocCacheServices::beginDocumentDraw>("beginDocumentDraw", -1, doc) >= 0;
        // An output copy shares the objects, and with them their pictures on the screen; what
        // goes to a device is drawn anew.
        if (!measuring && !output && !(obj->flags & OBJ_F_HOLDS_SHAPE_TEXT) &&
            !(obj->shapeFitValue & 0x400))
            fromCache = docsvc_call<&DocCacheServices::drawCachedObject>("drawCachedObject", 1, doc,
                                                                         obj) == 0;
    }
    if (!listenerDrew && !fromCache) {
        if (obj->kind == OBJ_KIND_POINTDATA)
            contour_drawObject(doc, obj);
        else
            docsvc_kindDo<&ObjectKindServices::draw>(obj->kind, "draw", doc, obj, force);
    }

    if (announce) {
        // Sent with the same record as the begin message, also when the listener did the drawing,
        // so each begin has its end.
        message_send(printing ? MSG_DRAW_PRINT_OBJECT_END : MSG_DRAW_OBJECT_END,
                     reinterpret_cast<intptr_t>(&rec), 0);
        if (printing)
            docsvc_do<&DocJobServices::markPrintedObject>("markPrintedObject", int16_t(0));
    }
    if (screenBegun) docsvc_do<&DocCacheServices::endDocumentDraw>("endDocumentDraw", doc);
}

void obj_drawOutline(Document* doc, DocObject* obj, int32_t dx, int32_t dy, int16_t xorMode,
                     int16_t label) {
    if (!doc || !obj) return;
    const bool topGroup = obj->kind == OBJ_KIND_GROUP && !(obj->flags & OBJ_F_GROUP_MEMBER);
    const bool transformed = !xorMode && !topGroup;
    const bool holder = obj->kind == OBJ_KIND_GROUP || obj->kind == OBJ_KIND_PLACED_DOC;
    // Kept because the object itself is altered for a moment: geo_transformPoint is handed the
    // object, and its angles would otherwise be applied a second time. Every path from here must
    // reach the restoring lines at the end.
    const double rotation = obj->rotation, slant = obj->slant;
    // The handles already hold the rotation and slant.
    if (transformed) obj->rotation = obj->slant = 0;

    const OutlinePen pen{doc, (doc->mode & kPlotPreviewMode) != 0};
    docsvc_do<&DocOutlineServices::outlineBegin>("outlineBegin", doc, xorMode);
    // Pixels become millimetres, with dy negated because window y runs downward. At 4 pixels per
    // mm, a move of (20, 20) is 5 mm right and 5 mm down; a zero scale gives no move.
    const double mx = doc->pixelsPerMmX != 0 ? dx / doc->pixelsPerMmX : 0.0;
    const double my = doc->pixelsPerMmY != 0 ? -dy / doc->pixelsPerMmY : 0.0;
    auto place = [&](WorldPoint p) {
        p.x += mx;
        p.y += my;
        if (transformed) {
            // Groups and placed documents hand over the point as it stands, other kinds its offset
            // from their own position. A top-level group or an XOR outline gets only the shift.
            if (holder) {
                geo_transformPoint(doc, obj, &p.x, &p.y, XFP_CHAIN_AS_IS);
            } else {
                p.x -= obj->posX;
                p.y -= obj->posY;
                geo_transformPoint(doc, obj, &p.x, &p.y, 0);
            }
        }
        return p;
    };
    WorldPoint c[4];
    // The even handles are the corners, so c runs top-left, top-right, bottom-right, bottom-left.
    for (int k = 0; k < 4; ++k)
        c[k] = place(obj->handles[2 * k]);

    // The limit is coarser than in the geometry above: an arc up to 0.08 is outlined as a plain
    // quadrilateral.
    if (isArcText(obj, 0.08)) {
        const TextPart& t = obj->kindData.text;
        const WorldPoint centre = place(WorldPoint{t.arcCentreY, t.arcCentreX});
        // The angle is half the sweep, so the longer way applies once the doubled value passes
        // half a turn, such as 2.0 giving 4.0 rad.
        const bool longWay = std::fabs(2 * t.arcAngle) > kPi;
        drawArc(pen, centre, c[0], c[1], longWay);
        drawArc(pen, centre, c[3], c[2], longWay);
        pen.line(c[1], c[2]);
        pen.line(c[3], c[0]);
    } else {
        pen.moveTo(c[0]);
        for (int k = 1; k <= 4; ++k)
            pen.lineTo(c[k % 4]);
        if (!xorMode) {
            pen.line(c[0], c[2]);
            pen.line(c[1], c[3]);
        }
    }

    if (label) {
        Rect16 r = obj->windowRect;
        // Ordered first, so that the size test below works on positive lengths.
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        if (r.left > r.right) std::swap(r.left, r.right);
        int32_t picture = 0;
        // The picture needs a width of at least 32 and a height above 32; a 32 by 32 rectangle
        // gets the label with picture 0.
        if (!(doc->mode & kPlotPreviewMode) && r.right - r.left >= 32 && r.bottom - r.top > 32)
            picture = mirrorPicture(obj);
        docsvc_do<&DocOutlineServices::drawOutlineLabel>("drawOutlineLabel", doc, obj,
                                                         static_cast<const Rect16*>(&r), picture);
    }
    obj->rotation = rotation;
    obj->slant = slant;
    docsvc_do<&DocOutlineServices::outlineEnd>("outlineEnd", doc);
}

// Counts the edges at or above the point in its column; exactly one means inside. For a square
// from 0 to 10, the point (5, 5) has only the top edge above it, a point at y -1 has two and one
// at y 11 has none.
int obj_pointInHandles(double y, double x, const WorldPoint points[8]) {
    if (!points) return 0;
    static constexpr int kEdges[4][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0}};
    int crossed = 0;
    for (const auto& e : kEdges) {
        const WorldPoint a = points[e[0]], b = points[e[1]];
        // Vertical edges are skipped, as they would divide by zero below, and so are edges that do
        // not span the column.
        if (a.x == b.x || x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
        const double ye = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        if (ye >= std::min(a.y, b.y) && ye <= std::max(a.y, b.y) && ye >= y) ++crossed;
    }
    return crossed == 1;
}

int32_t sel_hitHandle(Document* doc, int16_t activate) {
    if (!doc || !doc->selection) return -1;
    static constexpr int32_t kCursors[8] = {151, 154, 152, 153, 151, 154, 152, 153};
    const int16_t h = obj_handleHalfSize();
    const Point16 cursor = doc->cursorPoint;
    int32_t hit = -1;
    DocObject* hitObject = nullptr;
    // The first object in the selection chain that is hit wins, and its handles are tried before
    // its inside.
    for (DocObject* o = doc->selection; o && hit < 0; o = o->chainNext) {
        for (int i = 0; i < 8 && hit < 0; ++i)
            if (coord_pointInRect(cursor.h, cursor.v,
                                  obj_handleRect(coord_worldToWindow(doc, o->handles[i]), i, h)))
                hit = i;
        if (hit < 0) {
            // An arc text's corners do not describe its curved outline, so its whole window
            // rectangle counts as inside.
            const bool inside =
                isArcText(o, 0.001)
                    ? coord_pointInRect(cursor.h, cursor.v, o->windowRect) != 0
                    : obj_pointInHandles(doc->cursorY, doc->cursorX, o->handles) != 0;
            if (inside) hit = 8;
        }
        if (hit >= 0) hitObject = o;
    }
    // Done after the walk, so the chain is not reordered while it is being followed.
    if (activate && hitObject) sel_moveToHead(doc, hitObject);
    // Only the eight handles under tool 1 get a cursor of their own, and opposite handles share
    // one: 0 and 4, 1 and 5. Hitting the inside or nothing shows the tool's cursor.
    if (doc->tool == 1 && hit >= 0 && hit < 8)
        docsvc_do<&DocOutlineServices::setHandleCursor>("setHandleCursor", doc, kCursors[hit]);
    else
        docsvc_do<&DocOutlineServices::setToolCursor>("setToolCursor", doc);
    return hit;
}

void obj_dumpList(Document* doc) {
    if (!doc) return;
    dbg_trace("**** DBG_DUMP_OBJECTLIST ****");
    dbg_trace("id\t type\t flags\t g_id");
    // Rows follow the list from back to front, the order that the ordering functions change.
    for (const DocObject* o = doc->firstObject; o; o = o->next)
        dbg_trace("%d\t %d\t %x\t %d", int(o->id), int(o->kind), unsigned(o->flags),
                  int(o->groupId));
    dbg_trace("**************************");
}
