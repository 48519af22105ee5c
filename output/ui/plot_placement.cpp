/*
 * Turns mouse work on the preview, the fit command and the plot options dialog into changes of the
 * shared plot state: origin, scale, copy counts, segment marks and distances. A press arms a drag,
 * movement past a threshold makes it a move or a resize by where the press fell, and a release
 * ends it or, without a drag, toggles a segment. Drags write the live state at each step, so
 * outlines drawn by inversion have to be erased before a change and drawn again after it. The
 * dialog also edits mostly live values and keeps a copy for cancelling.
 */
#include "output/ui/plot_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/bar_item.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "core/view_coords.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_extent.h"
#include "output/plot_state.h"
#include "output/segment_tiling.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_preview.h"
#include "output/ui/plot_window.h"

namespace {

// Device flags that lift the media limit on one axis: a move drag then does not cap the origin
// there, and filling the media with copies leaves that axis's count as it was.
constexpr int32_t kEndlessLength = 0x1, kEndlessWidth = 0x400000;

PlotModule& plot() {
    return plot_module();
}
PlotWindowData& window() {
    return plot_module().plotWindowData;
}
WINDOW plotWindow() {
    return static_cast<WINDOW>(window().window);
}
// Without a device record no flag is set, so both axes count as limited.
int32_t deviceFlags() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->flags : 0;
}
bool originAtTop() {
    return plot().plotState.flags & PLOT_F_PLUGIN_Y_DOWN;
}
// Right and bottom edges are outside: a rectangle from 10 to 20 takes 10 to 19, so neighbours
// sharing an edge never both claim a point, and an empty one claims none.
bool inRect(const RCT& r, PNT p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}
RCT previewRect() {
    const PlotWindowData& w = window();
    return RCT{w.previewTop, w.previewLeft, w.previewBottom, w.previewRight};
}
// Multiply by this to show a stored length, divide by it to store an entered one. Without a source
// document unit 0 is used.
double unitFactor() {
    const Document* doc = plot().plotState.sourceDocument;
    return ui_unitFactor(doc ? doc->unit : 0);
}

// The outlines of all copies inverted: drawn once they show, drawn again they are gone.
void xorOutlines(Document* doc) {
    WINDOW win = plotWindow();
    if (!win) return;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    // Inversion erases only when the second drawing hits the same pixels, so origin, scale, copies
    // and segments must not change between the two calls of a pair. The hollow brush keeps the
    // insides from being inverted.
    xvt_dwin_set_draw_mode(win, M_XOR);
    xvt_dwin_set_std_cpen(win, TL_PEN_WHITE);
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &hollow);
    plot_drawJobPreview(doc, -1, -1, 0);
    xvt_dwin_set_draw_ctools(win, &saved);
}

// Expects a value already converted to the unit of the field; without the bar service it does
// nothing.
void setEditValue(int32_t id, double value) {
    if (auto set = ui_services().barSetItemDouble) set(plot_jobBar(), id, value);
}

// Writes the counts into the items without drawing them; the drags call plot_redrawBars afterwards
// to make them visible. On lower screens these items do not exist, hence the early return.
void liveSegmentCounts() {
    if (plotwin_module().screenHeight < PLOT_TALL_SCREEN) return;
    const PlotState& s = plot().plotState;
    if (BarItem* it = ui_services().barItem
                          ? ui_services().barItem(plot_optionBar(), PLOT_OPT_COLUMNS)
                          : nullptr)
        it->value.i = s.columns;
    if (BarItem* it = ui_services().barItem ? ui_services().barItem(plot_optionBar(), PLOT_OPT_ROWS)
                                            : nullptr)
        it->value.i = s.rows;
}

// Common end of both drags. The last drag step left an outline on screen, so one more inversion
// removes it before the bars are refreshed and the whole window is repainted from the final state.
void endDrag(Document* doc) {
    xorOutlines(doc);
    window().dragMode = PLOT_DRAG_CLICK;
    if (WINDOW win = plotWindow()) xvt_win_set_cursor(win, CURSOR_ARROW);
    xvt_app_process_pending_events();
    plot_refreshBarValues();
    if (WINDOW win = plotWindow()) {
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
    plot().plotState.testCutOffset = 0.0;
}

}  // namespace

void plot_redrawBars() {
    if (auto draw = ui_services().barDraw) {
        if (ItemBar* b = plot_optionBar()) draw(b, 2);
        if (ItemBar* b = plot_jobBar()) draw(b, 2);
    }
}

void plot_mouseEvent(Document* doc, const EVENT* ev) {
    PlotWindowData& w = window();
    PlotUiModule& u = plotwin_module();
    WINDOW win = plotWindow();
    const PNT p = ev->v.mouse.where;
    switch (ev->type) {
        case E_MOUSE_DOWN:
            // The hit test below reads the preview rectangle and the size handle, so the layout
            // has to run first.
            plot_layoutPreview(doc);
            // The handle is tested by itself as well, so a press on it counts even where it
            // reaches outside the preview.
            if (inRect(previewRect(), p) || inRect(u.sizeHandle, p)) {
                w.dragging = 1;
                w.pressV = w.lastV = p.v;
                w.pressH = w.lastH = p.h;
                w.dragMode = PLOT_DRAG_CLICK;
                // Keeps moves and the release coming when the pointer leaves the window; the
                // release branch gives the pointer back.
                if (win) xvt_win_trap_pointer(win);
            }
            break;
        case E_MOUSE_MOVE:
            if (!w.dragging) {
                if (!win) break;
                if (inRect(u.sizeHandle, p))
                    xvt_win_set_cursor(win, CURSOR_CROSS);
                else if (inRect(u.moveArea, p))
                    xvt_win_set_cursor(win, CURSOR_PLUS);
                else
                    xvt_win_set_cursor(win, CURSOR_ARROW);
                break;
            }
            // An event at the same point would only recalculate the segments and make the outlines
            // flicker.
            if (p.v == w.lastV && p.h == w.lastH) break;
            if (w.dragMode == PLOT_DRAG_MOVE) {
                plot_moveDrag(doc, ev);
            } else if (w.dragMode == PLOT_DRAG_SIZE) {
                plot_sizeDrag(doc, ev);
            } else if (std::abs(p.h - w.pressH) > PLOT_DRAG_THRESHOLD ||
                       std::abs(p.v - w.pressV) > PLOT_DRAG_THRESHOLD) {
                // The drag starts from the pressed point, not from where the threshold was passed,
                // so the pixels moved so far still count. The handle is asked before the move area
                // and wins where they overlap. A press on neither leaves click mode, and the
                // release then toggles a segment.
                EVENT press = *ev;
                press.v.mouse.where = PNT{w.pressV, w.pressH};
                if (inRect(u.sizeHandle, press.v.mouse.where))
                    plot_beginSizeDrag(doc, &press);
                else if (inRect(u.moveArea, press.v.mouse.where))
                    plot_beginMoveDrag(doc, &press);
                // The begin functions only record the start and draw the first outline; this
                // applies the distance already covered in the same event.
                if (w.dragMode == PLOT_DRAG_MOVE) plot_moveDrag(doc, ev);
                if (w.dragMode == PLOT_DRAG_SIZE) plot_sizeDrag(doc, ev);
            }
            w.lastV = p.v;
            w.lastH = p.h;
            break;
        case E_MOUSE_UP:
            if (!w.dragging) break;
            xvt_win_release_pointer();
            if (w.dragMode == PLOT_DRAG_MOVE)
                plot_endMoveDrag(doc, ev);
            else if (w.dragMode == PLOT_DRAG_SIZE)
                plot_endSizeDrag(doc, ev);
            else
                plot_toggleSegmentAt(doc, ev);
            w.dragging = 0;
            w.dragMode = PLOT_DRAG_CLICK;
            break;
        default:
            break;
    }
}

// Remembers the origin at the press. Each step works from it and the total pointer distance, so
// snapping errors do not add up. The outline drawn here is the one the first step erases.
void plot_beginMoveDrag(Document* doc, const EVENT* ev) {
    PlotWindowData& w = window();
    w.dragMode = PLOT_DRAG_MOVE;
    w.pressV = ev->v.mouse.where.v;
    w.pressH = ev->v.mouse.where.h;
    if (WINDOW win = plotWindow()) xvt_win_set_cursor(win, CURSOR_PLUS);
    plotwin_module().dragStart[0] = plot().originX;
    plotwin_module().dragStart[1] = plot().originY;
    xorOutlines(doc);
}

// Origin is the start plus pixels times mmPerPixel: at 0.5 mm per pixel, a start of 100 and 30
// pixels to the right give 115 before snapping. Screen v grows downwards, so 30 pixels down from
// 100 give 85, or 115 when the origin is at the top.
void plot_moveDrag(Document* doc, const EVENT* ev) {
    PlotModule& m = plot();
    const PlotWindowData& w = window();
    const PlotUiModule& u = plotwin_module();
    xorOutlines(doc);
    const double s = u.mmPerPixel;
    const int dx = ev->v.mouse.where.h - w.pressH, dy = ev->v.mouse.where.v - w.pressV;
    double x = u.dragStart[0] + dx * s;
    double y = originAtTop() ? u.dragStart[1] + dy * s : u.dragStart[1] - dy * s;
    coord_snapToGrid(&x, u.snapStep, 0.0);
    coord_snapToGrid(&y, u.snapStep, 0.0);
    // Limits come after snapping, so a snapped value cannot leave the range, though one at the
    // media edge may be off the grid. Only the origin is limited, not the far end of the job.
    x = std::max(x, 0.0);
    y = std::max(y, 0.0);
    if (!(deviceFlags() & kEndlessLength)) x = std::min(x, m.mediaLength);
    if (!(deviceFlags() & kEndlessWidth)) y = std::min(y, m.mediaWidth);
    m.originX = x;
    m.originY = y;
    // The segments depend on the new origin and must be recalculated before the new outline is
    // drawn.
    calc_segments(doc, 0);
    xorOutlines(doc);
    liveSegmentCounts();
    setEditValue(PLOT_JOB_ORIGIN_X, x * unitFactor());
    setEditValue(PLOT_JOB_ORIGIN_Y, y * unitFactor());
    plot_redrawBars();
}

void plot_endMoveDrag(Document* doc, const EVENT*) {
    endDrag(doc);
}

void plot_beginSizeDrag(Document* doc, const EVENT* ev) {
    PlotWindowData& w = window();
    const PlotModule& m = plot();
    const PlotState& s = m.plotState;
    w.dragMode = PLOT_DRAG_SIZE;
    w.pressV = ev->v.mouse.where.v;
    w.pressH = ev->v.mouse.where.h;
    if (WINDOW win = plotWindow()) xvt_win_set_cursor(win, CURSOR_CROSS);
    // The first value is the extent along the horizontal screen axis, the second the vertical one;
    // rotation swaps which side of the job each one is.
    plotwin_module().dragStart[0] = m.optRotate ? s.jobWidth : s.jobLength;
    plotwin_module().dragStart[1] = m.optRotate ? s.jobLength : s.jobWidth;
    xorOutlines(doc);
}

// One drag changes one screen extent, and the scale derived from it is applied to both sides, so
// the job keeps its proportions.
void plot_sizeDrag(Document* doc, const EVENT* ev) {
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    const PlotWindowData& w = window();
    const PlotUiModule& u = plotwin_module();
    xorOutlines(doc);
    const double step = u.mmPerPixel;
    const int dx = ev->v.mouse.where.h - w.pressH;
    int dy = -(ev->v.mouse.where.v - w.pressV);
    if (originAtTop()) dy = -dy;
    // The axis with the greater movement leads, and a tie goes to the vertical one. This is
    // decided anew at each step, so the leading axis can change during a drag.
    const bool along = std::abs(dx) > std::abs(dy);
    // The extent the drag changes, and the natural size it belongs to.
    const double extent = along ? u.dragStart[0] + dx * step : u.dragStart[1] + dy * step;
    // Horizontal movement changes the length of an unrotated job and the width of a rotated one;
    // vertical movement does the reverse.
    const bool lengthChanges = along != (m.optRotate != 0);
    const double natural = lengthChanges ? s.naturalLength : s.naturalWidth;
    // A side without natural size gives no ratio, so scale and extents then stay as they are.
    if (natural > 0) {
        // Neither extent of the job goes below the smallest one.
        double scale = natural / std::max(extent, PLOT_MIN_DRAG_EXTENT);
        // Capping the scale sets a floor for the extents. With a smallest extent of 5, a natural
        // 200 by 10 allows at most scale 2, because the width reaches 5 first.
        if (s.naturalLength > 0) scale = std::min(scale, s.naturalLength / PLOT_MIN_DRAG_EXTENT);
        if (s.naturalWidth > 0) scale = std::min(scale, s.naturalWidth / PLOT_MIN_DRAG_EXTENT);
        s.scale = scale;
        s.jobLength = s.naturalLength / scale;
        s.jobWidth = s.naturalWidth / scale;
    }
    calc_segments(doc, 0);
    plot_updateJobTotals();
    xorOutlines(doc);
    liveSegmentCounts();
    const double f = unitFactor();
    if (BarItem* it = ui_services().barItem
                          ? ui_services().barItem(plot_optionBar(), PLOT_OPT_TOTAL_LENGTH)
                          : nullptr)
        it->value.d = m.jobTotalLength * f;
    if (BarItem* it = ui_services().barItem
                          ? ui_services().barItem(plot_optionBar(), PLOT_OPT_TOTAL_WIDTH)
                          : nullptr)
        it->value.d = m.jobTotalWidth * f;
    setEditValue(PLOT_JOB_WIDTH, s.jobWidth * f);
    setEditValue(PLOT_JOB_LENGTH, s.jobLength * f);
    setEditValue(PLOT_JOB_SCALE, s.scale);
    plot_redrawBars();
}

void plot_endSizeDrag(Document* doc, const EVENT*) {
    endDrag(doc);
}

// Returns 1 when a segment was hit, 0 when the point is outside them or no segments exist. Marks
// are stored row by row: with 4 columns, column 1 of row 2 is entry 9.
int16_t plot_toggleSegmentAt(Document* doc, const EVENT* ev) {
    PlotModule& m = plot();
    const PlotState& s = m.plotState;
    if (!s.segmentRects || !m.segmentEnable) return 0;
    const PNT p = ev->v.mouse.where;
    for (int32_t c = 0; c < s.columns; ++c)
        for (int32_t r = 0; r < s.rows; ++r) {
            RCT rect;
            plot_segmentScreenRect(&rect, c, r);
            if (!inRect(rect, p)) continue;
            if (!(doc && doc->controlDown)) {
                plot_markSegment(doc, c, r);
                int16_t& mark = m.segmentEnable[c + r * s.columns];
                mark = mark ? 0 : 1;
                return 1;
            }
            // With the control key the whole row gets one state: marked if anything in it was
            // unmarked, otherwise cleared. A row 1, 0, 1 becomes 1, 1, 1, and the next such click
            // makes it 0, 0, 0.
            bool anyUnmarked = false;
            for (int32_t i = 0; i < s.columns; ++i)
                anyUnmarked = anyUnmarked || !m.segmentEnable[i + r * s.columns];
            for (int32_t i = 0; i < s.columns; ++i) {
                int16_t& mark = m.segmentEnable[i + r * s.columns];
                // Segments already in the wanted state are neither changed nor drawn again.
                if ((mark != 0) == anyUnmarked) continue;
                mark = anyUnmarked ? 1 : 0;
                plot_markSegment(doc, i, r);
            }
            return 1;
        }
    return 0;
}

void plot_unmarkAllSegments() {
    PlotModule& m = plot();
    if (m.segmentEnable)
        std::fill(m.segmentEnable, m.segmentEnable + size_t(m.gridColumns) * size_t(m.gridRows),
                  int16_t(0));
    if (WINDOW win = plotWindow()) {
        const RCT r = previewRect();
        xvt_dwin_invalidate_rect(win, &r);
    }
}

// A job that fits at its present origin and scale is repeated to fill the media. If it does not
// fit, or the control key is down, it becomes a single copy scaled to the room left.
void plot_fitCopies(Document* doc) {
    PlotModule& m = plot();
    PlotState& s = m.plotState;
    const PlotterSettings& p = dev_module().plotterSettings;
    const double marginsAlong = s.marginAlongStart + s.marginAlongEnd;
    const double marginsAcross = s.marginAcrossStart + s.marginAcrossEnd;
    const double copyLength = s.jobLength + marginsAlong, copyWidth = s.jobWidth + marginsAcross;
    // Rotation puts the copy's width, margins included, along the media.
    const double extentAlong = m.optRotate ? copyWidth : copyLength;
    const double extentAcross = m.optRotate ? copyLength : copyWidth;
    const double mediaLength = m.deviceWindow[3] - m.deviceWindow[1] - p.xOffset;
    const double mediaWidth = m.deviceWindow[0] - m.deviceWindow[2] - p.yOffset;
    const bool fits =
        m.originX + extentAlong <= mediaLength && m.originY + extentAcross <= mediaWidth;
    if (fits && !(doc && doc->controlDown)) {
        // There is one gap fewer than copies, so adding one gap to the free length lets a plain
        // division count them. With 1000 free, copies of 300 and gaps of 20, 1020 / 320 gives 3.
        // The lower bound keeps at least one copy.
        if (!(deviceFlags() & kEndlessLength))
            m.copiesAlong = std::max(1, int32_t((m.copyGapAlong + mediaLength - m.originX) /
                                                (m.copyGapAlong + extentAlong)));
        if (!(deviceFlags() & kEndlessWidth))
            m.copiesAcross = std::max(1, int32_t((m.copyGapAcross + mediaWidth - m.originY) /
                                                 (m.copyGapAcross + extentAcross)));
        return;
    }
    m.copiesAlong = m.copiesAcross = 1;
    // Margins do not scale with the job, so they are taken off the free room before the ratio is
    // formed.
    double s1, s2;
    if (m.optRotate) {
        s1 = s.naturalWidth / (mediaLength - m.originX - marginsAcross);
        s2 = s.naturalLength / (mediaWidth - m.originY - marginsAlong);
    } else {
        s1 = s.naturalLength / (mediaLength - m.originX - marginsAlong);
        s2 = s.naturalWidth / (mediaWidth - m.originY - marginsAcross);
    }
    // The greater ratio makes the smaller job and so suits both axes: a natural 2000 by 500 in
    // 1000 by 1000 gives 2 and 0.5, and scale 2 plots 1000 by 250.
    const double scale = std::max(s1, s2);
    // A job without size gives 0, and room of exactly zero gives infinity; the old scale then
    // stays, although the copies are already set to one.
    if (scale > 0 && std::isfinite(scale)) {
        s.scale = scale;
        s.jobLength = s.naturalLength / scale;
        s.jobWidth = s.naturalWidth / scale;
    }
    plot_refreshBarValues();
}

// The plot options dialog.
namespace {

// The pictures of the plotter's place at the job's end, in the order of the radio buttons (the
// cursors hold the ids 141 to 144).
constexpr int kReturnPictures = 1141;

// Exists from the dialog's creation to its destruction and is null otherwise. A reference is
// returned so that the handler can set and clear the pointer itself.
PlotOptionsCopy*& optionsCopy() {
    return plotwin_module().optionsCopy;
}

// Most fields point into the live plot state, so typing takes effect at once and cancelling has to
// undo it. The weed distance points into the copy and waits for acceptance. Null means the id is
// not a number field, which the control handler uses as its test.
double* fieldTarget(int32_t id) {
    PlotModule& m = plot();
    switch (id) {
        case PLOT_OPTDLG_GAP_ALONG:
            return &m.copyGapAlong;
        case PLOT_OPTDLG_GAP_ACROSS:
            return &m.copyGapAcross;
        case PLOT_OPTDLG_OVERLAP_ALONG:
            return &m.plotOverlapAlong;
        case PLOT_OPTDLG_OVERLAP_ACROSS:
            return &m.plotOverlapAcross;
        case PLOT_OPTDLG_WEED:
            return optionsCopy() ? &optionsCopy()->weedFrameDistanceSetting : nullptr;
        case PLOT_OPTDLG_FILL:
            return &m.plotState.fillDistance;
        default:
            return nullptr;
    }
}

void showField(WINDOW dlg, int32_t id) {
    if (double* v = fieldTarget(id)) ui_setDoubleField(dlg, id, *v * unitFactor());
}

// The cut boxes show live values, the four radio buttons the choice waiting in the copy.
void showChecks(WINDOW dlg) {
    const PlotModule& m = plot();
    xvt_ctl_set_checked(xvt_win_get_ctl(dlg, PLOT_OPTDLG_CUT_ALONG), m.cutSegmentBordersAlong);
    xvt_ctl_set_checked(xvt_win_get_ctl(dlg, PLOT_OPTDLG_CUT_ACROSS), m.cutSegmentBordersAcross);
    for (int32_t i = 0; i < 4; ++i)
        xvt_ctl_set_checked(xvt_win_get_ctl(dlg, PLOT_OPTDLG_RETURN + i),
                            optionsCopy()->returnPos == i);
}

// The weed distance and the return position are missing here because they change only in the copy
// until the dialog is accepted.
void restoreFromCopy() {
    PlotModule& m = plot();
    m.copyGapAlong = optionsCopy()->copyGapAlong;
    m.copyGapAcross = optionsCopy()->copyGapAcross;
    m.plotOverlapAlong = optionsCopy()->plotOverlapAlong;
    m.plotOverlapAcross = optionsCopy()->plotOverlapAcross;
    m.plotState.fillDistance = optionsCopy()->fillDistance;
    m.cutSegmentBordersAlong = optionsCopy()->cutAlong;
    m.cutSegmentBordersAcross = optionsCopy()->cutAcross;
}

long optionsDialog_cb(WINDOW dlg, EVENT* ev) {
    PlotModule& m = plot();
    switch (ev->type) {
        case E_CREATE: {
            optionsCopy() = new (std::nothrow) PlotOptionsCopy{m.copyGapAlong,
                                                               m.copyGapAcross,
                                                               m.plotOverlapAlong,
                                                               m.plotOverlapAcross,
                                                               window().weedFrameDistanceSetting,
                                                               m.plotState.fillDistance,
                                                               m.cutSegmentBordersAlong,
                                                               m.cutSegmentBordersAcross,
                                                               m.plotState.returnPos};
            // Without the copy nothing could be undone, so the dialog closes at once; the result
            // stays 0 as set before it opened.
            if (!optionsCopy()) {
                ui_messageId(2001);
                xvt_vobj_destroy(dlg);
                break;
            }
            for (int32_t id = PLOT_OPTDLG_GAP_ALONG; id <= PLOT_OPTDLG_FILL; ++id)
                showField(dlg, id);
            showChecks(dlg);
            // During printing the weed, fill, cut and return controls are disabled; gaps and
            // overlaps stay open to change.
            if (output_writers().isPrinting) {
                for (int32_t id :
                     {PLOT_OPTDLG_WEED, PLOT_OPTDLG_FILL, PLOT_OPTDLG_CUT_ALONG,
                      PLOT_OPTDLG_CUT_ACROSS, PLOT_OPTDLG_WEED_LABEL, PLOT_OPTDLG_FILL_LABEL,
                      PLOT_OPTDLG_CUT_LABEL, PLOT_OPTDLG_RETURN_LABEL})
                    xvt_vobj_set_enabled(xvt_win_get_ctl(dlg, id), false);
                for (int32_t i = 0; i < 4; ++i)
                    xvt_vobj_set_enabled(xvt_win_get_ctl(dlg, PLOT_OPTDLG_RETURN + i), false);
            }
            optionsCopy()->timer = sys_startTimer(dlg);
            break;
        }
        case E_TIMER:
            // Runs once: the timer is destroyed on its first event, then the four pictures are
            // drawn.
            if (optionsCopy() && ev->v.timer.id == optionsCopy()->timer) {
                xvt_timer_destroy(optionsCopy()->timer);
                optionsCopy()->timer = 0;
                for (int32_t i = 0; i < 4; ++i)
                    ui_drawItemBitmap(dlg, PLOT_OPTDLG_RETURN_PICTURE + i, kReturnPictures + i, 0);
            }
            break;
        case E_CONTROL: {
            const int32_t id = ev->v.ctl.id;
            if (double* v = fieldTarget(id)) {
                // Leaving a field rewrites it from the stored value, so the user sees the number
                // really in use; other events of the field read the entry.
                if (ui_isFieldLeaveEvent(ev, id)) {
                    showField(dlg, id);
                    break;
                }
                *v = ui_getDoubleField(dlg, id) / unitFactor();
                // The sign is dropped and the minimum enforced: an entry of 0 is stored as
                // PLOT_MIN_FILL_DISTANCE, which the field shows once it is left.
                if (id == PLOT_OPTDLG_FILL) *v = std::max(std::fabs(*v), PLOT_MIN_FILL_DISTANCE);
            } else if (id == PLOT_OPTDLG_CUT_ALONG) {
                m.cutSegmentBordersAlong = m.cutSegmentBordersAlong ? 0 : 1;
                showChecks(dlg);
            } else if (id == PLOT_OPTDLG_CUT_ACROSS) {
                m.cutSegmentBordersAcross = m.cutSegmentBordersAcross ? 0 : 1;
                showChecks(dlg);
            } else if (id >= PLOT_OPTDLG_RETURN && id < PLOT_OPTDLG_RETURN + 4) {
                optionsCopy()->returnPos = id - PLOT_OPTDLG_RETURN;
                showChecks(dlg);
            } else if (id == 1) {
                // Accepting moves over the two values held back in the copy; the others are live
                // already. This has to come before the destroy call, since E_DESTROY frees the
                // copy.
                window().weedFrameDistanceSetting = optionsCopy()->weedFrameDistanceSetting;
                m.plotState.returnPos = optionsCopy()->returnPos;
                plotwin_module().optionsResult = 1;
                xvt_vobj_destroy(dlg);
            } else if (id == 2) {
                restoreFromCopy();
                plotwin_module().optionsResult = 0;
                xvt_vobj_destroy(dlg);
            }
            break;
        }
        case E_CLOSE:
            // Closing the window counts as cancelling.
            restoreFromCopy();
            plotwin_module().optionsResult = 0;
            xvt_vobj_destroy(dlg);
            break;
        case E_DESTROY:
            delete optionsCopy();
            optionsCopy() = nullptr;
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

// Returns 1 only when the dialog was accepted. It is modal, so the lines after its creation see
// the final settings.
int16_t plot_optionsDialog(Document*) {
    PlotModule& m = plot();
    plotwin_module().optionsResult = 0;
    xvt_dlg_create_res(WD_MODAL, PLOT_DLG_OPTIONS, EM_ALL, optionsDialog_cb, 0);
    // The distance in effect is the setting while the weed frame option is on and 0 otherwise, so
    // it is derived again after each run of the dialog.
    m.plotState.weedFrameDistance = m.optWeedFrame ? window().weedFrameDistanceSetting : 0;
    if (WINDOW win = plotWindow()) xvt_dwin_invalidate_rect(win, nullptr);
    return plotwin_module().optionsResult;
}
