/*
 * Fits the media and all copies of the job into the preview rectangle by one millimetres-per-pixel
 * scale, and paints them with margins, size handle and segment grid. plot_layoutPreview stores the
 * scale and the rectangles in the shared plot UI module; copyRect and plot_segmentScreenRect read
 * the scale from there, so a layout has to come before drawing. plot_paintPreview does this on
 * each paint and then draws from back to front. The job's objects are drawn by the source document
 * itself, whose draw slots are swapped for a while so that its lines come back through
 * plot_previewMoveTo and plot_previewLineTo.
 */
#include "output/ui/plot_preview.h"

#include <algorithm>
#include <cmath>

#include "core/bar_item.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_services.h"
#include "core/view_coords.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/plot_extent.h"
#include "output/plot_state.h"
#include "output/segment_tiling.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"

namespace {

// Bits of the device record's flags. A set bit keeps the media size in that direction out of the
// scale; the drawn media then follows the preview's edge or the job instead.
constexpr int32_t kEndlessLength = 0x1, kEndlessWidth = 0x400000;
// The pen of the media, the margins and the overlap bands.
constexpr CPEN kGreyPen{1, PAT_SOLID, L_SOLID, COLOR_GRAY};

PlotModule& plot() {
    return plot_module();
}
// Without a device record no bit is set, so the media counts as bounded in both directions.
int32_t deviceFlags() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->flags : 0;
}
// With this flag the across axis grows down from the preview's top, otherwise up from its bottom.
// The copy, media, size handle and segment rectangles all branch on it and have to stay in step.
bool originAtTop() {
    return plot().plotState.flags & PLOT_F_PLUGIN_Y_DOWN;
}
WINDOW plotWindow() {
    return static_cast<WINDOW>(plot().plotWindowData.window);
}
RCT previewRect() {
    const PlotWindowData& w = plot().plotWindowData;
    return RCT{w.previewTop, w.previewLeft, w.previewBottom, w.previewRight};
}
// Cuts toward zero: 2.9 gives 2 and -0.7 gives 0.
int truncPx(double v) {
    return int(std::trunc(v));
}

// The copy (i, j) in pixels.
RCT copyRect(int32_t i, int32_t j) {
    const PlotModule& m = plot();
    const PlotState& s = m.plotState;
    const double mpp = plotwin_module().mmPerPixel;
    const RCT p = previewRect();
    double length = s.jobLength, width = s.jobWidth;
    // The job's length and width are those of the unturned job, so a turned copy takes them the
    // other way round.
    if (m.optRotate) std::swap(length, width);
    const int firstAlong = truncPx((s.marginAlongStart + m.originX) / mpp);
    const int firstAcross = truncPx((s.marginAcrossStart + m.originY) / mpp);
    const int copyLength = truncPx(length / mpp), copyHeight = truncPx(width / mpp);
    // The pitch stays a double and is cut only after the multiplication by the copy's index, so
    // the error does not add up. With a pitch of 10.6 pixels copy 3 starts at 31, not at 30.
    const double pitchAlong =
        (s.marginAlongEnd + s.marginAlongStart + length + m.copyGapAlong) / mpp;
    const double pitchAcross =
        (s.marginAcrossStart + s.marginAcrossEnd + width + m.copyGapAcross) / mpp;
    RCT r{};
    r.left = short(truncPx(i * pitchAlong) + p.left + firstAlong);
    // Taken from the left edge and not computed from the position, so all copies have the same
    // width in pixels.
    r.right = short(r.left + copyLength);
    if (originAtTop()) {
        r.top = short(truncPx(j * pitchAcross) + p.top + firstAcross);
        r.bottom = short(r.top + copyHeight);
    } else {
        r.bottom = short(p.bottom - firstAcross - truncPx(j * pitchAcross));
        r.top = short(r.bottom - copyHeight);
    }
    // A job smaller than a pixel would give an empty rectangle; it keeps one pixel in each
    // direction.
    if (r.right == r.left) ++r.right;
    if (r.bottom == r.top) ++r.bottom;
    return r;
}

// Half the side of the size handle in pixels, 3 when the window service is not installed.
int16_t handleHalfSize() {
    auto half = doc_windowServices().handleHalfSize;
    return half ? half() : 3;
}

// The same window serves as window and drawing surface. The record lives on the stack, so a
// receiver must not keep its address.
void sendPaint(uint32_t code, Document* doc) {
    BusDrawRecord record{};
    record.header.tag = BUSREC_DRAW;
    record.header.size = sizeof record;
    record.header.document = doc;
    record.window = plotWindow();
    record.surface = plotWindow();
    message_send(code, reinterpret_cast<intptr_t>(&record), 0);
}

// Draws with the current pen and also the current brush, so the caller chooses whether the
// rectangle is filled, hatched or hollow. The clip stays set afterwards; code that paints outside
// it has to clear it first.
void frame(WINDOW win, RCT r, const RCT& clip) {
    xvt_dwin_set_clip(win, &clip);
    xvt_dwin_draw_rect(win, &r);
}

// The point in the copy's pixels.
PNT previewPixel(WorldPoint p) {
    const PlotModule& m = plot();
    const PlotState& s = m.plotState;
    const PlotUiModule& u = plotwin_module();
    // The job's lower-left corner, kept negated when the job is mirrored by one of the options.
    const double left = (m.optRotate != 0) != (m.optMirror != 0) ? -s.jobOriginX : s.jobOriginX;
    double x = p.x - left, y = p.y - s.jobOriginY;
    // Swapping x and y alone is a reflection on the diagonal, so a quarter turn needs a second
    // reflection, and a mirrored turn needs none. Hence exactly one of the two options reflects x.
    // Turned only, with a natural length of 100, the point (20, 5) becomes (80, 5) and then (5,
    // 80).
    const bool mirror = (m.optMirror != 0) != (m.optRotate != 0);
    if (mirror) x = s.naturalLength - x;
    if (m.optRotate) std::swap(x, y);
    // The copy and the two units-per-pixel values are those drawObjects set for the copy in hand.
    // y is measured upward from the copy's bottom edge.
    const RCT& r = u.previewCopy;
    return PNT{short(r.bottom - truncPx(y / u.previewAcross)),
               short(r.left + truncPx(x / u.previewAlong))};
}

// Stands in the document's moveTo slot while drawObjects runs and hands the point on in the type
// the preview takes.
void slotMoveTo(Document* doc, const ContourPoint* p) {
    plot_previewMoveTo(doc, WorldPoint{p->y, p->x});
}
void slotLineTo(Document* doc, const ContourPoint* p) {
    plot_previewLineTo(doc, WorldPoint{p->y, p->x});
}

// The source document's objects drawn into one copy.
// The document mode bit of drawing into the plot preview.
constexpr uint32_t kPreviewMode = 0x2;

// Redirects the source document to the preview, draws its objects and puts every changed field
// back. The source is not the plot window's own copy, so a field left changed would spoil its
// later drawing.
void drawObjects(Document* source, const RCT& copy) {
    const PlotModule& m = plot();
    const PlotState& s = m.plotState;
    PlotUiModule& u = plotwin_module();
    double length = s.jobLength, width = s.jobWidth;
    if (m.optRotate) std::swap(length, width);
    // previewPixel reads these three fields, so they are set before the first object is drawn.
    u.previewCopy = copy;
    // Document units per pixel, from the pixel size the copy really got after cutting. With a
    // scale of 40, a length of 50 and a copy 100 pixels wide, one pixel is 20 units. The lower
    // bound of 1 keeps the divisor from being zero.
    u.previewAlong = s.scale * length / std::max(1, copy.right - copy.left);
    u.previewAcross = s.scale * width / std::max(1, copy.bottom - copy.top);
    // Written with a negation so that a value that is not a number also ends here, before anything
    // in the source has been touched.
    if (!(u.previewAlong > 0) || !(u.previewAcross > 0)) return;
    const DocDrawSlots saved = source->drawSlots;
    const uint32_t mode = source->mode, viewFlags = source->viewFlags;
    const int32_t cacheMode = source->screenCacheMode;
    // The objects' pictures on the screen are not the preview's: they are drawn anew through the
    // preview's lines (the preview mode), with the screen and its cache left out, and the screen
    // draws them anew afterwards.
    auto stale = doc_cacheServices().invalidateObjectCache;
    for (DocObject* o = source->firstObject; o && stale; o = o->next)
        stale(source, o);
    source->mode |= kPreviewMode;
    source->viewFlags &= ~VIEW_F_SCREEN;
    source->screenCacheMode = 0;
    source->drawSlots.moveTo = slotMoveTo;
    source->drawSlots.lineTo = slotLineTo;
    // The preview offers a move and a line only, so arcs and curves get no slot.
    source->drawSlots.arcTo = nullptr;
    source->drawSlots.curveTo = nullptr;
    for (DocObject* o = plot_nextObject(source, nullptr, 0); o; o = plot_nextObject(source, o, 0))
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_draw(source, o, 1);
    // Has to be reached on every path after the fields were changed; an early return above it
    // would leave the source drawing into the plot window.
    source->drawSlots = saved;
    source->mode = mode;
    source->viewFlags = viewFlags;
    source->screenCacheMode = cacheMode;
}

}  // namespace

void plot_previewMoveTo(Document*, WorldPoint p) {
    if (WINDOW win = plotWindow()) xvt_dwin_draw_set_pos(win, previewPixel(p));
}

void plot_previewLineTo(Document*, WorldPoint p) {
    if (WINDOW win = plotWindow()) xvt_dwin_draw_line(win, previewPixel(p));
}

// Recomputes everything from the present job, origin and media, so it can be called whenever one
// of them changes, also with no paint in progress.
void plot_layoutPreview(Document* doc) {
    PlotModule& m = plot();
    PlotUiModule& u = plotwin_module();
    plot_updateJobMargins(doc);
    plot_updateJobTotals();
    const double endAlong = m.originX + m.jobTotalLength;
    const double endAcross = m.originY + m.jobTotalWidth;
    const int32_t flags = deviceFlags();
    const double extentAlong =
        (flags & kEndlessLength) ? endAlong : std::max(endAlong, m.mediaLength);
    const double extentAcross =
        (flags & kEndlessWidth) ? endAcross : std::max(endAcross, m.mediaWidth);
    const RCT p = previewRect();
    const double pw = std::max(1, p.right - p.left), ph = std::max(1, p.bottom - p.top);
    // The larger ratio fits both directions. For 1200 by 600 mm in 400 by 300 pixels the ratios
    // are 3 and 2; at 3 mm per pixel the width takes 200 of the 300 pixels.
    u.mmPerPixel = std::max(extentAlong / pw, extentAcross / ph);
    // The scale is a divisor throughout the preview, so an empty extent must not leave it at zero.
    if (!(u.mmPerPixel > 0)) u.mmPerPixel = 1.0;
    const Document* source = m.plotState.sourceDocument;
    // The ruler step is asked for in pixels per millimetre, the inverse of the stored scale.
    u.snapStep = coord_rulerStep(1.0 / u.mmPerPixel, source ? source->unit : UNIT_MM);

    RCT media{};
    media.left = p.left;
    media.right =
        (flags & kEndlessLength) ? p.right : short(p.left + truncPx(m.mediaLength / u.mmPerPixel));
    // With endless width the media is drawn as far as the job reaches, since it has no edge of its
    // own.
    const int height = truncPx(((flags & kEndlessWidth) ? endAcross : m.mediaWidth) / u.mmPerPixel);
    if (originAtTop()) {
        media.top = p.top;
        media.bottom = short(p.top + height);
    } else {
        media.bottom = p.bottom;
        media.top = short(p.bottom - height);
    }
    u.mediaRect = media;

    // Only now, because copyRect divides by the scale set above.
    const RCT first = copyRect(0, 0);
    u.moveArea = first;
    const short h = handleHalfSize();
    // The handle sits on the first copy's corner diagonally opposite the origin. With a half size
    // of 3 and a right edge at 200 it spans 197 to 203.
    const short cornerV = originAtTop() ? first.bottom : first.top;
    u.sizeHandle =
        RCT{short(cornerV - h), short(first.right - h), short(cornerV + h), short(first.right + h)};
}

// A negative column draws every copy with its margins; otherwise just the one copy is drawn,
// without margins. The outline takes the pen and brush the caller has set.
void plot_drawJobPreview(Document*, int32_t column, int32_t row, int16_t full) {
    PlotModule& m = plot();
    const PlotState& s = m.plotState;
    WINDOW win = plotWindow();
    if (!win) return;
    const RCT clip = previewRect();
    // Margins of 0.001 mm or less count as none.
    const bool margins = s.marginAlongStart > 0.001 || s.marginAlongEnd > 0.001 ||
                         s.marginAcrossStart > 0.001 || s.marginAcrossEnd > 0.001;
    const double mpp = plotwin_module().mmPerPixel;
    for (int32_t j = 0; j < m.copiesAcross; ++j)
        for (int32_t i = 0; i < m.copiesAlong; ++i) {
            if (column >= 0 && (i != column || j != row)) continue;
            const RCT r = copyRect(i, j);
            frame(win, r, clip);
            Document* source = s.sourceDocument;
            if (full && s.showObjects && source) {
                xvt_dwin_set_clip(win, &clip);
                drawObjects(source, r);
            }
            if (margins && column < 0) {
                RCT outer = r;
                outer.left = short(outer.left - truncPx(s.marginAlongStart / mpp));
                outer.right = short(outer.right + truncPx(s.marginAlongEnd / mpp));
                outer.top = short(outer.top - truncPx(s.marginAcrossEnd / mpp));
                outer.bottom = short(outer.bottom + truncPx(s.marginAcrossStart / mpp));
                // The grey pen is for the margin frame alone; without the restore the next copy's
                // outline would be grey too.
                DRAW_CTOOLS saved;
                xvt_dwin_get_draw_ctools(win, &saved);
                xvt_dwin_set_cpen(win, &kGreyPen);
                frame(win, outer, clip);
                xvt_dwin_set_draw_ctools(win, &saved);
            }
        }
}

// The rectangle is zeroed first, so both early returns hand back an empty one.
void plot_segmentScreenRect(RCT* rect, int32_t column, int32_t row) {
    *rect = RCT{};
    const PlotModule& m = plot();
    if (!m.plotState.segmentRects) return;
    const Box b = plot_segmentRect(column, row);
    // A box whose left lies past its right stands for no segment.
    if (b.left > b.right) return;
    const double mpp = plotwin_module().mmPerPixel;
    const RCT p = previewRect();
    // Segment boxes are relative to the job's origin, so the origin is added before scaling.
    rect->left = short(p.left + truncPx((b.left + m.originX) / mpp));
    rect->right = short(p.left + truncPx((b.right + m.originX) / mpp));
    if (originAtTop()) {
        // The box's bottom is its smaller across value, which lies nearer the top of the screen
        // when the axis grows downward.
        rect->top = short(p.top + truncPx((b.bottom + m.originY) / mpp));
        rect->bottom = short(p.top + truncPx((b.top + m.originY) / mpp));
    } else {
        rect->top = short(p.bottom - truncPx((b.top + m.originY) / mpp));
        rect->bottom = short(p.bottom - truncPx((b.bottom + m.originY) / mpp));
    }
}

// Inverts a frame three pixels wide, so a second call for the same segment takes the mark away
// again. A caller has to know whether the mark is already on the screen.
void plot_markSegment(Document*, int32_t column, int32_t row) {
    WINDOW win = plotWindow();
    if (!win) return;
    RCT r;
    plot_segmentScreenRect(&r, column, row);
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{3, PAT_SOLID, L_SOLID, COLOR_BLACK};
    xvt_dwin_set_cpen(win, &pen);
    // A filled brush would invert the whole segment and not just its frame.
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &hollow);
    frame(win, r, previewRect());
    xvt_dwin_set_draw_ctools(win, &saved);
}

void plot_drawSegments(Document* doc, int32_t column, int32_t row) {
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    WINDOW win = plotWindow();
    if (!win) return;
    // A running job works on the present grid, so it is drawn as it stands and not computed anew.
    if (!m.jobRunning) {
        calc_segments(doc, 0);
        // The counts are checked between the two calls, so a grid with too many columns or rows
        // stops before the second.
        if (s.columns > PLOT_SEG_MAX || s.rows > PLOT_SEG_MAX) return;
        calc_segments(doc, 1);
    }
    // A single segment has no neighbour to overlap and gets no marks either.
    if (s.columns < 2 && s.rows < 2) return;
    const RCT clip = previewRect();
    // A negative column draws the bands and all marks; otherwise only the one segment's mark is
    // inverted.
    if (column < 0) {
        DRAW_CTOOLS saved;
        xvt_dwin_get_draw_ctools(win, &saved);
        xvt_dwin_set_cpen(win, &kGreyPen);
        const CBRUSH hatch{PAT_DIAGCROSS, COLOR_BLACK};
        xvt_dwin_set_cbrush(win, &hatch);
        RCT first, last;
        plot_segmentScreenRect(&first, 0, 0);
        plot_segmentScreenRect(&last, s.columns - 1, s.rows - 1);
        for (int32_t c = 0; c + 1 < s.columns; ++c) {
            RCT a, b;
            plot_segmentScreenRect(&a, c, 0);
            plot_segmentScreenRect(&b, c + 1, 0);
            // The band runs from the next column's left edge to this column's right edge. When
            // column 0 ends at pixel 210 and column 1 starts at 200, it covers 200 to 210. The
            // minimum and maximum are needed because the last row may lie above the first.
            RCT band{std::min(first.top, last.top), b.left, std::max(first.bottom, last.bottom),
                     a.right};
            // Columns that only touch still get a line one pixel wide.
            if (band.right <= band.left) band.right = short(band.left + 1);
            frame(win, band, clip);
        }
        for (int32_t r = 0; r + 1 < s.rows; ++r) {
            RCT a, b;
            plot_segmentScreenRect(&a, 0, r);
            plot_segmentScreenRect(&b, 0, r + 1);
            RCT band{std::min(a.top, b.top), first.left, std::max(a.top, b.bottom), last.right};
            if (band.bottom <= band.top) band.bottom = short(band.top + 1);
            frame(win, band, clip);
        }
        xvt_dwin_set_draw_ctools(win, &saved);
        // The marks are stored row by row: with 4 columns, column 1 of row 2 is entry 9.
        for (int32_t r = 0; r < s.rows; ++r)
            for (int32_t c = 0; c < s.columns; ++c)
                if (m.segmentEnable && m.segmentEnable[c + r * s.columns])
                    plot_markSegment(doc, c, r);
    } else {
        plot_markSegment(doc, column, row);
    }
}

void plot_refreshAfterPaint(Document* doc) {
    plot_updateJobTotals();
    calc_segments(doc, 0);
    plot_refreshBarValues();
}

void plot_paintPreview(Document* doc) {
    PlotModule& m = plot();
    WINDOW win = plotWindow();
    if (!win) return;
    sendPaint(MSG_JOB_PLOTWIN_15, doc);
    // The white ground reaches 5 pixels beyond the preview, so no clip may be left from earlier
    // drawing.
    xvt_dwin_set_clip(win, nullptr);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    const CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(win, &white);
    RCT around = previewRect();
    around.top = short(around.top - 5);
    around.left = short(around.left - 5);
    around.bottom = short(around.bottom + 5);
    around.right = short(around.right + 5);
    // Wiping first also matters for the marks: they invert what lies below them and would cancel
    // out on top of their old selves.
    xvt_dwin_draw_rect(win, &around);

    const BarItem* legend = nullptr;
    if (ItemBar* job = plot_jobBar(); job && ui_services().barItem)
        legend = ui_services().barItem(job, PLOT_JOB_LEGEND_LEVEL);
    // A legend field that the bar hides or blanks must not leave a level in force. It is cleared
    // before the layout so that this paint already goes without it.
    if (legend && (legend->flags & (BAR_ITEM_HIDDEN | BAR_ITEM_BLANK))) m.plotState.legendLevel = 0;
    plot_layoutPreview(doc);
    const PlotUiModule& u = plotwin_module();

    const CBRUSH grey{PAT_SOLID, COLOR_LTGRAY};
    xvt_dwin_set_cbrush(win, &grey);
    xvt_dwin_set_cpen(win, &kGreyPen);
    frame(win, u.mediaRect, previewRect());

    // The copies are hollow so that the media stays visible through them.
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &hollow);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    plot_drawJobPreview(doc, -1, -1, 1);
    const CBRUSH black{PAT_SOLID, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &black);
    frame(win, u.sizeHandle, previewRect());
    // After everything else, since the marks invert the finished picture.
    plot_drawSegments(doc, -1, -1);
    xvt_dwin_set_clip(win, nullptr);
    // This computes the grid again, which must not happen under a running job.
    if (!m.jobRunning) plot_refreshAfterPaint(doc);
    sendPaint(MSG_JOB_PLOTWIN_16, doc);
}
