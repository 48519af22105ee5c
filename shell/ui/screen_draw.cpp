/*
 * Draws a document's objects through one shared point buffer, either straight into the window or
 * by way of off-screen pictures copied in at the end. A repaint is bracketed by the document begin
 * and end, and each object by its own begin and end, with move and line steps between them. Steps
 * become window points grouped into runs, which a flush turns into polylines or filled polygons.
 * The state of the object being drawn sits in the single ScreenCache, so objects cannot be nested.
 * Measured times feed back into the choice between direct and off-screen drawing.
 */
#include "shell/ui/screen_draw.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/screen_cache.h"

namespace {

// The flag that forces caching also marks the objects that draw themselves as pictures, without
// the brush and the masks' raster operation.
bool isPicture(const DocObject* obj) {
    return obj->displayFlags & OBJ_D_ALWAYS_CACHE;
}

bool filledDisplay(const Document* doc) {
    return doc->screenCacheMode == 1;
}

// Filled drawing: filled display, and the object is not marked.
bool filledDrawing(const Document* doc, const DocObject* obj) {
    return filledDisplay(doc) && !(obj->flags & OBJ_F_OUTLINE_ONLY);
}

// Objects without a record share one scratch record, so what it holds is good only until the next
// such object begins.
ObjectScreenCache& recordOf(DocObject* obj) {
    return obj && obj->screenCache ? *obj->screenCache : view_screenModule().scratchRecord;
}

// The world point takes y before x.
Point16 windowPoint(const Document* doc, const ContourPoint* p) {
    return coord_worldToWindow(doc, WorldPoint{p->y, p->x});
}

// Coordinates beyond 16 bits stick to the limit instead of wrapping to the other side: 40000
// becomes 32767.
int16_t clampShort(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Bytes of one row of a picture: 16-bit aligned.
int64_t rowBytes(int64_t width, int64_t bits) {
    // A 17-pixel row at 1 bit gives (17 + 15) / 16 * 2 = 4 bytes.
    return (width * bits + 15) / 16 * 2;
}

// Points from..from+count of the buffer as window points, shifted by (dh, dv).
const PNT* pntsOf(const ScreenCache* sc, int32_t from, int32_t count, int32_t dh, int32_t dv) {
    // The result lives in a shared vector and is overwritten by the next call, so a caller must
    // finish with it first.
    std::vector<PNT>& out = view_screenModule().pnts;
    out.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const ScreenPoint& p = sc->points[from + i];
        out[size_t(i)] = PNT{clampShort(p.y + dv), clampShort(p.x + dh)};
    }
    return out.data();
}

// Closes the open run; with the drop test a run of fewer than 2 points, or one whose box misses
// the object's clipped rectangle, is taken out of the buffer.
void closeRun(ScreenCache* sc, bool dropTest) {
    if (!sc->runOpen || sc->runCount <= 0) return;
    sc->runOpen = false;
    // An entry has two meanings: the index of the first point while its run is open, and the
    // number of points once closed. A run opened at 10 and closed with 14 points in the buffer
    // changes from 10 to 4.
    int32_t& entry = sc->runs[sc->runCount - 1];
    const int32_t length = sc->pointCount - entry;
    entry = length;
    if (dropTest &&
        (length < 2 || !coord_rectsOverlap(sc->runBox, recordOf(sc->currentObject).windowRect))) {
        // The dropped run is the last one, so lowering both counts removes it completely.
        sc->pointCount -= length;
        sc->runCount -= 1;
    }
}

// Must come before the run's first point is appended, since it notes the current point count as
// the start. It does not check the run capacity; view_polyMoveTo makes room beforehand.
void openRun(ScreenCache* sc, Point16 w) {
    sc->runs[sc->runCount++] = sc->pointCount;
    sc->runOpen = true;
    sc->runBox = Rect16{w.v, w.h, w.v, w.h};
}

void append(ScreenCache* sc, Point16 w) {
    // The buffer has one entry beyond its capacity: a line step flushes as soon as it fills it.
    if (sc->pointCount > sc->pointCapacity) return;
    // Points are stored relative to the object's clipped corner, which makes them coordinates
    // within its off-screen picture.
    sc->points[sc->pointCount++] = ScreenPoint{w.h - sc->originH, w.v - sc->originV};
}

// The buffer holds only its last point, with one run open at it.
void keepLastPoint(ScreenCache* sc, Point16 w) {
    sc->pointCount = sc->runCount = 0;
    sc->runOpen = false;
    append(sc, Point16{w.v, w.h});
    sc->runs[0] = 0;
    sc->runCount = 1;
    sc->runOpen = true;
    sc->runBox = Rect16{w.v, w.h, w.v, w.h};
}

// The outline mask of the current object, made when it is first drawn into.
WINDOW outlineMask(ScreenCache* sc) {
    // view_releaseObjectTools empties the slot between objects, so an empty slot means that this
    // object has no mask yet.
    if (!sc->secondBitmap)
        view_createObjectBitmaps(sc->document, sc->currentObject, false, true, true);
    return sc->secondBitmap;
}

// A sub-path into the outline mask.
void outlinePath(ScreenCache* sc, const PNT* pts, int32_t count) {
    xvt_dwin_draw_polyline(outlineMask(sc), pts, count);
    sc->outlined = true;
}

// The first polygon into the outline mask, when it waits for it.
void outlineFirstPath(ScreenCache* sc) {
    // A polygon is held back because a lone one needs no separate outline. As soon as something
    // else has to be outlined, the held one must be drawn too.
    if (sc->firstPath.empty()) return;
    outlinePath(sc, sc->firstPath.data(), int32_t(sc->firstPath.size()));
    sc->firstPath.clear();
}

// The subtraction is unsigned, so an interval across the counter's wrap still comes out right.
int32_t elapsed(uint32_t since) {
    return int32_t(view_now() - since);
}

}  // namespace

ScreenDrawModule& view_screenModule() {
    static ScreenDrawModule module;
    return module;
}

void view_resetScreenModule() {
    ScreenDrawModule& m = view_screenModule();
    if (m.cache) {
        // Has to run while the cache still exists, because the pictures and the saved tools are
        // reached through it.
        view_releaseObjectTools();
        m.cache.reset();
    }
    if (m.fill.fillMask) xvt_vobj_destroy(m.fill.fillMask);
    if (m.fill.outlineMask) xvt_vobj_destroy(m.fill.outlineMask);
    m.fill = FillCollection{};
    m.clock = nullptr;
    m.pictureBudget = int64_t(256) << 20;
    m.reportedLoads.clear();
    m.bandsCopied = 0;
    m.scratchRecord = ObjectScreenCache{};
    m.outline = OutlineTools{};
}

// Widens a large picture until its row is a power of two in bytes. For 100 pixels at 32 bits the
// row is 400 bytes, rounded up to 512, which gives 128 pixels. Creating and loading both use this
// function, so a stored picture can be checked by its size.
int32_t view_pictureWidth(int32_t width, bool large, int32_t bits) {
    if (!large || width <= 0 || bits <= 0) return width;
    int64_t row = rowBytes(width, bits), size = 1;
    while (size < row)
        size <<= 1;
    return int32_t(size * 8 / bits);
}

uint32_t view_now() {
    const ScreenDrawModule& m = view_screenModule();
    return m.clock ? m.clock() : sys_tickCount();
}

int view_initScreenDrawing() {
    ScreenDrawModule& m = view_screenModule();
    // The new state is built aside and installed only at the end, so a failure on the way leaves
    // the module's present cache untouched.
    std::unique_ptr<ScreenCache> sc(new (std::nothrow) ScreenCache{});
    if (!sc) return SCR_ERR_STATE;
    int32_t entries = SCR_POINT_ENTRIES;
    for (;;) {
        sc->points.reset(new (std::nothrow) ScreenPoint[size_t(entries)]());
        if (sc->points) break;
        // When memory is short a smaller buffer will do: the size is halved until it fits or
        // reaches the minimum.
        entries /= 2;
        if (entries <= SCR_POINT_MINIMUM) return SCR_ERR_BUFFER;
    }
    // One entry is held in reserve, as append accepts a point at the index equal to the capacity.
    sc->pointCapacity = entries - 1;
    ini_getInt(cfg_iniSection(), "SCREEN_BAND", &sc->bandHeight, 0);
    sc->runs.reset(new (std::nothrow) int32_t[SCR_RUN_ENTRIES]());
    if (!sc->runs) return SCR_ERR_BUFFER;
    sc->runCapacity = SCR_RUN_ENTRIES - 1;
    // At least 1, because the bucket sizes are used as divisors.
    sc->pointBucket = std::max(1, sc->pointCapacity / SCR_POINT_BUCKETS);
    const RCT screen = sys_screenSize();
    sc->areaBucket =
        std::max(1, (screen.bottom - screen.top) * (screen.right - screen.left) / SCR_AREA_BUCKETS);
    sc->bitsPerPixel = SCR_SCREEN_BITS;
    m.cache = std::move(sc);
    return SCR_OK;
}

int view_cleanupScreenDrawing() {
    ScreenDrawModule& m = view_screenModule();
    if (!m.cache) return SCR_ERR_STATE;
    // The target's own tools are restored and the buffer's pictures destroyed before the state
    // that names them goes away.
    view_releaseObjectTools();
    m.cache.reset();
    return SCR_OK;
}

int view_beginDocumentDraw(Document* doc) {
    ScreenCache* sc = view_screenModule().cache.get();
    // A repaint within a repaint is refused, since both would share the same target and buffer.
    if (!sc || !doc || (sc->flags & SCR_F_REPAINT)) return SCR_ERR_STATE;
    sc->flags |= SCR_F_REPAINT;
    sc->document = doc;
    sc->target = (doc->viewFlags & VIEW_F_PREVIEW) ? static_cast<WINDOW>(doc->offscreenDC)
                                                   : static_cast<WINDOW>(doc->window);
    // Window images and pictures of the GUI layer are all of one depth.
    sc->bitsPerPixel = SCR_SCREEN_BITS;
    sc->contexts = true;
    // Without this, view_createObjectBitmaps refuses the outline mask, which only filled display
    // uses.
    sc->secondContext = filledDisplay(doc);
    sc->documentTime = view_now();
    return SCR_OK;
}

int view_endDocumentDraw(Document* doc) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !(sc->flags & SCR_F_REPAINT)) return SCR_ERR_STATE;
    sc->flags &= ~SCR_F_REPAINT;
    sc->contexts = sc->secondContext = false;
    // The field holds the start time during the repaint and the duration after it.
    sc->documentTime = view_now() - sc->documentTime;
    dbg_trace("doc %s:  t %ld", doc ? doc->file.name : "", long(int32_t(sc->documentTime)));
    return SCR_OK;
}

// Expects sc->width and sc->height to be set for this object. It decides OSC_LARGE, the brush, the
// pen and the raster operation, so it must run before any picture of the object is made or loaded.
void view_setObjectColour(Document* doc, DocObject* obj) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc || !obj) return;
    ObjectScreenCache& rec = recordOf(obj);
    const bool picture = isPicture(obj);
    // The size is reckoned at full screen depth, even for an object that may end up with a mask.
    const int64_t bytes =
        int64_t(std::max(sc->height, 0)) * rowBytes(std::max(sc->width, 0), sc->bitsPerPixel);
    if (picture || bytes > SCR_LARGE_BYTES)
        rec.flags |= OSC_LARGE;
    else
        rec.flags &= ~OSC_LARGE;
    sc->hasBrush = false;
    if (picture) {
        sc->rasterOp = SCR_ROP_PICTURE;
        return;
    }
    COLOR colour = xvt_color_rgb(obj->colour);
    // Lines take the nearest colour of the target, while filled drawing keeps the object's exact
    // colour.
    if (!filledDrawing(doc, obj)) colour = ctl_nearestColour(sc->target, colour);
    sc->brush = colour;
    sc->hasBrush = true;
    // The target's tools come back when the object's are released.
    xvt_dwin_get_draw_ctools(sc->target, &sc->savedTools);
    // The tools were read before the object's pen was set; in the other order the release would
    // put the object's pen back instead of the target's.
    sc->toolsSaved = true;
    const CPEN pen{1, PAT_SOLID, L_SOLID, colour};
    xvt_dwin_set_cpen(sc->target, &pen);
    sc->rasterOp = SCR_ROP_MASK;
}

int view_createObjectBitmaps(Document*, DocObject* obj, bool first, bool second, bool clear) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !obj) return SCR_ERR_FIRST_CONTEXT;
    const bool picture = isPicture(obj);
    const bool large = recordOf(obj).flags & OSC_LARGE;
    const int32_t width = view_pictureWidth(sc->width, large, sc->bitsPerPixel);
    const int64_t row = large ? rowBytes(width, sc->bitsPerPixel) : rowBytes(width, 1);
    // Both masks take the white pen; the fill mask combines in XOR, with the white brush.
    auto make = [&](WINDOW& slot, bool xorMode) {
        const bool isFirst = &slot == &sc->firstBitmap;
        // A borrowed picture belongs to an object's record, so it is only let go, not destroyed.
        if (slot && !(isFirst && sc->firstBorrowed)) xvt_vobj_destroy(slot);
        if (isFirst) sc->firstBorrowed = false;
        slot = xvt_pict_create(width, sc->height);
        if (!slot) return false;
        xvt_dwin_set_std_cpen(slot, TL_PEN_WHITE);
        const CBRUSH white{PAT_SOLID, COLOR_WHITE};
        xvt_dwin_set_cbrush(slot, &white);
        // In XOR an area covered by two polygons turns black again, which is how inner contours
        // become holes.
        xvt_dwin_set_draw_mode(slot, xorMode ? M_XOR : M_COPY);
        // A new picture is black already; a picture object draws itself on white.
        if (clear && picture) {
            const RCT all{0, 0, short(sc->height), short(width)};
            xvt_dwin_draw_pict(slot, NULL_WIN, &all, nullptr, ROP_WHITE);
        }
        return true;
    };
    int rc = SCR_OK;
    if (first) {
        if (!sc->contexts)
            rc = SCR_ERR_FIRST_CONTEXT;
        else if (!make(sc->firstBitmap, true))
            rc = SCR_ERR_FIRST_BITMAP;
    }
    if (second && rc == SCR_OK) {
        if (!sc->secondContext)
            rc = SCR_ERR_SECOND_CONTEXT;
        else if (!make(sc->secondBitmap, false))
            rc = SCR_ERR_SECOND_BITMAP;
    }
    // This is the reckoned size, with masks at 1 bit per pixel. view_shouldKeepBitmap estimates
    // the saving time from it, whereas the memory budget counts 4 bytes per pixel.
    if (first || second) sc->bitmapBytes = int32_t(row * std::max(sc->height, 0));
    return rc;
}

// May be called repeatedly: everything released is also cleared. A picture that off_saveBitmap has
// taken is no longer in its slot and so survives.
void view_releaseObjectTools() {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc) return;
    if (sc->toolsSaved) xvt_dwin_set_draw_ctools(sc->target, &sc->savedTools);
    sc->toolsSaved = false;
    sc->hasBrush = false;
    if (sc->secondBitmap) xvt_vobj_destroy(sc->secondBitmap);
    if (sc->firstBitmap && !sc->firstBorrowed) xvt_vobj_destroy(sc->firstBitmap);
    sc->firstBitmap = sc->secondBitmap = NULL_WIN;
    sc->firstBorrowed = false;
}

int view_beginObjectDraw(Document* doc, DocObject* obj) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc || !obj) return SCR_OK;
    view_releaseObjectTools();  // what an unfinished object left
    sc->currentObject = obj;
    ObjectScreenCache& rec = recordOf(obj);
    rec.flags &= ~OSC_PARTIAL;
    const bool picture = isPicture(obj);
    const Rect16 r = coord_boxToWindow(doc, &obj->bounds);
    int32_t top = r.top, left = r.left, bottom = r.bottom, right = r.right;
    if (!picture) {
        // Points on the box's far edges must fall inside the picture. A box from 10 to 20 becomes
        // 9 to 22, 13 columns wide, and the point at 20 lands in column 11; unwidened, it would
        // land in column 10 of a picture with columns 0 to 9.
        top -= 1;
        left -= 1;
        bottom += 2;
        right += 2;
    }
    const Rect16& view = doc->viewRect;
    bool partial = false;
    // Pulls an edge back to the view and notes that something was cut. The margin counts as well:
    // a box starting exactly at the view's left edge is marked partial.
    auto clip = [&](int32_t& edge, int32_t limit, bool below) {
        if (below ? edge < limit : edge > limit) {
            edge = limit;
            partial = true;
        }
    };
    clip(top, view.top, true);
    clip(left, view.left, true);
    clip(bottom, view.bottom, false);
    clip(right, view.right, false);
    rec.windowRect =
        Rect16{clampShort(top), clampShort(left), clampShort(bottom), clampShort(right)};
    // view_moveObjectCache relies on this flag to tell which pictures cannot be moved.
    if (partial) rec.flags |= OSC_PARTIAL;
    sc->originH = left;
    sc->originV = top;
    sc->width = right - left;
    sc->height = bottom - top;

    // Comes after the size is known and before the pictures are made, as it sets the flag that
    // chooses their width.
    view_setObjectColour(doc, obj);
    // The outline mask of filled drawing is made when needed.
    if (filledDisplay(doc) || picture) view_createObjectBitmaps(doc, obj, true, false, true);

    sc->pointCount = sc->runCount = sc->pointsDrawn = sc->runsDrawn = 0;
    sc->runOpen = false;
    sc->outlined = false;
    sc->firstPath.clear();
    sc->flags &= ~(SCR_F_BUFFER_FULL | SCR_F_OFFSCREEN | SCR_F_OUTLINE_RESULT);
    // In filled display there is nothing to decide: the final view_flushFill turns off-screen
    // drawing on by itself, and an outline-only object goes straight to the window. Otherwise the
    // first flush decides, once the number of points is known.
    if (filledDisplay(doc))
        sc->flags &= ~SCR_F_DECIDE;
    else
        sc->flags |= SCR_F_DECIDE;
    sc->objectStart = view_now();
    return SCR_OK;
}

void view_polyMoveTo(Document* doc, const ContourPoint* p) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc || !p || !sc->currentObject) return;
    // The finished run is tested here, so paths that miss the clipped rectangle never reach a
    // flush.
    closeRun(sc, true);
    if (filledDrawing(doc, sc->currentObject)) {
        // Each filled sub-path is flushed separately, so the buffer holds a single polygon. If the
        // run was just dropped, the buffer is empty and the call does nothing.
        view_flushFill(doc, 0);
    } else if (sc->runCount >= sc->runCapacity) {
        view_flushPolylines(doc, 0);
        // The flush keeps the last point as the start of a continued run. A move begins elsewhere,
        // so that point is discarded.
        sc->pointCount = sc->runCount = 0;
        sc->runOpen = false;
    }
    const Point16 w = windowPoint(doc, p);
    openRun(sc, w);
    append(sc, w);
}

void view_polyLineTo(Document* doc, const ContourPoint* p) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc || !p || !sc->currentObject) return;
    if (!sc->runOpen) {  // a path that does not begin with a move
        view_polyMoveTo(doc, p);
        return;
    }
    const Point16 w = windowPoint(doc, p);
    const ScreenPoint rel{w.h - sc->originH, w.v - sc->originV};
    if (sc->pointCount > 0) {
        const ScreenPoint& last = sc->points[sc->pointCount - 1];
        // Neighbouring contour points often fall on the same pixel when zoomed out; repeating it
        // would only fill the buffer.
        if (last.x == rel.x && last.y == rel.y) return;
    }
    append(sc, w);
    sc->runBox.top = std::min(sc->runBox.top, w.v);
    sc->runBox.left = std::min(sc->runBox.left, w.h);
    sc->runBox.bottom = std::max(sc->runBox.bottom, w.v);
    sc->runBox.right = std::max(sc->runBox.right, w.h);
    if (sc->pointCount < sc->pointCapacity) return;
    // Closed without the drop test, because this is only a piece of a path that goes on.
    closeRun(sc, false);
    // A polygon cut into pieces cannot be filled correctly, so from here on a filled object is
    // shown by its outline only.
    sc->flags |= SCR_F_BUFFER_FULL;
    if (filledDrawing(doc, sc->currentObject))
        view_flushFill(doc, 0);
    else
        view_flushPolylines(doc, 0);
    // The last point starts the next piece, so the line has no gap at the cut.
    keepLastPoint(sc, w);
}

int view_chooseOffscreen() {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc) return 0;
    // Cleared first, so later flushes of the same object keep to this choice and one object is not
    // split between window and picture.
    sc->flags &= ~SCR_F_DECIDE;
    bool offscreen = true;
    // A full buffer means a long path, which goes off-screen without consulting the averages.
    if (!(sc->flags & SCR_F_BUFFER_FULL)) {
        const int32_t p = std::clamp(sc->pointCount / sc->pointBucket, 0, SCR_POINT_BUCKETS - 1);
        const int64_t area = int64_t(sc->width) * sc->height / sc->areaBucket;
        const int32_t a = int32_t(std::clamp<int64_t>(area, 0, SCR_AREA_BUCKETS - 1));
        // A bucket without samples averages 0, so both ways get tried. With no samples 0 >= 0
        // picks off-screen. If that took 12 and direct has no sample, 0 >= 12 fails and direct is
        // measured. If direct then averages 15, off-screen wins.
        const double off = sc->offscreenCount[p][a]
                               ? double(sc->offscreenTime[p][a]) / sc->offscreenCount[p][a]
                               : 0.0;
        const double direct =
            sc->directCount[p] ? double(sc->directTime[p]) / sc->directCount[p] : 0.0;
        offscreen = direct >= off;
    }
    if (offscreen)
        sc->flags |= SCR_F_OFFSCREEN;
    else
        sc->flags &= ~SCR_F_OFFSCREEN;
    return offscreen ? 1 : 0;
}

void view_flushPolylines(Document* doc, int16_t final) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc) return;
    if ((sc->flags & SCR_F_DECIDE) && view_chooseOffscreen() &&
        view_createObjectBitmaps(doc, sc->currentObject, true, false, true) != SCR_OK)
        sc->flags &= ~SCR_F_OFFSCREEN;  // no picture to draw into: straight into the window
    const bool offscreen = sc->flags & SCR_F_OFFSCREEN;
    const WINDOW ctx = offscreen ? sc->firstBitmap : sc->target;
    // Buffer points are relative to the picture, so drawing into the window adds the origin back.
    const int32_t dh = offscreen ? 0 : sc->originH, dv = offscreen ? 0 : sc->originV;
    // The first picture is created in XOR mode, in which crossing lines would erase each other.
    xvt_dwin_set_draw_mode(ctx, M_COPY);
    int32_t start = 0;
    for (int32_t i = 0; i < sc->runCount; ++i) {
        const bool open = sc->runOpen && i == sc->runCount - 1;
        // The open run's entry is still its start index, so its length has to be worked out from
        // the point count.
        const int32_t length = open ? sc->pointCount - sc->runs[i] : sc->runs[i];
        if (length > 1) xvt_dwin_draw_polyline(ctx, pntsOf(sc, start, length, dh, dv), length);
        start += length;
    }
    sc->pointsDrawn += sc->pointCount;
    sc->runsDrawn += sc->runCount;
    if (final) return;
    if (sc->pointCount > 0) {
        // The last point is carried over as the start of an open run, so a following line step
        // connects to what was drawn.
        sc->points[0] = sc->points[sc->pointCount - 1];
        sc->pointCount = 1;
        sc->runs[0] = 0;
        sc->runCount = 1;
        sc->runOpen = true;
    } else {
        sc->runCount = 0;
        sc->runOpen = false;
    }
}

// Takes the whole buffer as one polygon and ignores the run entries. It fills the first picture
// and, when needed, strokes the path into the outline mask. The final call also settles which of
// the two view_blitObject copies.
void view_flushFill(Document* doc, int16_t final) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !doc || sc->pointCount == 0) return;
    if (sc->pointCount >= 2) {
        const PNT* pts = pntsOf(sc, 0, sc->pointCount, 0, 0);
        const bool full = sc->flags & SCR_F_BUFFER_FULL;
        if (!full) xvt_dwin_draw_polygon(sc->firstBitmap, pts, sc->pointCount);
        // Only the first polygon of at least 3 points is held back. A second sub-path, a two-point
        // line or a full buffer sends the path on hand to the outline mask, along with any held
        // one.
        if (!full && !sc->outlined && sc->firstPath.empty() && sc->pointCount >= 3) {
            sc->firstPath.assign(pts, pts + sc->pointCount);
        } else {
            outlineFirstPath(sc);
            outlinePath(sc, pts, sc->pointCount);
        }
    }
    sc->pointsDrawn += sc->pointCount;
    sc->runsDrawn += sc->runCount;
    sc->pointCount = sc->runCount = 0;
    sc->runOpen = false;
    if (!final) return;
    sc->flags |= SCR_F_OFFSCREEN;
    if (sc->flags & SCR_F_BUFFER_FULL) {
        outlineFirstPath(sc);
        // The fill mask lacks the pieces that came after the buffer filled up, so the outline mask
        // becomes the result.
        sc->flags |= SCR_F_OUTLINE_RESULT;
        return;
    }
    sc->flags &= ~SCR_F_OUTLINE_RESULT;
    if (!sc->outlined) return;  // a lone polygon: its border is its outline
    // The fill mask's brush is white: the outline is added where it is set.
    const RCT all{0, 0, clampShort(sc->height), clampShort(sc->width)};
    xvt_dwin_draw_pict(sc->firstBitmap, sc->secondBitmap, &all, nullptr, SCR_ROP_MASK);
}

int view_endObjectDraw(Document* doc, DocObject* obj) {
    ScreenCache* sc = view_screenModule().cache.get();
    // An end without a matching begin is ignored and leaves the current object as it is.
    if (!sc || !doc || !obj || sc->currentObject != obj) return SCR_OK;
    if (sc->runOpen) {
        closeRun(sc, false);
        if (filledDrawing(doc, obj))
            view_flushFill(doc, 1);
        else
            view_flushPolylines(doc, 1);
    }
    if (sc->flags & SCR_F_OFFSCREEN) {
        // The copy must come before the save, because off_saveBitmap takes the picture out of the
        // buffer.
        view_blitObject(doc, obj, 1);
        ObjectScreenCache* rec = obj->screenCache;
        // Pictures drawn for a preview belong to another target and are not stored in the record.
        if (rec && !(doc->viewFlags & VIEW_F_PREVIEW)) {
            if (view_shouldKeepBitmap(obj)) {
                const uint32_t start = view_now();
                if (off_saveBitmap(doc, obj) == OSC_OK) {
                    rec->flags |= OSC_CACHED;
                    sc->saveTime += elapsed(start);
                    // Whole kilobytes only: a picture under 1024 bytes adds its time but no size.
                    sc->savedKilobytes += sc->bitmapBytes / 1024;
                } else {
                    rec->flags &= ~OSC_CACHED;
                }
            } else {
                // The picture from an earlier draw no longer shows the object, so it is dropped
                // and its bytes return to the budget.
                rec->flags &= ~OSC_CACHED;
                if (rec->picture) {
                    view_screenModule().pictureBytes -= rec->pictureBytes;
                    xvt_vobj_destroy(rec->picture);
                    rec->picture = NULL_WIN;
                    rec->pictureBytes = 0;
                }
            }
        }
    }
    view_releaseObjectTools();
    // Picture objects do not pass through the choice, so their times would distort its averages.
    if (!isPicture(obj)) {
        // Buckets are formed as in view_chooseOffscreen, but from all the points drawn over the
        // object's flushes.
        const int32_t p = std::clamp(sc->pointsDrawn / sc->pointBucket, 0, SCR_POINT_BUCKETS - 1);
        const int32_t took = elapsed(sc->objectStart);
        if (sc->flags & SCR_F_OFFSCREEN) {
            const int64_t area = int64_t(sc->width) * sc->height / sc->areaBucket;
            const int32_t a = int32_t(std::clamp<int64_t>(area, 0, SCR_AREA_BUCKETS - 1));
            sc->offscreenTime[p][a] += took;
            sc->offscreenCount[p][a] += 1;
        } else {
            sc->directTime[p] += took;
            sc->directCount[p] += 1;
        }
    }
    sc->currentObject = nullptr;
    return SCR_OK;
}

// Copies the object's picture into its rectangle on the target. With sendMessages listeners are
// told before and after; view_drawCachedObject passes 0, so a repaint from the cache sends neither
// message.
int view_blitObject(Document* doc, DocObject* obj, int16_t sendMessages) {
    ScreenDrawModule& m = view_screenModule();
    ScreenCache* sc = m.cache.get();
    if (!sc || !doc) return SCR_OK;
    BusDrawRecord rec{};
    rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, obj};
    rec.window = doc->window;
    rec.surface = sc->target;
    rec.value1 = sc->hasBrush ? intptr_t(sc->brush) : 0;
    rec.value2 = int32_t(sc->rasterOp);
    // Listeners get the address of the local record, so they may change its values but must not
    // keep it beyond the second message.
    if (sendMessages) message_send(MSG_DRAW_FILL_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
    // A listener may have changed the brush and the operation.
    if (sc->hasBrush) {
        sc->brush = COLOR(rec.value1);
        // Tools already saved must not be read again, since by now the target carries the object's
        // pen.
        if (!sc->toolsSaved) {
            xvt_dwin_get_draw_ctools(sc->target, &sc->savedTools);
            sc->toolsSaved = true;
        }
        const CBRUSH brush{PAT_SOLID, sc->brush};
        xvt_dwin_set_cbrush(sc->target, &brush);
    }
    sc->rasterOp = uint32_t(rec.value2);
    const WINDOW source = (sc->flags & SCR_F_OUTLINE_RESULT) ? sc->secondBitmap : sc->firstBitmap;
    const Rect16& at = recordOf(obj).windowRect;
    const int32_t rows = sc->height;
    int32_t copied = 0, bands = 0;
    while (copied < rows) {
        // With a band height of 64 and 150 rows the copies take 64, 64 and 22 rows. A height of 0
        // or less copies everything at once.
        const int32_t band = std::min(sc->bandHeight > 0 ? sc->bandHeight : rows, rows - copied);
        const RCT to{clampShort(at.top + copied), at.left, clampShort(at.top + copied + band),
                     clampShort(at.left + sc->width)};
        // The source starts at the same row as the band. Columns that view_pictureWidth added are
        // left out, because the destination is only sc->width wide.
        const PNT from{clampShort(copied), 0};
        xvt_dwin_draw_pict(sc->target, source, &to, &from, sc->rasterOp);
        copied += band;
        ++bands;
    }
    m.bandsCopied = bands;
    if (sendMessages) message_send(MSG_DRAW_FILL_END, reinterpret_cast<intptr_t>(&rec), 0);
    return SCR_OK;
}

// Lets an object draw itself into the off-screen picture. The rectangle is changed in place from
// window to picture coordinates: with an origin of 100 a left edge of 120 becomes 20. With no
// current object or no rectangle the target is returned and nothing is shifted.
WINDOW view_getDrawDc(Rect16* rect) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc) return NULL_WIN;
    if (!sc->currentObject || !rect) return sc->target;
    // Tells view_endObjectDraw that there is a picture to copy into the window, since such drawing
    // bypasses the point buffer.
    sc->flags |= SCR_F_OFFSCREEN;
    rect->top = clampShort(rect->top - sc->originV);
    rect->bottom = clampShort(rect->bottom - sc->originV);
    rect->left = clampShort(rect->left - sc->originH);
    rect->right = clampShort(rect->right - sc->originH);
    return sc->firstBitmap;
}
