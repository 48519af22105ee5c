// The canvas interactions of the tools that show only XOR feedback while the mouse moves: the
// rubber band, the margin lines dragged out of the rulers, the measuring line, moving and
// nudging the selection; and the align and mirror choices.
#include <cmath>
#include <cstdlib>

#include "core/ui/view_draw.h"
#include "document/clipboard.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/documents.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "shapes/ui/frame_dialog.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

namespace {

constexpr int32_t kHandleInside = 8;
// In window pixels: a band counts as drawn on purpose when its width or height exceeds this.
constexpr int16_t kBigBand = 5;
// In window pixels: a margin line is caught at a distance of 0 to 2.
constexpr int32_t kMarginHit = 3;
// In millimetres; the larger step applies with Shift held.
constexpr int32_t kNudgeSmall = 1, kNudgeLarge = 10;

bool snapOn(const Document* doc) {
    return doc->viewFlags & VIEW_F_SNAP;
}

// The press point serves as top left and the moving corner as bottom right without sorting, so a
// drag up or to the left gives a rectangle with swapped edges. Users of its size must take
// absolute differences.
Rect16 bandWindowRect(const Document* doc) {
    const Box box{doc->pressY, doc->pressX, doc->bandY, doc->bandX};
    return coord_boxToWindow(doc, &box);
}

void redrawHandles(Document* doc, DocObject* obj) {
    sel_drawHandles(doc, obj, nullptr);
}

// --- rubber band ---------------------------------------------------------------------------------

void selectInBand(Document* doc, const Box& band) {
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        // Objects selected earlier are left alone, so a band drawn with Shift adds to the
        // selection. Group members and internal objects cannot be caught singly.
        if (sel_isSelected(doc, o) || (o->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL))) continue;
        const Box& b = o->bounds;
        // Touching counts: boxes sharing an edge overlap.
        if (b.left > band.right || b.right < band.left || b.bottom > band.top ||
            b.top < band.bottom)
            continue;
        sel_add(doc, o, 1);
        redrawHandles(doc, o);
    }
    menu_updateDocumentMenus(doc);
}

// --- margin lines --------------------------------------------------------------------------------

double* marginValue(Document* doc, int32_t index) {
    return &doc->margins[index];
}

// The line's world coordinate from the stored margin.
double marginLine(const Document* doc, int32_t index) {
    // Margins are stored as distances from their page edge, in the order top, bottom, left, right,
    // while world coordinates start at the lower left corner. On a page 297 high a top margin of
    // 20 lies at y 277; the bottom and left margins are coordinates already.
    switch (index) {
        case 0:
            return doc->pageHeight - doc->margins[0];
        case 1:
            return doc->margins[1];
        case 2:
            return doc->margins[2];
        default:
            return doc->pageWidth - doc->margins[3];
    }
}

// Drawn in XOR, so a second call with the same point removes the line. Axis 0 gives a vertical
// line at at.h, the other axis a horizontal one at at.v, across the whole visible view.
void drawMarginLine(Document* doc, Point16 at) {
    ToolModule& m = tool_module();
    WINDOW win = doc->window;
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, COLOR_WHITE};
    xvt_dwin_set_cpen(win, &pen);
    const Rect16 v = doc->viewRect;
    if (m.marginAxis == 0) {
        xvt_dwin_draw_set_pos(win, PNT{v.top, at.h});
        xvt_dwin_draw_line(win, PNT{v.bottom, at.h});
    } else {
        xvt_dwin_draw_set_pos(win, PNT{at.v, v.left});
        xvt_dwin_draw_line(win, PNT{at.v, v.right});
    }
    xvt_dwin_set_draw_mode(win, M_COPY);
}

// --- measuring line ------------------------------------------------------------------------------

void drawMeasureLine(Document* doc) {
    ToolModule& m = tool_module();
    WINDOW win = doc->window;
    doc_setClipToView(doc);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, COLOR_WHITE};
    xvt_dwin_set_cpen(win, &pen);
    const PNT pts[2] = {{m.measureLine[0].v, m.measureLine[0].h},
                        {m.measureLine[1].v, m.measureLine[1].h}};
    // The two end points come from the tool module, so the line can be erased only while they are
    // unchanged. The caller must erase before storing new ones.
    xvt_dwin_draw_polyline(win, pts, 2);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_set_clip(win, nullptr);
}

// Factor from world millimetres to the display unit: 50.8 mm are 2 inches or 144 points. Any other
// unit is shown in millimetres.
double unitFactor(int32_t unit) {
    if (unit == UNIT_INCH) return 1.0 / 25.4;
    if (unit == UNIT_POINT) return 72.0 / 25.4;
    return 1.0;
}

// --- moving --------------------------------------------------------------------------------------

void computeOffset(Document* doc, bool tracking) {
    ToolModule& m = tool_module();
    DocObject* o = doc->selection;
    if (!o) return;
    // With snapping on, the first selected object decides: its target position goes to the grid,
    // and the resulting shift serves for the outlines of the whole selection. An object at x 12
    // dragged by 4.2 aims at 16.2; if the grid puts that at 15, the outlines move by 3 mm.
    if (snapOn(doc)) {
        double x = o->posX + (doc->cursorX - doc->pressX);
        double y = o->posY + (doc->cursorY - doc->pressY);
        coord_snapToGrid(&x, doc->snapStepX, doc->gridOriginX);
        coord_snapToGrid(&y, doc->snapStepY, doc->gridOriginY);
        m.dx = int16_t((x - o->posX) * doc->pixelsPerMmX);
        // World y grows upwards and window v downwards, hence the reversed difference.
        m.dy = int16_t((o->posY - y) * doc->pixelsPerMmY);
        return;
    }
    // Shift locks the axis with the smaller movement by pulling the cursor itself back to the
    // press point. Equal movements keep the horizontal one, the same choice as in tool_endMove.
    if (tracking && doc->shiftDown) {
        if (std::fabs(doc->cursorX - doc->pressX) < std::fabs(doc->cursorY - doc->pressY))
            doc->cursorX = doc->pressX;
        else
            doc->cursorY = doc->pressY;
    }
    // The cast cuts towards zero: 3.7 mm at 4 pixels per millimetre are 14.8 and become 14.
    m.dx = int16_t((doc->cursorX - doc->pressX) * doc->pixelsPerMmX);
    m.dy = int16_t((doc->pressY - doc->cursorY) * doc->pixelsPerMmY);
}

// Works as a toggle: the second call with the same m.dx and m.dy takes the outlines away again.
// Every change of the offset therefore has to sit between an erasing and a drawing call.
void drawSelectionOutlines(Document* doc) {
    ToolModule& m = tool_module();
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        obj_drawOutline(doc, o, m.dx, m.dy, 1, 0);
}

bool isArrow(int ch) {
    return ch == K_UP || ch == K_DOWN || ch == K_RIGHT || ch == K_LEFT;
}

}  // namespace

void tool_invalidateRect(Document* doc, Rect16 r) {
    if (!doc || !doc->window) return;
    const RCT rct = view_orderedRect(r);
    xvt_dwin_invalidate_rect(doc->window, &rct);
}

// --- rubber band ---------------------------------------------------------------------------------

void tool_beginRubberBand(Document* doc) {
    if (!doc) return;
    const ToolDef* row = tool_currentRow(doc);
    // A fresh band with a selecting tool starts from an empty selection, unless Shift asks to
    // extend it. While points or text are being edited the selection holds the object under edit
    // and must stay.
    if (doc->selection && row && row->clickSelect && !doc->shiftDown &&
        !(doc->mode & (DOC_MODE_NODE_EDIT | DOC_MODE_TEXT_EDIT))) {
        sel_clear(doc);
        menu_updateDocumentMenus(doc);
    }
    doc->bandX = doc->pressX;
    doc->bandY = doc->pressY;
    doc->rubberBand = 1;
    // The rectangle is kept exactly as drawn, since the next step erases by drawing this same one
    // again. The first is empty in size but is drawn all the same to keep the pairs complete.
    tool_module().bandRect = bandWindowRect(doc);
    coord_drawRubberRect(doc->window, tool_module().bandRect);
}

void tool_trackRubberBand(Document* doc) {
    if (!doc || !doc->rubberBand) return;
    ToolModule& m = tool_module();
    // Erases with the stored rectangle before the band moves on; computing it anew after the
    // change would leave the old one on the window.
    coord_drawRubberRect(doc->window, m.bandRect);
    doc->bandX = doc->cursorX;
    doc->bandY = doc->cursorY;
    m.bandRect = bandWindowRect(doc);
    coord_drawRubberRect(doc->window, m.bandRect);
}

void tool_endRubberBand(Document* doc) {
    if (!doc || !doc->rubberBand) return;
    ToolModule& m = tool_module();
    // Sorted in world terms, where top is the larger y: a press at x 30, y 80 released at x 10, y
    // 100 gives top 100, left 10, bottom 80, right 30.
    Box band{std::fmax(doc->pressY, doc->bandY), std::fmin(doc->pressX, doc->bandX),
             std::fmin(doc->pressY, doc->bandY), std::fmax(doc->pressX, doc->bandX)};
    coord_drawRubberRect(doc->window, m.bandRect);
    doc->rubberBand = 0;
    // Control held at release abandons the band, once it has been erased and its state cleared.
    if (doc->controlDown) return;
    const Rect16 r = m.bandRect;
    // Measured in pixels, so it does not depend on the zoom. One side suffices: 6 by 0 is big, 5
    // by 5 is not.
    bool big = std::abs(r.right - r.left) > kBigBand || std::abs(r.bottom - r.top) > kBigBand;
    const ToolDef* row = tool_currentRow(doc);
    const bool canSelect = row && row->clickSelect;
    int32_t action = doc->tool;
    // Tablet input can override the current tool: value 11 zooms whatever the size of the band,
    // and 1 or 33 select if the tool allows it. Point editing turns a selecting tool's band into a
    // selection too.
    if (doc->tabletInput == 11) {
        action = TOOL_ZOOM;
        big = true;
    } else if ((doc->tabletInput == 1 || doc->tabletInput == 33) && canSelect) {
        action = TOOL_SELECT;
    } else if ((doc->mode & DOC_MODE_NODE_EDIT) && canSelect) {
        action = TOOL_SELECT;
    }
    switch (action) {
        case TOOL_SELECT:
            // Point-edit mode selects its points itself; here only objects.
            if (!(doc->mode & DOC_MODE_NODE_EDIT)) selectInBand(doc, band);
            break;
        case TOOL_ZOOM:
            if (!big) {
                sys_beep();
                break;
            }
            // The present view has to be stored before the band replaces it.
            view_pushPreviousView(doc);
            if (view_showWholePage(doc, &band)) view_invalidateDrawing(doc, 1);
            tool_select(doc, -doc->previousTool);
            xvt_app_process_pending_events();
            view_updateScrollBars(doc);
            break;
        case TOOL_FRAME:
            // No frame is inserted during point editing, and the tool stays as it is.
            if (doc->mode & DOC_MODE_NODE_EDIT) break;
            if (!big) {
                sys_beep();
                break;
            }
            // The new frame takes the band from its top-left to its bottom-right corner,
            // whichever way it was drawn; then the selection tool comes back.
            doc->pressX = band.left;
            doc->pressY = band.top;
            doc->bandX = band.right;
            doc->bandY = band.bottom;
            frame_insertCmd(doc);
            tool_select(doc, TOOL_SELECT);
            break;
        default:
            break;
    }
}

// --- margin lines --------------------------------------------------------------------------------

int tool_beginMarginDrag(Document* doc, int32_t axis) {
    if (!doc || (doc->mode & DOC_MODE_NODE_EDIT)) return 0;
    ToolModule& m = tool_module();
    // Axis 0 looks at the left and right margins, indices 2 and 3; the other axis at the top and
    // bottom ones, 0 and 1.
    const int32_t first = axis == 0 ? 2 : 0;
    for (int32_t index = first; index < first + 2; ++index) {
        const double at = marginLine(doc, index);
        const Point16 p =
            coord_worldToWindow(doc, axis == 0 ? WorldPoint{0, at} : WorldPoint{at, 0});
        const int32_t dist =
            axis == 0 ? std::abs(p.h - doc->cursorPoint.h) : std::abs(p.v - doc->cursorPoint.v);
        // The first line near enough wins, so where both margins of an axis coincide the one with
        // the lower index is taken.
        if (dist >= kMarginHit) continue;
        m.marginIndex = index;
        m.marginAxis = axis;
        // Kept for tool_endMarginDrag, which puts it back when the drag is abandoned with Control.
        m.marginStart = *marginValue(doc, index);
        m.marginPoint = p;
        doc->dragOperation = TRACK_MARGIN_LINE;
        return 1;
    }
    return 0;
}

void tool_trackMarginDrag(Document* doc) {
    ToolModule& m = tool_module();
    if (!doc || doc->dragOperation != TRACK_MARGIN_LINE || m.marginIndex < 0) return;
    // Takes the line away at its last place before the new one is worked out; m.marginPoint must
    // still be the point it was drawn with.
    drawMarginLine(doc, m.marginPoint);
    WorldPoint w{};
    coord_windowToWorld(&w, doc, doc->cursorPoint);
    // The line cannot leave the page, so a margin ranges from 0 to the page's full width or height
    // before rounding.
    const double x = std::fmin(std::fmax(w.x, 0.0), doc->pageWidth);
    const double y = std::fmin(std::fmax(w.y, 0.0), doc->pageHeight);
    // WorldPoint takes y first. Both coordinates are converted, but drawMarginLine uses just the
    // one belonging to the axis.
    m.marginPoint = coord_worldToWindow(doc, WorldPoint{y, x});
    drawMarginLine(doc, m.marginPoint);
    double* value = marginValue(doc, m.marginIndex);
    switch (m.marginIndex) {
        case 0:
            *value = doc->pageHeight - y;
            break;
        case 1:
            *value = y;
            break;
        case 2:
            *value = x;
            break;
        default:
            *value = doc->pageWidth - x;
            break;
    }
    // The distance from the page edge is rounded, not the coordinate of the line, so right and top
    // margins also become multiples of the step as counted from their own edge. The line on the
    // window follows the cursor unrounded until the repaint at the end.
    coord_snapToGrid(value, m.marginAxis == 0 ? doc->cursorStepX : doc->cursorStepY, 0);
}

void tool_endMarginDrag(Document* doc) {
    ToolModule& m = tool_module();
    if (!doc || doc->dragOperation != TRACK_MARGIN_LINE) return;
    doc->dragOperation = TRACK_NONE;
    // Control abandons the drag: the line is erased where it was last drawn, the margin gets its
    // starting value and the line is drawn there again. Otherwise the full repaint shows the new
    // margin and replaces the XOR line.
    if (doc->controlDown) {
        drawMarginLine(doc, m.marginPoint);
        *marginValue(doc, m.marginIndex) = m.marginStart;
        const double at = marginLine(doc, m.marginIndex);
        drawMarginLine(doc, coord_worldToWindow(
                                doc, m.marginAxis == 0 ? WorldPoint{0, at} : WorldPoint{at, 0}));
    } else {
        doc_setModified(doc, 1);
        if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    }
    // Marks that no margin is held; tool_trackMarginDrag then does nothing.
    m.marginIndex = -1;
}

// --- measuring line ------------------------------------------------------------------------------

int tool_beginMeasure(Document* doc) {
    if (!doc) return 0;
    ToolModule& m = tool_module();
    m.measuring = true;
    m.measureStart = WorldPoint{doc->cursorY, doc->cursorX};
    // A v of -1 means that no line is on the window yet, so the first tracking step has nothing to
    // erase.
    m.measureLast = Point16{-1, -1};
    doc->dragOperation = TRACK_MEASURE;
    return 1;
}

void tool_trackMeasure(Document* doc) {
    ToolModule& m = tool_module();
    if (!doc || !m.measuring) return;
    const WorldPoint end{doc->cursorY, doc->cursorX};
    const Point16 p = coord_worldToWindow(doc, end);
    // While the cursor stays within one pixel the line and the status values are left alone.
    if (m.measureLast.v != -1 && p.v == m.measureLast.v && p.h == m.measureLast.h) return;
    // Must come before measureLine is overwritten, as the erasing call draws the stored points.
    if (m.measureLast.v != -1) drawMeasureLine(doc);
    m.measureLine[0] = coord_worldToWindow(doc, m.measureStart);
    m.measureLine[1] = p;
    m.measureLast = p;
    // The differences stay in millimetres for the angle test; only the displayed lengths are
    // converted. With dx 30 and dy 40 mm the length is 50 and the angle about 53.13 degrees,
    // counted anticlockwise from the right.
    const double dx = end.x - m.measureStart.x, dy = end.y - m.measureStart.y;
    const double f = unitFactor(doc->unit);
    doc->statusValues[0] = f * dx;
    doc->statusValues[1] = f * dy;
    doc->statusValues[2] = f * std::sqrt(dx * dx + dy * dy);
    if (std::fabs(dx) < 0.001)
        doc->statusValues[3] = dy > 0 ? 90.0 : -90.0;
    else
        doc->statusValues[3] = std::atan2(dy, dx) * 180.0 / M_PI;
    drawMeasureLine(doc);
}

void tool_endMeasure(Document* doc) {
    ToolModule& m = tool_module();
    if (!doc) return;
    // Erases the last line if one was drawn; the reset of measureLast has to follow, since it
    // decides this.
    if (m.measuring && m.measureLast.v != -1) drawMeasureLine(doc);
    m.measuring = false;
    m.measureLast = Point16{-1, -1};
    doc->dragOperation = TRACK_NONE;
}

// --- moving --------------------------------------------------------------------------------------

void tool_beginMove(Document* doc) {
    if (!doc || !doc->selection) return;
    doc->dragOperation = TRACK_MOVE;
    // The offset is set before the first drawing, so that the first call of tool_trackMove erases
    // exactly these outlines.
    computeOffset(doc, false);
    // Clipped as every later step that erases and draws them again, whatever clip was left set.
    doc_setClipToView(doc);
    drawSelectionOutlines(doc);
    xvt_dwin_set_clip(doc->window, nullptr);
}

void tool_trackMove(Document* doc) {
    if (!doc || doc->dragOperation != TRACK_MOVE) return;
    doc_setClipToView(doc);
    // Erase with the old offset, compute the new one, draw again: in any other order outlines
    // would remain on the window.
    drawSelectionOutlines(doc);
    computeOffset(doc, true);
    drawSelectionOutlines(doc);
    xvt_dwin_set_clip(doc->window, nullptr);
}

// For use after a repaint has wiped part of the outlines. The offset is unchanged and the clip
// limits the drawing to the repainted part; elsewhere the outlines still stand, and drawing them
// again would remove them.
void tool_repaintMoveOutlines(Document* doc, const RCT* clip) {
    if (!doc || !doc->window || doc->dragOperation != TRACK_MOVE) return;
    xvt_dwin_set_clip(doc->window, clip);
    drawSelectionOutlines(doc);
    xvt_dwin_set_clip(doc->window, nullptr);
}

void tool_endMove(Document* doc) {
    if (!doc || doc->dragOperation != TRACK_MOVE) return;
    ToolModule& m = tool_module();
    // Taken over and cleared at once, so that the placement applies to this one drop.
    const int16_t placing = doc->placementPending;
    doc->placementPending = 0;
    doc->dragOperation = TRACK_NONE;
    double dx = doc->cursorX - doc->pressX, dy = doc->cursorY - doc->pressY;
    if (doc->shiftDown) {
        if (std::fabs(dy) <= std::fabs(dx))
            dy = 0;
        else
            dx = 0;
    }
    doc_setClipToView(doc);
    // Removes the last outlines with the offset they were drawn with, before the objects
    // themselves change.
    drawSelectionOutlines(doc);
    xvt_dwin_set_clip(doc->window, nullptr);
    // The distance travels in the nudge fields, in millimetres, because tool_applyMove reads it
    // there for mouse and keyboard alike.
    m.nudgeX = dx;
    m.nudgeY = dy;
    // Control leaves the originals in place and makes a copy at the offset; objects just being
    // placed are dropped as usual.
    if (doc->controlDown && !placing) {
        obj_copyGrid(doc, nullptr, 1, 1, dx, dy, 0, OBJ_CLONE_OFFSET);
        return;
    }
    tool_applyMove(doc, placing, 0);
}

void tool_applyMove(Document* doc, int16_t placing, int16_t fromKeyboard) {
    if (!doc) return;
    ToolModule& m = tool_module();
    // An ordinary move opens its undo step before any position changes. A placement opens a
    // compound instead and writes its objects as created further down, once they have their final
    // position.
    if (placing)
        undo_beginCompound(doc, sel_count(doc, 1), clip_module().pendingStepCode);
    else
        undo_beginObjectStep(doc, nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_DRAG);
    doc_setClipToView(doc);
    // Walks the document's own list rather than the selection chain, so objects are handled in
    // document order.
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!sel_isSelected(doc, o)) continue;
        // The window rectangle is recomputed below; the old one is needed to know how far the
        // cached image has to shift.
        const Rect16 before = o->windowRect;
        if (!placing) {
            redrawHandles(doc, o);
            obj_invalidate(doc, o, 0);
        }
        o->posX += m.nudgeX;
        o->posY += m.nudgeY;
        if (fromKeyboard) {
            // Only an axis that was nudged is rounded to whole millimetres: x 12.3 moved right by
            // 1 becomes 13.3 and then, rounded, 13, while an untouched y of 40.6 keeps its
            // fraction.
            if (m.nudgeX != 0) coord_snapToGrid(&o->posX, 1.0, 0);
            if (m.nudgeY != 0) coord_snapToGrid(&o->posY, 1.0, 0);
        } else if (snapOn(doc)) {
            coord_snapToGrid(&o->posX, doc->snapStepX, doc->gridOriginX);
            coord_snapToGrid(&o->posY, doc->snapStepY, doc->gridOriginY);
        }
        // The order matters: the shape is rebuilt at the new position, then the handles are
        // computed, then the bounds, and the code below relies on the window rectangle being up to
        // date.
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        if (!placing) {
            // The cached image is shifted by whole pixels: a left edge going from 100 to 112 and a
            // bottom from 300 to 290 give 12 and -10.
            view_moveObjectCache(doc, o, int16_t(o->windowRect.left - before.left),
                                 int16_t(o->windowRect.bottom - before.bottom));
            obj_invalidate(doc, o, 0);
        } else {
            // Drawn by the repaint in its place among the page's lines, with its handles.
            obj_invalidate(doc, o, 0);
            // A created group is recorded with its members, and an object holding a text with its
            // attached object, ahead of the object itself, so that the step covers all that was
            // placed.
            if (o->kind == OBJ_KIND_GROUP) undo_saveGroupMembers(doc, o, UNDO_M_CREATED);
            if ((o->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) && o->attached)
                undo_writeObject(doc, o->attached,
                                 undoKindMask[o->attached->kind] | UNDO_M_CREATED);
            undo_writeObject(doc, o, undoKindMask[o->kind] | UNDO_M_CREATED);
        }
    }
    if (placing)
        undo_endCompound(doc);
    else
        undo_endObjectStep(doc, nullptr);
    xvt_dwin_set_clip(doc->window, nullptr);
    // A moved object may reach beyond the former extents or free them, so they are computed again.
    view_computeScrollExtents(doc);
    doc_setModified(doc, 1);
}

// --- nudging -------------------------------------------------------------------------------------

void tool_drawNudgePreview(Document* doc, int16_t keep) {
    if (!doc) return;
    doc_setClipToView(doc);
    // Toggles the outlines: with keep 1 it either erases the old ones or draws the new ones, with
    // keep 0 it erases them for good and ends the nudge.
    drawSelectionOutlines(doc);
    xvt_dwin_set_clip(doc->window, nullptr);
    tool_module().nudgeActive = keep;
    if (!keep) doc->dragOperation = TRACK_NONE;
}

// Needs a selection, which tool_keyEvent checks beforehand. Key presses add up in m.nudgeX and
// m.nudgeY, and the objects stay where they are until Enter.
int tool_keyNudge(Document* doc, const EVENT* ep) {
    ToolModule& m = tool_module();
    const int ch = ep->v.chr.ch;
    const bool shift = ep->v.chr.shift;
    const double step = shift ? kNudgeLarge : kNudgeSmall;
    // A running nudge first loses its outlines, while m.dx and m.dy are still the old ones; a new
    // nudge starts from zero with nothing to erase.
    if (m.nudgeActive)
        tool_drawNudgePreview(doc, 1);
    else {
        m.nudgeX = m.nudgeY = 0;
        doc->dragOperation = TRACK_NUDGE;
    }
    if (ch == K_UP) m.nudgeY += step;
    if (ch == K_DOWN) m.nudgeY -= step;
    if (ch == K_RIGHT) m.nudgeX += step;
    if (ch == K_LEFT) m.nudgeX -= step;
    // Converted from the whole distance, not step by step, so cut fractions do not pile up: at 3.7
    // pixels per millimetre three steps give 11 pixels, not three times 3.
    m.dx = int16_t(doc->pixelsPerMmX * m.nudgeX);
    m.dy = int16_t(-doc->pixelsPerMmY * m.nudgeY);
    tool_drawNudgePreview(doc, 1);
    const DocObject* o = doc->selection;
    double x = o->posX + m.nudgeX, y = o->posY + m.nudgeY;
    // The status line shows the first selected object's position with the same rounding that
    // tool_applyMove uses for the keyboard, so it is where Enter will put that object.
    if (m.nudgeX != 0) coord_snapToGrid(&x, 1.0, 0);
    if (m.nudgeY != 0) coord_snapToGrid(&y, 1.0, 0);
    doc->statusValues[0] = x;
    doc->statusValues[1] = y;
    doc->statusValues[2] = m.nudgeX;
    doc->statusValues[3] = m.nudgeY;
    view_updateStatusLine(doc);
    return 1;
}

int tool_keyEvent(Document* doc, const EVENT* ep) {
    if (!doc || !ep || !doc->selection || (doc->mode & DOC_MODE_NODE_EDIT)) return 0;
    // Mouse moves must not end a nudge, so they are let through before the test for other events.
    if (ep->type == E_MOUSE_MOVE) return 0;
    ToolModule& m = tool_module();
    const auto cancel = [&] {
        if (m.nudgeActive) tool_drawNudgePreview(doc, 0);
    };
    // Any other event than a key abandons the nudge and is reported as unused, so that it still
    // has its normal effect.
    if (ep->type != E_CHAR) {
        cancel();
        return 0;
    }
    const int ch = ep->v.chr.ch;
    if (isArrow(ch)) return tool_keyNudge(doc, ep);
    if (ch == K_ENTER || ch == '\n') {
        if (!m.nudgeActive) return 0;
        // The outlines go before the objects change; the distance in m.nudgeX and m.nudgeY
        // survives this and is used right after. With Shift a copy is made at the offset instead
        // of a move.
        tool_drawNudgePreview(doc, 0);
        if (ep->v.chr.shift)
            obj_copyGrid(doc, nullptr, 1, 1, m.nudgeX, m.nudgeY, 0, OBJ_CLONE_OFFSET);
        else
            tool_applyMove(doc, 0, 1);
        view_updateStatusLine(doc);
        return 1;
    }
    // A key without a meaning here ends the nudge and is left to others.
    cancel();
    return 0;
}

// --- aligning and mirroring ----------------------------------------------------------------------

void tool_alignSelection(Document* doc, int32_t choice) {
    if (!doc || choice == -1) return;
    if (choice == TOOL_MARGINS_AROUND || choice == TOOL_MARGINS_ZERO) {
        if (choice == TOOL_MARGINS_AROUND) {
            if (!doc->selection) return;
            Box box{};
            sel_getBounds(&box, doc, 0);
            // The margins are laid around the selection as distances from the page edges: on a
            // page 210 wide a right bound of 190 gives a right margin of 20.
            doc->margins[2] = box.left;
            doc->margins[3] = doc->pageWidth - box.right;
            doc->margins[1] = box.bottom;
            doc->margins[0] = doc->pageHeight - box.top;
        } else {
            for (double& margin : doc->margins)
                margin = 0;
        }
        if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
        return;
    }
    if (choice < TOOL_ALIGN_LEFT || choice > TOOL_ALIGN_CENTRE || !doc->selection) return;
    // The target is the area inside the margins, in world coordinates.
    Box r{doc->pageHeight - doc->margins[0], doc->margins[2], doc->margins[1],
          doc->pageWidth - doc->margins[3]};
    // With Control the first selected object is the target. The box is a copy, so it stays fixed
    // while the loop recomputes that object's bounds.
    if (doc->controlDown) r = doc->selection->bounds;
    undo_beginObjectStep(doc, nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_ALIGN);
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        const double w = o->bounds.right - o->bounds.left, h = o->bounds.top - o->bounds.bottom;
        // An object's position need not be a corner of its bounds, so the distance between them is
        // subtracted below. With position 50 and left bound 47 ox is -3; aligning to a left margin
        // of 20 sets the position to 23 and so the bound to 20.
        const double ox = o->bounds.left - o->posX, oy = o->bounds.bottom - o->posY;
        const bool textRef = o->kind == OBJ_KIND_TEXT && (o->textRefV == 1 || o->textRefV == 2);
        switch (choice) {
            case TOOL_ALIGN_LEFT:
                o->posX = r.left - ox;
                break;
            case TOOL_ALIGN_RIGHT:
                // With a right limit of 200, width 30 and ox -3 the position becomes 173, and the
                // bounds then run from 170 to 200.
                o->posX = r.right - w - ox;
                break;
            case TOOL_ALIGN_TOP:
                o->posY = r.top - h - oy;
                break;
            case TOOL_ALIGN_BOTTOM:
                // Text with textRefV 1 or 2 is set with its own position on the lower limit,
                // whatever part of its bounds lies below; other objects touch the limit with their
                // bounds.
                o->posY = textRef ? r.bottom : r.bottom - oy;
                break;
            case TOOL_ALIGN_CENTRE_H:
                // Half of the free space goes to each side: between 20 and 200 an object 30 wide
                // starts at 95.
                o->posX = r.left + (r.right - r.left - w) / 2 - ox;
                break;
            case TOOL_ALIGN_CENTRE_V:
                o->posY = r.bottom + (r.top - r.bottom - h) / 2 - oy;
                break;
            default:
                // TOOL_ALIGN_CENTRE has no case of its own and is handled here, centring in both
                // directions.
                o->posX = r.left + (r.right - r.left - w) / 2 - ox;
                o->posY = r.bottom + (r.top - r.bottom - h) / 2 - oy;
                break;
        }
        redrawHandles(doc, o);
        const Rect16 before = o->windowRect;
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        // Both the old and the new area must be repainted; the old rectangle was saved before the
        // bounds were recomputed.
        tool_invalidateRect(doc, before);
        view_moveObjectCache(doc, o, int16_t(o->windowRect.left - before.left),
                             int16_t(o->windowRect.bottom - before.bottom));
        obj_invalidate(doc, o, 0);
    }
    undo_endObjectStep(doc, nullptr);
    doc_setModified(doc, 1);
}

void tool_mirrorSelection(Document* doc, int32_t choice) {
    if (!doc || choice < TOOL_MIRROR_NONE || choice > TOOL_MIRROR_BOTH) return;
    // The choice sets the mirror state instead of toggling it: TOOL_MIRROR_NONE clears both
    // directions, and choosing TOOL_MIRROR_H for an object mirrored both ways leaves just the one.
    const int16_t mx = choice == TOOL_MIRROR_H || choice == TOOL_MIRROR_BOTH;
    const int16_t my = choice == TOOL_MIRROR_V || choice == TOOL_MIRROR_BOTH;
    undo_beginObjectStep(doc, nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_MIRROR);
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        // Such objects keep their state while the rest of the selection is mirrored.
        if (o->restrictions & OBJ_NO_MIRROR) continue;
        if (o->mirrorX != mx || o->mirrorY != my) {
            o->mirrorX = mx;
            o->mirrorY = my;
            o->needsRebuild = 1;
            // Invalidates the area before obj_updateBounds can change the rectangle; the call
            // after it covers the new area.
            tool_invalidateRect(doc, o->windowRect);
        }
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        tool_invalidateRect(doc, o->windowRect);
        obj_invalidate(doc, o, 1);
    }
    undo_endObjectStep(doc, nullptr);
    doc_setModified(doc, 1);
}
