/*
 * Runs the slant, line spacing and move or scale tools on the selected part of a text edited in
 * place, along with their prompts and the attributes dialog. text_editToolStep receives a tool and
 * a step and passes them on. Entering a tool builds a frame with handles in one shared drag
 * record; a press on it sets doc->dragOperation, moves redraw a preview, and the release applies
 * the change and computes the frame anew. The frame is drawn in XOR, so it must be hidden before
 * anything it is drawn from changes.
 */
#include "fonts/ui/text_edit_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/selection.h"
#include "document/ui/doc_window.h"
#include "document/ui/documents.h"
#include "fonts/text_edit_tools.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_editor.h"
#include "platform/text.h"

namespace {

constexpr double kRadToDeg = 57.2957795131;
// Flags of the number dialog: a length in the document's unit; the field starts empty.
constexpr int32_t kNumberLength = 0x01;
constexpr int32_t kNumberEmpty = 0x100;
constexpr double kNumberLimit = 1e6;

// One record serves all the tools, so only one tool's frame can exist at a time. frameShown must
// match what is on the screen, or the next XOR drawing would leave traces.
TextToolsModule gModule{};

TextDragRecord& drag() {
    return gModule.drag;
}

TextEditState* stateOf(DocObject* obj) {
    return obj ? obj->kindData.text.editState : nullptr;
}

bool hasSelection(DocObject* obj) {
    int32_t a = 0, b = 0;
    return text_editSelection(obj, &a, &b);
}

void beep() {
    sys_beep();
}

// dragOperation is what the move and end steps are chosen by. A cursor of 0 means the tool's
// ordinary cursor, not a handle cursor.
void setTrack(Document* doc, int32_t track, int32_t cursor) {
    doc->dragOperation = track;
    if (cursor)
        docsvc_do<&DocOutlineServices::setHandleCursor>("setHandleCursor", doc, cursor);
    else
        docsvc_do<&DocOutlineServices::setToolCursor>("setToolCursor", doc);
}

// The square reaches the half size to each side of the point: with a half size of 2, a point at
// 100 covers 98 to 102. Drawing and pressing both use it, so a handle is hit where it is seen.
Rect16 handleRect(Document* doc, WorldPoint p) {
    const int16_t half =
        docsvc_call<&DocWindowServices::handleHalfSize>("handleHalfSize", int16_t(2));
    const Point16 c = coord_worldToWindow(doc, p);
    return Rect16{int16_t(c.v - half), int16_t(c.h - half), int16_t(c.v + half),
                  int16_t(c.h + half)};
}

bool pressedOn(Document* doc, WorldPoint p) {
    const Rect16 r = handleRect(doc, p);
    return coord_pointInRect(doc->pressPoint.h, doc->pressPoint.v, r) != 0;
}

// Five points are enough for a closed quadrilateral; a longer list is cut to fit the array.
void drawPolyline(Document* doc, const WorldPoint* points, int32_t count) {
    PNT pts[5];
    for (int32_t i = 0; i < count && i < 5; ++i) {
        const Point16 p = coord_worldToWindow(doc, points[i]);
        pts[i] = PNT{p.v, p.h};
    }
    xvt_dwin_draw_polyline(static_cast<WINDOW>(doc->window), pts, std::min(count, 5));
}

// Line spacing: each line from the first to the last at its place stretched by the factor.
void drawSpacingLines(Document* doc, DocObject* obj) {
    const TextDragRecord& d = drag();
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    // The line before the first one is the fixed reference, so firstLine must be at least 1. With
    // that baseline at 0, lines at -10000 and -20000 and a factor of 1.5, the lines are drawn at
    // -15 and -30.
    const double y0 = t.lineRecords[d.firstLine - 1].baseline * 0.001;
    for (int32_t k = d.firstLine; k <= d.lastLine && k < t.lineCount; ++k) {
        const double y = y0 + (t.lineRecords[k].baseline * 0.001 - y0) * d.factor;
        const WorldPoint line[2] = {
            text_editTextToWorld(obj, s.originX * 0.001, y),
            text_editTextToWorld(obj, t.lineRecords[k].inkRight * 0.001, y)};
        drawPolyline(doc, line, 2);
    }
}

// Draws the record's frame once more in XOR within the view, with its handles unless a drag
// runs: drawing twice takes it away.
void toggle(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || !(d.flags & TEXT_FRAME_VALID)) return;
    // The state flips before the window is looked at, so it changes even when there is no window
    // to draw in.
    gModule.frameShown = !gModule.frameShown;
    WINDOW win = static_cast<WINDOW>(doc->window);
    if (!win) return;
    doc_setClipToView(doc);
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, COLOR_WHITE};
    xvt_dwin_set_cpen(win, &pen);
    if (d.tool == TEXT_TOOL_LINE_SPACING)
        drawSpacingLines(doc, obj);
    else
        drawPolyline(doc, d.quad, 5);
    xvt_dwin_set_draw_ctools(win, &saved);
    // Handles are left out while a drag runs. The dragging flag must therefore be the same when a
    // frame is drawn and when it is taken away, which is why beginDrag and finishDrag hide before
    // changing it.
    if (!(d.flags & TEXT_FRAME_DRAGGING))
        for (int32_t i = 0; i < d.handleCount; ++i) {
            const Rect16 r = handleRect(doc, d.handles[i]);
            docwin_drawHandleMark(doc, &r, 0);
        }
    xvt_dwin_set_clip(win, nullptr);
}

void show(Document* doc) {
    if (!gModule.frameShown) toggle(doc);
}
void hide(Document* doc) {
    if (gModule.frameShown) toggle(doc);
}

// The quadrilateral of a text-frame box, its upper edge shifted by the slant, in the world.
void setQuad(DocObject* obj, double top, double left, double bottom, double right, double slant) {
    TextDragRecord& d = drag();
    // The lower edge stays and only the upper one shifts: a slant of 45 degrees on a box 10 high
    // moves it by 10. The corners run lower left, lower right, upper right, upper left, and the
    // first is repeated to close the outline.
    const double shift = std::tan(slant) * (top - bottom);
    d.quad[0] = text_editTextToWorld(obj, left, bottom);
    d.quad[1] = text_editTextToWorld(obj, right, bottom);
    d.quad[2] = text_editTextToWorld(obj, right + shift, top);
    d.quad[3] = text_editTextToWorld(obj, left + shift, top);
    d.quad[4] = d.quad[0];
}

// The cursor's displacement from the press, in the text's frame.
WorldPoint dragDelta(Document* doc, DocObject* obj) {
    return text_editDeltaToText(obj, doc->cursorX - doc->pressX, doc->cursorY - doc->pressY);
}

// With Shift only the larger component counts: along the text's own axes.
WorldPoint constrained(Document* doc, WorldPoint d) {
    if (!doc->shiftDown) return d;
    // A displacement of (5, -3) becomes (5, 0); when both components are equally large, x is kept.
    if (std::fabs(d.x) >= std::fabs(d.y))
        d.y = 0;
    else
        d.x = 0;
    return d;
}

// The caller must have checked that the text has an edit state. The record starts empty with a
// factor of 1, so the spacing lines first appear in their own places. Any earlier frame must
// already be off the screen, since frameShown is cleared without drawing.
void enterCommon(DocObject* obj, int32_t tool) {
    TextEditState& s = *obj->kindData.text.editState;
    gModule.drag = TextDragRecord{};
    gModule.drag.tool = tool;
    gModule.drag.factor = 1.0;
    gModule.frameShown = false;
    text_hideCaret();
    s.flags |= TEXT_EDIT_CARET_SUPPRESSED | TEXT_EDIT_NO_SELECTION_DRAW;
}

void leaveCommon(Document* doc) {
    // The frame goes first, while the record still holds the points it was drawn from. The
    // suppressing flags are cleared before text_showCaret, as the caret is to be seen again.
    hide(doc);
    gModule.drag = TextDragRecord{};
    gModule.frameShown = false;
    if (TextEditState* s = stateOf(text_editedObject(doc)))
        s->flags &= ~(TEXT_EDIT_CARET_SUPPRESSED | TEXT_EDIT_NO_SELECTION_DRAW);
    text_showCaret();
    text_editUpdateBar(doc);
}

// After a change applied by a drag: the frame is computed anew for the changed text.
void afterApply(Document* doc) {
    // text_editDrawDragFrame does nothing while the dragging flag is set, so the flag has to be
    // off here.
    drag().flags &= ~TEXT_FRAME_DRAGGING;
    text_editDrawDragFrame(doc);
}

// Returns 0 and leaves the record untouched when nothing is selected. Otherwise the given function
// fills the fresh record, and show draws nothing if it found no valid frame.
int enterTool(Document* doc, int32_t tool, void (*frame)(Document*)) {
    DocObject* obj = text_editedObject(doc);
    if (!hasSelection(obj)) return 0;
    enterCommon(obj, tool);
    frame(doc);
    show(doc);
    text_editUpdateBar(doc);
    return 1;
}

// A press may start a drag: with a selection (else a beep) and a frame; the handle pressed, or -1.
bool startable(Document* doc) {
    if (!hasSelection(text_editedObject(doc))) {
        beep();
        return false;
    }
    return (drag().flags & TEXT_FRAME_VALID) != 0;
}

int32_t pressedHandle(Document* doc) {
    const TextDragRecord& d = drag();
    // The first match wins, so where handles overlap, the one with the lower index is grabbed.
    for (int32_t i = 0; i < d.handleCount; ++i)
        if (pressedOn(doc, d.handles[i])) return i;
    return -1;
}

// The frame is hidden with its handles before the dragging flag is set. The first-move flag stays
// until a move step has drawn a preview, which is how finishDrag tells a click from a drag.
void beginDrag(Document* doc, int32_t track, int32_t cursor) {
    setTrack(doc, track, cursor);
    hide(doc);
    drag().flags |= TEXT_FRAME_DRAGGING | TEXT_FRAME_FIRST_MOVE;
}

// The release: the interaction is over and the preview gone. True when the mouse moved.
bool finishDrag(Document* doc) {
    TextDragRecord& d = drag();
    setTrack(doc, TEXT_TRACK_NONE, 0);
    // The flag is read before it is cleared below, and the preview is hidden while the dragging
    // flag still says that it has no handles.
    const bool moved = !(d.flags & TEXT_FRAME_FIRST_MOVE);
    hide(doc);
    d.flags &= ~(TEXT_FRAME_DRAGGING | TEXT_FRAME_FIRST_MOVE);
    return moved;
}

}  // namespace

TextToolsModule& texttools_module() {
    return gModule;
}

// Clears the state without drawing, so a frame still on the screen is not taken away by this.
void texttools_resetModule() {
    gModule = TextToolsModule{};
}

// --- slant ---

void text_editSlantFrame(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    TextEditFrame f{};
    // The frame counts as invalid until it is complete, so an early return leaves nothing for
    // toggle to draw or for a press to grab.
    d.flags &= ~TEXT_FRAME_VALID;
    if (!text_editSelectionFrame(obj, &f)) return;
    d.top = f.top;
    d.left = f.left;
    d.bottom = f.bottom;
    d.right = f.right;
    d.angle = f.slant;
    setQuad(obj, d.top, d.left, d.bottom, d.right, d.angle);
    // The only handle is the upper right corner, the one that moves with the slant.
    d.handles[0] = d.quad[2];
    d.handleCount = 1;
    d.flags |= TEXT_FRAME_VALID;
    gModule.barValues[0] = d.angle * kRadToDeg;
}

void text_editDrawSlantFrame(Document* doc, bool recompute) {
    if (recompute) text_editSlantFrame(doc);
    toggle(doc);
}

int text_editEnterSlantTool(Document* doc) {
    return enterTool(doc, TEXT_TOOL_SLANT, text_editSlantFrame);
}

void text_editLeaveSlantTool(Document* doc) {
    leaveCommon(doc);
}

int text_editSlantDragStart(Document* doc) {
    if (!startable(doc) || pressedHandle(doc) != 0) return 0;
    // The lower right corner stays fixed under the slant, so the drag measures its angle from
    // there to the cursor instead of from the press point.
    drag().base = drag().quad[1];
    beginDrag(doc, TEXT_TRACK_SLANT, TEXT_CURSOR_SLANT);
    return 1;
}

void text_editSlantDragMove(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_SLANT) return;
    // The old outline must be erased before setQuad overwrites its points; the box itself keeps
    // its edges and only the angle changes.
    hide(doc);
    d.angle = text_editSlantForDrag(obj, doc->cursorX - d.base.x, doc->cursorY - d.base.y);
    gModule.barValues[0] = d.angle * kRadToDeg;
    setQuad(obj, d.top, d.left, d.bottom, d.right, d.angle);
    show(doc);
    d.flags &= ~TEXT_FRAME_FIRST_MOVE;
}

void text_editSlantDragEnd(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_SLANT) return;
    // A click on the handle without a move changes nothing and makes no call to apply a slant; the
    // untouched frame is only shown again, now with its handle.
    if (!finishDrag(doc)) {
        show(doc);
        return;
    }
    const double angle =
        text_editSlantForDrag(obj, doc->cursorX - d.base.x, doc->cursorY - d.base.y);
    // The drag works in radians, while text_editApplySlant is given degrees.
    text_editApplySlant(obj, angle * kRadToDeg, UNDO_CHANGE_PARAMETERS);
    afterApply(doc);
}

// --- line spacing ---

void text_editSpacingHandles(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    d.flags &= ~TEXT_FRAME_VALID;
    d.handleCount = 0;
    if (!stateOf(obj) || !text_editSpacingLines(obj, &d.firstLine, &d.lastLine)) return;
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    d.factor = 1.0;
    d.handles[0] =
        text_editTextToWorld(obj, s.originX * 0.001, t.lineRecords[d.firstLine].baseline * 0.001);
    d.handles[1] =
        text_editTextToWorld(obj, s.originX * 0.001, t.lineRecords[d.lastLine].baseline * 0.001);
    // One selected line gets one handle, as the first and last would lie on the same spot.
    d.handleCount = d.lastLine != d.firstLine ? 2 : 1;
    d.flags |= TEXT_FRAME_VALID;
    // Differing spacings are shown as 0: with 12, 12 and 14, the third line sets 0, and no later
    // line can bring a value back.
    double shown = t.lineRecords[d.firstLine].spacing;
    for (int32_t k = d.firstLine + 1; k <= d.lastLine; ++k)
        if (t.lineRecords[k].spacing != shown) shown = 0;
    gModule.barValues[0] = shown;
}

void text_editDrawSpacingHandles(Document* doc, bool recompute) {
    if (recompute) text_editSpacingHandles(doc);
    toggle(doc);
}

int text_editEnterLineSpacingTool(Document* doc) {
    return enterTool(doc, TEXT_TOOL_LINE_SPACING, text_editSpacingHandles);
}

void text_editLeaveLineSpacingTool(Document* doc) {
    leaveCommon(doc);
}

int text_editSpacingDragStart(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    // The handle index is kept because the move step reads from it whether the first or the last
    // line is being pulled.
    if (!startable(doc) || (d.grabbed = pressedHandle(doc)) < 0) return 0;
    const TextPart& t = obj->kindData.text;
    const int32_t line = d.grabbed == 0 ? d.firstLine : d.lastLine;
    // Distance from the fixed line above the selection down to the grabbed line, in world units:
    // baselines 0 and -20000 give 20.
    d.distance = (t.lineRecords[d.firstLine - 1].baseline - t.lineRecords[line].baseline) * 0.001;
    beginDrag(doc, TEXT_TRACK_LINE_SPACING, 0);
    return 1;
}

void text_editSpacingDragMove(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_LINE_SPACING) return;
    hide(doc);
    // Text y grows upwards, so the sign is turned to make a pull downwards positive. A factor that
    // is not positive is ignored and the preview keeps the last usable one.
    const double factor = text_editSpacingFactor(d.distance, -dragDelta(doc, obj).y);
    if (factor > 0) d.factor = factor;
    const int32_t line = d.grabbed == 0 ? d.firstLine : d.lastLine;
    // The bar shows the grabbed line's spacing as it would become: 12 with a factor of 1.5 shows
    // 18.
    gModule.barValues[0] = obj->kindData.text.lineRecords[line].spacing * d.factor;
    show(doc);
    d.flags &= ~TEXT_FRAME_FIRST_MOVE;
}

void text_editSpacingDragEnd(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_LINE_SPACING) return;
    const bool moved = finishDrag(doc);
    // A click without a move counts as factor 0, so it shares the path of an unusable factor: the
    // text stays as it is and the lines return to their places.
    const double factor = moved ? text_editSpacingFactor(d.distance, -dragDelta(doc, obj).y) : 0.0;
    if (factor > 0) {
        text_editScaleLineSpacing(obj, d.firstLine, d.lastLine, factor);
        afterApply(doc);
        return;
    }
    d.factor = 1.0;
    show(doc);
}

// --- moving and scaling ---

void text_editMoveFrame(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    TextEditFrame f{};
    d.flags &= ~TEXT_FRAME_VALID;
    if (!text_editSelectionFrame(obj, &f)) return;
    d.top = f.top;
    d.left = f.left;
    d.bottom = f.bottom;
    d.right = f.right;
    // The frame is an upright box in the text's own axes, so no slant is passed even when the
    // selected text is slanted.
    setQuad(obj, d.top, d.left, d.bottom, d.right, 0);
    const double middleX = (d.left + d.right) / 2, middleY = (d.top + d.bottom) / 2;
    d.handles[TEXT_HANDLE_TOP] = text_editTextToWorld(obj, middleX, d.top);
    d.handles[TEXT_HANDLE_CORNER] = d.quad[2];
    d.handles[TEXT_HANDLE_RIGHT] = text_editTextToWorld(obj, d.right, middleY);
    d.handleCount = 3;
    d.flags |= TEXT_FRAME_VALID;
    // At rest the bar shows the lower left corner in the world, then the width and height.
    gModule.barValues[0] = d.quad[0].x;
    gModule.barValues[1] = d.quad[0].y;
    gModule.barValues[2] = d.right - d.left;
    gModule.barValues[3] = d.top - d.bottom;
}

void text_editDrawMoveFrame(Document* doc, bool recompute) {
    if (recompute) text_editMoveFrame(doc);
    toggle(doc);
}

int text_editEnterMoveTool(Document* doc) {
    return enterTool(doc, TEXT_TOOL_MOVE, text_editMoveFrame);
}

void text_editLeaveMoveTool(Document* doc) {
    leaveCommon(doc);
}

int text_editMoveDragStart(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!startable(doc)) return 0;
    d.lastDx = d.lastDy = 0;
    // Handles are tried before the inside of the frame, because they lie on its edge and a press
    // near them would otherwise start a move.
    if ((d.grabbed = pressedHandle(doc)) >= 0) {
        beginDrag(doc, TEXT_TRACK_SCALE, TEXT_CURSOR_SCALE);
        return 1;
    }
    // WorldPoint takes y first. The press is brought into the text's frame so that it can be
    // compared with the upright box even when the text is rotated.
    const WorldPoint p = text_editWorldToText(obj, WorldPoint{doc->pressY, doc->pressX});
    if (p.x < d.left || p.x > d.right || p.y < d.bottom || p.y > d.top) return 0;
    beginDrag(doc, TEXT_TRACK_MOVE, TEXT_CURSOR_MOVE);
    return 1;
}

void text_editMoveDragMove(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_MOVE) return;
    hide(doc);
    const WorldPoint t = constrained(doc, dragDelta(doc, obj));
    d.lastDx = t.x;
    d.lastDy = t.y;
    // The record's edges stay as they were at the press and only the outline is shifted. Each step
    // therefore starts from the original box and displacements do not add up.
    setQuad(obj, d.top + t.y, d.left + t.x, d.bottom + t.y, d.right + t.x, 0);
    gModule.barValues[0] = d.quad[0].x;
    gModule.barValues[1] = d.quad[0].y;
    // During the move these two places show the displacement instead of the width and height; the
    // frame computed after the release sets them back.
    gModule.barValues[2] = t.x;
    gModule.barValues[3] = t.y;
    show(doc);
    d.flags &= ~TEXT_FRAME_FIRST_MOVE;
}

void text_editMoveDragEnd(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_MOVE) return;
    if (!finishDrag(doc)) {
        setQuad(obj, d.top, d.left, d.bottom, d.right, 0);
        show(doc);
        return;
    }
    const WorldPoint t = constrained(doc, dragDelta(doc, obj));
    text_editMoveSelection(obj, t.x, t.y);
    afterApply(doc);
}

void text_editScaleDragMove(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_SCALE) return;
    const WorldPoint t = dragDelta(doc, obj);
    double dx = t.x, dy = t.y;
    const double w = d.right - d.left, h = d.top - d.bottom;
    // A frame that would lose its width or height stops following the mouse.
    if (!text_editScaleDelta(d.grabbed, w, h, &dx, &dy)) return;
    hide(doc);
    d.lastDx = dx;
    d.lastDy = dy;
    // The left and lower edges stay fixed, so a box 40 wide with dx 10 becomes 50 wide to the
    // right.
    setQuad(obj, d.top + dy, d.left, d.bottom, d.right + dx, 0);
    gModule.barValues[2] = w + dx;
    gModule.barValues[3] = h + dy;
    show(doc);
    d.flags &= ~TEXT_FRAME_FIRST_MOVE;
}

void text_editScaleDragEnd(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextDragRecord& d = drag();
    if (!obj || doc->dragOperation != TEXT_TRACK_SCALE) return;
    const bool moved = finishDrag(doc);
    const double w = d.right - d.left, h = d.top - d.bottom;
    // The last accepted displacement is applied, not one computed from the release point, so the
    // result matches the preview. If scaling is refused, the outline is rebuilt from the unchanged
    // edges.
    if (!moved || !text_editScaleSelection(obj, d.grabbed, w, h, d.lastDx, d.lastDy)) {
        setQuad(obj, d.top, d.left, d.bottom, d.right, 0);
        show(doc);
        return;
    }
    afterApply(doc);
}

// --- the mouse's share ---

int text_editDragStart(Document* doc) {
    if (!doc || doc->dragOperation != TEXT_TRACK_NONE) return 0;
    // A start is chosen by the tool, but the later steps by dragOperation, because the move tool
    // can start either a move or a scaling.
    switch (drag().tool) {
        case TEXT_TOOL_SLANT:
            return text_editSlantDragStart(doc);
        case TEXT_TOOL_LINE_SPACING:
            return text_editSpacingDragStart(doc);
        case TEXT_TOOL_MOVE:
            return text_editMoveDragStart(doc);
        default:
            return 0;
    }
}

int text_editDragMove(Document* doc) {
    if (!doc) return 0;
    switch (doc->dragOperation) {
        case TEXT_TRACK_SLANT:
            text_editSlantDragMove(doc);
            break;
        case TEXT_TRACK_LINE_SPACING:
            text_editSpacingDragMove(doc);
            break;
        case TEXT_TRACK_MOVE:
            text_editMoveDragMove(doc);
            break;
        case TEXT_TRACK_SCALE:
            text_editScaleDragMove(doc);
            break;
        default:
            return 0;
    }
    text_editUpdateBar(doc);
    return 1;
}

int text_editDragEnd(Document* doc) {
    if (!doc) return 0;
    switch (doc->dragOperation) {
        case TEXT_TRACK_SLANT:
            text_editSlantDragEnd(doc);
            return 1;
        case TEXT_TRACK_LINE_SPACING:
            text_editSpacingDragEnd(doc);
            return 1;
        case TEXT_TRACK_MOVE:
            text_editMoveDragEnd(doc);
            return 1;
        case TEXT_TRACK_SCALE:
            text_editScaleDragEnd(doc);
            return 1;
        default:
            return 0;
    }
}

void text_editHideDragFrame(Document* doc) {
    // During a drag the outline belongs to the drag steps, which hide and show it themselves.
    if (doc && !(drag().flags & TEXT_FRAME_DRAGGING)) hide(doc);
}

void text_editDrawDragFrame(Document* doc) {
    if (!doc || (drag().flags & TEXT_FRAME_DRAGGING)) return;
    // The old frame goes before the frame function clears the valid flag and replaces the points,
    // as toggle needs both to erase it.
    hide(doc);
    switch (drag().tool) {
        case TEXT_TOOL_SLANT:
            text_editSlantFrame(doc);
            break;
        case TEXT_TOOL_LINE_SPACING:
            text_editSpacingHandles(doc);
            break;
        case TEXT_TOOL_MOVE:
            text_editMoveFrame(doc);
            break;
        default:
            return;
    }
    show(doc);
}

// --- prompts, colour and the dialog ---

int text_editSetSlant(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    int32_t min = 0, max = 0;
    if (!stateOf(obj) || !text_editSelection(obj, &min, &max)) {
        beep();
        return 0;
    }
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    // The selection's end is exclusive: for 3 to 7 the boxes 3 and 6 give the first and last run.
    // Runs with differing slants make the prompt start empty.
    const int32_t first = s.boxes[min].run, last = s.boxes[max - 1].run;
    double value = t.runs[first].slantAngle;
    int32_t flags = 0;
    for (int32_t r = first + 1; r <= last; ++r)
        if (t.runs[r].slantAngle != value) flags |= kNumberEmpty;
    if (!ui_services().askNumber ||
        ui_services().askNumber(doc, TEXT_STR_SLANT_PROMPT, -1, &value, -kNumberLimit, kNumberLimit,
                                flags) != 1)
        return 0;
    // The frame is taken away before the text changes and then computed anew for the new shape;
    // without an active tool the redraw returns early.
    hide(doc);
    text_editApplySlant(obj, value, UNDO_ITALIC);
    text_editDrawDragFrame(doc);
    return 1;
}

int text_editSetLineSpacing(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    int32_t first = 0, last = 0;
    if (!stateOf(obj) || !text_editSpacingLines(obj, &first, &last)) return 0;
    const TextPart& t = obj->kindData.text;
    double value = t.lineRecords[first].spacing;
    int32_t flags = kNumberLength;
    for (int32_t k = first + 1; k <= last; ++k)
        if (t.lineRecords[k].spacing != value) flags |= kNumberEmpty;
    // Unlike the slant, the spacing may not be negative. A missing dialog service is treated like
    // a cancelled prompt.
    if (!ui_services().askNumber || ui_services().askNumber(doc, TEXT_STR_LINE_SPACING_PROMPT, -1,
                                                            &value, 0, kNumberLimit, flags) != 1)
        return 0;
    gModule.barValues[0] = value;
    hide(doc);
    text_editSetLineSpacingValue(obj, first, last, value);
    text_editDrawDragFrame(doc);
    return 1;
}

int text_editChooseColour(Document* doc) {
    TextEditState* s = stateOf(text_editedObject(doc));
    if (!s || !ui_services().chooseColour) return 0;
    // The choice only lands in the current attributes; the caller has to apply it to the text.
    return ui_services().chooseColour(doc, &s->current.colour, &s->current.colourRecord) ? 1 : 0;
}

int text_editAttributesDialog(Document* doc, TextRun* run, bool lineSpacing) {
    DocObject* obj = text_editedObject(doc);
    TextEditState* s = stateOf(obj);
    if (!s || !run) return 0;
    TextPart& t = obj->kindData.text;

    // The dialog edits a text object's own fields: a plain text lent the run's values, standing
    // in for the edited text as the selection's head while the dialog runs.
    DocObject lent{};
    obj_initRecord(&lent, OBJ_KIND_TEXT, 0);
    lent.document = doc;
    lent.id = obj->id;
    lent.rotation = obj->rotation;
    lent.slant = obj->slant;
    lent.textRefV = obj->textRefV;
    lent.textAlign = s->alignment;
    text_copy(lent.name, sizeof lent.name, run->fontName);
    text_copy(lent.dirName, sizeof lent.dirName, run->fontDir);
    lent.height = run->sizeFactor;
    lent.widthFactor = run->widthFactor;
    lent.posX = run->shiftX;
    lent.posY = run->shiftY;
    TextPart& l = lent.kindData.text;
    l.spacingMode = run->spacingMode;
    // In mode 0 the dialog works with spacing relative to the size: 3 at size 12 is lent as 0.25.
    // If the size becomes 24, it comes back as 6. A size that is not positive is not divided by.
    l.charSpacing = run->spacingMode == 0 && run->sizeFactor > 0 ? run->spacing / run->sizeFactor
                                                                 : run->spacing;
    l.italicAngle = run->slantAngle;
    l.lineSpacing = lineSpacing && t.lineCount > 0 ? t.lineRecords[0].spacing : 0;
    int32_t min = 0, max = 0;
    // Without a selection a single letter stands in, so the layout below has some text to work on.
    std::string selected = text_editSelection(obj, &min, &max)
                               ? std::string(s->buffer + min, size_t(max - min))
                               : std::string("A");
    // The copy comes from malloc because it is released with std::free at the end.
    l.text = strdup(selected.c_str());
    text_updateLineCount(&lent);
    text_computeWidth(&lent);
    text_layoutText(&lent);

    text_editCloseFont(obj);
    DocObject* const head = doc->selection;
    DocObject* const chain = head ? head->chainNext : nullptr;
    UndoState* const undo = doc->undo;
    doc->selection = &lent;
    doc->undo = nullptr;  // the dialog's own undo step would record the stand-in
    const int ok = tool_textDialog(doc);
    doc->undo = undo;
    doc->selection = head;
    if (head) head->chainNext = chain;
    doc->viewChanged = 1;

    // On cancel the run, the alignment and the line spacing keep their values. On success the
    // alignment goes straight into the edit state, while the run is only filled for the caller to
    // apply.
    if (ok) {
        text_copy(run->fontName, sizeof run->fontName, lent.name);
        text_copy(run->fontDir, sizeof run->fontDir, lent.dirName);
        run->sizeFactor = lent.height;
        run->widthFactor = lent.widthFactor;
        run->spacingMode = l.spacingMode;
        run->spacing = l.spacingMode == 0 ? l.charSpacing * lent.height : l.charSpacing;
        run->slantAngle = l.italicAngle;
        run->shiftX = lent.posX;
        run->shiftY = lent.posY;
        if (lineSpacing && t.lineCount > 0) t.lineRecords[0].spacing = l.lineSpacing;
        s->alignment = lent.textAlign;
    }
    std::free(l.text);
    std::free(l.lineWidths);
    text_freeRunArrays(&lent);
    return ok ? 1 : 0;
}

// --- the tool column ---

int text_editToolStep(Document* doc, int32_t tool, int32_t step) {
    DocObject* obj = text_editedObject(doc);
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    switch (step) {
        case TEXT_TOOL_STEP_ENTER:
            if (tool == TEXT_TOOL_SLANT) return text_editEnterSlantTool(doc);
            if (tool == TEXT_TOOL_LINE_SPACING) return text_editEnterLineSpacingTool(doc);
            if (tool == TEXT_TOOL_MOVE) return text_editEnterMoveTool(doc);
            return 0;
        case TEXT_TOOL_STEP_LEAVE:
            // A leave step for a tool that is not the active one must not remove the active tool's
            // frame.
            if (drag().tool != tool) return 0;
            leaveCommon(doc);
            return 1;
        case TEXT_TOOL_STEP_RUN:
            switch (tool) {
                case TEXT_TOOL_ATTRIBUTES: {
                    // The dialog works on a copy, so cancelling leaves the current attributes
                    // alone. The step returns 1 either way, as it was handled.
                    TextRun run = s->current;
                    if (text_editAttributesDialog(doc, &run, false)) {
                        s->current = run;
                        text_editApplyAttributes(obj);
                    }
                    return 1;
                }
                case TEXT_TOOL_SUPERSCRIPT:
                case TEXT_TOOL_SUBSCRIPT:
                    text_editSetSuperSubscript(obj, tool == TEXT_TOOL_SUBSCRIPT);
                    text_editApplyAttributes(obj);
                    return 1;
                case TEXT_TOOL_COPY_PREVIOUS:
                    text_editCopyPreviousAttributes(obj);
                    return 1;
                case TEXT_TOOL_COLOUR:
                    if (text_editChooseColour(doc)) text_editApplyAttributes(obj);
                    return 1;
                default:
                    return 0;
            }
        case TEXT_TOOL_STEP_NUMBER:
            if (tool == TEXT_TOOL_SLANT) return text_editSetSlant(doc);
            if (tool == TEXT_TOOL_LINE_SPACING) return text_editSetLineSpacing(doc);
            return 0;
        case TEXT_TOOL_STEP_ALIGN:
            return text_editSetAlignment(
                obj, tool == TEXT_TOOL_ALIGN_JUSTIFIED ? 3 : tool - TEXT_TOOL_ALIGN_LEFT);
        case TEXT_TOOL_STEP_DRAG:
            // The three drag steps ignore the tool argument and go by the drag record and
            // dragOperation.
            return text_editDragStart(doc);
        case TEXT_TOOL_STEP_TRACK:
            return text_editDragMove(doc);
        case TEXT_TOOL_STEP_END:
            return text_editDragEnd(doc);
        default:
            return 0;
    }
}
