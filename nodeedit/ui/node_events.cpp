// Point-edit mode's tools and the routing of the document window's events to them.
#include <algorithm>
#include <cstdlib>

#include "core/debug_trace.h"
#include "core/program_settings.h"

#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/ui/clip_commands.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_select.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/fit_size_dialog.h"
#include "nodeedit/ui/node_cad.h"
#include "nodeedit/ui/node_delete.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_draw_tool.h"
#include "nodeedit/ui/node_loops.h"
#include "nodeedit/ui/node_mode.h"

namespace {

constexpr int16_t kToolCell = 29;  // a button of the tool column with its gap
// A press stays a click until the pointer is more than this many pixels away on either axis: 3
// pixels still count as a click, 4 begin a drag.
constexpr int16_t kClickSlack = 3;
constexpr int32_t kCmdViewLast = 1027;
constexpr int kKeySpace = 32, kKeyF1Help = 315;

// Tools and commands whose work belongs to parts of the mode still to come: a beep, and a trace
// line that names them.
void unavailable(const char* what) {
    dbg_trace("point editing: %s is not available", what);
    sys_beep();
}

// Null when the document has no object under edit or that object carries no point-edit state, so
// callers test the result before using it.
NodeEditState* stateOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? obj->nodeEdit : nullptr;
}

// Built anew for each conversion, so a scroll or zoom between two events can't leave a stale
// origin or scale behind.
CoordView viewOf(const Document* doc) {
    return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                     doc->pixelsPerMmY};
}

bool inView(const Document* doc, PNT p) {
    return coord_pointInRect(p.h, p.v, doc->viewRect) != 0;
}

// Buttons count from 1, and -1 means none: column hidden, point outside it, or a place below the
// last button. A press 58 pixels under the top gives 58 / 29 + 1 = 3. The gap under a button
// belongs to that button.
int32_t columnButton(const Document* doc, PNT p) {
    if (!(doc->viewFlags & VIEW_F_TOOLBAR)) return -1;
    const Rect16 r = doc->toolboxRect;
    if (p.h < r.left || p.h > r.right || p.v < r.top || p.v > r.bottom) return -1;
    const int32_t button = (p.v - r.top) / kToolCell + 1;
    return button <= doc->toolCount ? button : -1;
}

// The window or one of its controls (a field of its item bar) has the focus.
bool hasFocus(WINDOW win) {
    // Walks from the focused object up through its parents, so focus in a nested control counts
    // for the window too. With no focus at all the loop doesn't run and the answer is false.
    for (WINDOW w = xvt_scr_get_focus_vobj(); w; w = xvt_vobj_get_parent(w))
        if (w == win) return true;
    return false;
}

void setCursor(Document* doc) {
    if (!doc->window) return;
    const NodeToolRow* row = node_toolRow(doc->tool);
    if (!row) return;
    // A tool with a cursorBase has one cursor per variant, numbered on from the base, so its
    // cursors must lie in the order of the variants. Other tools have one fixed cursor.
    const int16_t cursor =
        row->cursorBase ? int16_t(row->cursorBase + doc->toolVariant) : row->cursor;
    xvt_win_set_cursor(doc->window, CURSOR(cursor));
}

void redrawColumn(Document* doc) {
    doc->viewChanged = 1;
    if (!doc->window || !(doc->viewFlags & VIEW_F_TOOLBAR)) return;
    const Rect16 r = doc->toolboxRect;
    // The area runs from the top through toolCount cells, and one pixel past the right edge
    // because columnButton counts that edge as inside.
    const RCT column{r.top, r.left, short(r.top + kToolCell * doc->toolCount), short(r.right + 1)};
    xvt_dwin_invalidate_rect(doc->window, &column);
}

// Leaves the pointer in the document twice, in window pixels and in world coordinates. The drag
// and tool functions are given only the document, so this has to run before they are called for an
// event.
void trackCursor(Document* doc, PNT p) {
    doc->cursorPoint = Point16{p.v, p.h};
    WorldPoint w{};
    coord_windowToWorld(&w, viewOf(doc), Point16{p.v, p.h});
    doc->cursorY = w.y;
    doc->cursorX = w.x;
}

void updateStatus(Document* doc) {
    if (doc->viewFlags & VIEW_F_STATUS)
        docsvc_do<&DocViewServices::updateStatusLine>("updateStatusLine", doc);
}

// Selecting points changes their markers: the loops are drawn again around it (XOR).
template <typename Change>
auto reselect(Document* doc, Change change) {
    // The two drawing calls must have the same arguments, and nothing may leave between them: the
    // first takes the old markers off the screen, the second puts the changed ones on. A missing
    // or extra call would leave the loops inverted.
    node_drawLoops(doc, -1, 1, 1);
    auto result = change();
    node_drawLoops(doc, -1, 1, 1);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return result;
}

void selectAll(Document* doc, int16_t select) {
    reselect(doc, [&] {
        node_selectAll(doc, select);
        // reselect keeps the result of the change in a variable, which can't be void, so changes
        // without a result return 0.
        return 0;
    });
}

// The rubber band: an XOR frame from the press to the pointer; at its end the points inside are
// selected.
void xorBand(Document* doc) {
    // Drawing the same band a second time removes it, so m.band must stay as it was between the
    // call that shows the frame and the call that takes it away.
    NodeModeModule& m = node_modeModule();
    if (!doc->window) return;
    xvt_dwin_set_draw_mode(doc->window, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, 0xFFFFFF};
    xvt_dwin_set_cpen(doc->window, &pen);
    const CBRUSH hollow{PAT_HOLLOW, 0};
    xvt_dwin_set_cbrush(doc->window, &hollow);
    const Rect16 b = m.band;
    // The pointer may lie above or left of the press, so the corners are sorted here. The far
    // edges get one pixel more: a band from 50 up to 20 is drawn from 20 to 51.
    const RCT r{std::min(b.top, b.bottom), std::min(b.left, b.right),
                short(std::max(b.top, b.bottom) + 1), short(std::max(b.left, b.right) + 1)};
    xvt_dwin_draw_rect(doc->window, &r);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

void trackBand(Document* doc, PNT p) {
    NodeModeModule& m = node_modeModule();
    // The old frame goes while m.band still holds its corners; only then is the band moved and
    // drawn again. On the first call there is no frame to remove.
    if (m.bandShown) xorBand(doc);
    m.band = Rect16{doc->pressPoint.v, doc->pressPoint.h, p.v, p.h};
    xorBand(doc);
    m.bandShown = 1;
}

void endBand(Document* doc) {
    NodeModeModule& m = node_modeModule();
    if (!m.bandShown) return;
    // The frame is removed before the selection redraws the loops, and bandShown is cleared so
    // that no later event draws it once more.
    xorBand(doc);
    m.bandShown = 0;
    Box box{};
    coord_windowToBox(&box, viewOf(doc), &m.band);
    // node_selectInRect takes only the document, so the band's corners are handed over in world
    // coordinates through the press and band fields.
    doc->pressY = box.top, doc->pressX = box.left;
    doc->bandY = box.bottom, doc->bandX = box.right;
    reselect(doc, [&] {
        node_selectInRect(doc);
        return 0;
    });
}

// The event as the mouse would have sent it, from a tablet event of the capture loop.
bool unwrapTablet(EVENT* ev, EVENT* out) {
    if (ev->type != E_USER || ev->v.user.id < DIGI_EV_PRESS || ev->v.user.id > DIGI_EV_DOUBLE ||
        !ev->v.user.ptr)
        return false;
    const auto* t = static_cast<const NodeTabletEvent*>(ev->v.user.ptr);
    // Indexed by the distance from DIGI_EV_PRESS, so the tablet ids must stay consecutive in the
    // order press, release, move, double.
    static constexpr EVENT_TYPE kinds[] = {E_MOUSE_DOWN, E_MOUSE_UP, E_MOUSE_MOVE, E_MOUSE_DBL};
    *out = EVENT{};
    out->type = kinds[ev->v.user.id - DIGI_EV_PRESS];
    // The rest of the event stays zero, including the button, so a tablet press is never taken for
    // the right button.
    out->v.mouse.where = PNT{t->v, t->h};
    out->v.mouse.shift = t->shift != 0;
    out->v.mouse.control = t->control != 0;
    return true;
}

// Tries the tool column first, then the view, then the tool's own press, and last the selecting
// click. 1 means the press is used up, 0 leaves it to the caller. Only a press that gets past the
// early returns sets mouseCaptured, which mouseMove and mouseUp go by.
int mouseDown(Document* doc, const EVENT* ev, bool tablet) {
    NodeModeModule& m = node_modeModule();
    const PNT p = ev->v.mouse.where;
    if (doc->mouseCaptured) return 0;
    if (ev->v.mouse.button == 1) m.rightButton = 1;
    // -1 stands for no loop under the press; loop 0 is a real hit. mouseMove uses it to choose
    // between dragging points and a band, mouseUp to decide whether an empty click clears the
    // selection.
    m.hitLoop = -1;
    doc->shiftDown = ev->v.mouse.shift;
    doc->controlDown = ev->v.mouse.control;
    // Tablet points skip the column and the view test, so they can neither choose a tool nor be
    // turned away for lying outside the view.
    if (!tablet) {
        const int32_t button = columnButton(doc, p);
        if (button > 0) {
            const int32_t id = node_toolId(button);
            if (id == NODE_TOOL_TABLET_OFF || id == NODE_TOOL_TABLET_ON)
                unavailable("tablet capture");
            else if (id > 0)
                node_setTool(doc, id);
            return 1;
        }
    }
    if (!tablet && !inView(doc, p)) return 0;
    // The shell's own tools of the set run as they do outside the mode.
    if (!m.rightButton && (doc->tool == NODE_TOOL_ZOOM || doc->tool == NODE_TOOL_MEASURE)) return 0;
    doc->mouseCaptured = 1;
    trackCursor(doc, p);
    if (m.rightButton) {
        unavailable("the tool palettes");
    } else {
        bool taken = false;
        switch (doc->tool) {
            case NODE_TOOL_CAD:
                taken = cad_generateShape(doc) != 0;
                break;
            case NODE_TOOL_ORDER:
            case NODE_TOOL_CORNER:
                unavailable("this tool");
                taken = true;
                break;
            case NODE_TOOL_BOX:
                taken = node_pressScaleTool(doc) != 0;
                break;
            case NODE_TOOL_CENTRE:
                taken = node_hitCentreMarker(doc) != 0;
                break;
            case NODE_TOOL_MIRROR:
                taken = node_pressAxisTool(doc, NODE_TOOL_MIRROR) != 0;
                break;
            default:
                break;
        }
        // While a loop is being drawn a press adds a point and selects nothing. Otherwise the
        // click part runs only if the tool didn't take the press and no drag operation has begun.
        if (doc->dragOperation == NODE_OP_CAPTURE) {
            node_drawAddPoint(doc, 1);
        } else if (!taken && doc->dragOperation == NODE_OP_NONE) {
            doc->pressPoint = Point16{p.v, p.h};
            doc->pressY = doc->cursorY;
            doc->pressX = doc->cursorX;
            // From here the press counts as a click until mouseMove sees it leave the slack or
            // mouseUp ends it.
            m.clickPending = 1;
            const NodeToolRow* row = node_toolRow(doc->tool);
            if (row && row->clickSelects)
                m.hitLoop = reselect(doc, [&] { return node_clickPoint(doc); });
            // Mirroring by click needs a point that was really hit, and its loop is made the
            // current one before the command runs.
            if (doc->tool == NODE_TOOL_MIRROR && m.hitLoop >= 0 &&
                node_groupModule().lastClickPoint >= 0) {
                if (NodeEditState* st = stateOf(doc)) st->currentLoop = m.hitLoop;
                node_mirrorLoop(doc);
            } else if (doc->tool == NODE_TOOL_CUT && node_hitSegment(doc) >= 0) {
                node_cutLoopCmd(doc);
            }
        }
    }
    // With the pointer trapped the release arrives here even when it happens outside the window;
    // mouseUp lets it go. Tablet events don't come from the pointer and need no trap.
    if (doc->window && !tablet) xvt_win_trap_pointer(doc->window);
    updateStatus(doc);
    return 1;
}

int mouseUp(Document* doc, const EVENT* ev, bool tablet) {
    NodeModeModule& m = node_modeModule();
    // The shell's own tools end their drags themselves.
    if (doc->tool == NODE_TOOL_ZOOM || doc->tool == NODE_TOOL_MEASURE) {
        if (ev->v.mouse.button == 1) m.rightButton = 0;
        if (!m.rightButton) return 0;
    }
    if (!tablet) xvt_win_release_pointer();
    if (ev->v.mouse.button == 1) m.rightButton = 0;
    // A release whose press was not captured, such as one on a tool button, has nothing to finish
    // but is still used up here.
    if (!doc->mouseCaptured)
        return doc->tool == NODE_TOOL_ZOOM || doc->tool == NODE_TOOL_MEASURE ? 0 : 1;
    doc->mouseCaptured = 0;
    setCursor(doc);
    const NodeToolRow* row = node_toolRow(doc->tool);
    // Three endings: a band selects what it encloses, a plain click that hit no loop clears the
    // selection, and everything else leaves the selection alone.
    if (m.bandShown) {
        endBand(doc);
    } else if (m.clickPending && row && row->clickSelects && m.hitLoop == -1 &&
               doc->dragOperation == NODE_OP_NONE) {
        reselect(doc, [&] { return node_deselectAll(doc, 1); });
    }
    m.clickPending = 0;
    // Drawing a loop outlasts the single press, so NODE_OP_CAPTURE is kept across releases. The
    // other operations end with the button.
    if (doc->dragOperation != NODE_OP_NONE && doc->dragOperation != NODE_OP_CAPTURE) {
        // The release may lie elsewhere than the last move, so the cursor is brought up to date
        // before the drag is finished with it.
        if (!tablet) trackCursor(doc, ev->v.mouse.where);
        if (doc->dragOperation == NODE_OP_POINT_DRAG) doc->shiftDown = ev->v.mouse.shift;
        switch (doc->dragOperation) {
            case NODE_OP_POINT_DRAG:
                node_endPointDrag(doc);
                break;
            case NODE_OP_CENTRE:
                node_endCentreDrag(doc);
                break;
            case NODE_OP_AXIS:
                node_endAxisDrag(doc);
                break;
            case NODE_OP_SCALE:
                node_endScaleDrag(doc);
                break;
            case NODE_OP_CAD:
                cad_placeShape(doc);
                break;
            default:
                break;
        }
        doc->dragOperation = NODE_OP_NONE;
        docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    }
    updateStatus(doc);
    return 1;
}

int mouseMove(Document* doc, const EVENT* ev, bool tablet) {
    NodeModeModule& m = node_modeModule();
    const PNT p = ev->v.mouse.where;
    // While the tablet supplies the points, mouse moves are swallowed so that they don't pull the
    // cursor away.
    if (!tablet && doc->tabletInput) return 1;
    if (doc->window && !hasFocus(doc->window)) return 0;
    if (!tablet && !inView(doc, p)) return 0;
    if (doc->tool == NODE_TOOL_ZOOM || doc->tool == NODE_TOOL_MEASURE) {
        if (!doc->mouseCaptured) setCursor(doc);
        return 0;
    }
    // A repeated move at the same place leaves the cursor fields alone but still goes on to the
    // drag below, since Shift or Control may have changed.
    if (p.v != doc->lastPoint.v || p.h != doc->lastPoint.h) {
        doc->lastPoint = Point16{p.v, p.h};
        if (!tablet && !doc->cursorSet) {
            setCursor(doc);
            doc->cursorSet = 1;
        }
        trackCursor(doc, p);
        // Once cleared, the click doesn't come back, even if the pointer returns to the press
        // point before the release.
        if (m.clickPending && (std::abs(p.h - doc->pressPoint.h) > kClickSlack ||
                               std::abs(p.v - doc->pressPoint.v) > kClickSlack))
            m.clickPending = 0;
    }
    const NodeToolRow* row = node_toolRow(doc->tool);
    const bool dragging = doc->mouseCaptured && !m.clickPending;
    // The keys held during a drag constrain it.
    if (doc->dragOperation == NODE_OP_POINT_DRAG || doc->dragOperation == NODE_OP_AXIS ||
        doc->dragOperation == NODE_OP_CAPTURE || doc->dragOperation == NODE_OP_CAD) {
        doc->shiftDown = ev->v.mouse.shift;
        doc->controlDown = ev->v.mouse.control;
    }
    switch (doc->dragOperation) {
        case NODE_OP_POINT_DRAG:
            node_dragPoints(doc);
            break;
        case NODE_OP_CAPTURE:
            node_drawTrack(doc);
            break;
        case NODE_OP_CAD:
            cad_trackShape(doc);
            break;
        case NODE_OP_CENTRE:
            node_dragCentreMarker(doc);
            break;
        case NODE_OP_AXIS:
            node_dragAxis(doc);
            break;
        case NODE_OP_SCALE:
            node_dragScale(doc);
            break;
        case NODE_OP_NONE:
            if (dragging && doc->tool == NODE_TOOL_ALIGN && !m.bandShown) {
                node_pressAxisTool(doc, NODE_TOOL_ALIGN);
            } else if (dragging && row && row->dragPoints && m.hitLoop >= 0) {
                node_beginPointDrag(doc, doc->tool == NODE_TOOL_CENTRE ? 1 : 0);
                // Cleared so that the drag is begun only once. As the band test below also asks
                // for -1, it is dragOperation having left NODE_OP_NONE that keeps a band from
                // starting.
                m.hitLoop = -1;
            }
            break;
        default:
            break;
    }
    // The box tool's presses are its own: they draw no band.
    if (m.bandShown) {
        // A band already on the screen follows the pointer without further tests; the conditions
        // of the next branch apply only to its start.
        trackBand(doc, p);
    } else if (doc->mouseCaptured && !m.clickPending && doc->dragOperation == NODE_OP_NONE && row &&
               row->rubberBand && m.hitLoop == -1 && doc->tool != NODE_TOOL_BOX) {
        trackBand(doc, p);
    }
    updateStatus(doc);
    return 1;
}

int doubleClick(Document* doc, const EVENT* ev, bool tablet) {
    NodeModeModule& m = node_modeModule();
    const PNT p = ev->v.mouse.where;
    // Ending the capture here means that the release following the double click has nothing left
    // to finish in mouseUp.
    doc->mouseCaptured = 0;
    if (!tablet && !inView(doc, p)) return 1;
    trackCursor(doc, p);
    if (doc->tool == NODE_TOOL_CORNER && doc->toolVariant == NODE_SUB_SMOOTH) return 1;
    const NodeToolRow* row = node_toolRow(doc->tool);
    if (m.hitLoop >= 0 && row && row->clickSelects) {
        m.hitLoop = -1;
    } else if (doc->tool == NODE_TOOL_ZOOM) {
        // The tool before the zoom is made current again first, then the view command is sent.
        node_setTool(doc, doc->previousTool);
        docsvc_do<&DocViewServices::dispatchCommand>("dispatchCommand", doc->window, kCmdViewLast);
        xvt_app_process_pending_events();
    }
    updateStatus(doc);
    return 1;
}

int keyEvent(Document* doc, const EVENT* ev) {
    const int ch = ev->v.chr.ch;
    if (ch == K_DEL) {
        // Without permission to delete, the key goes back to the caller instead of being
        // swallowed.
        if (!(doc->flags & DOC_F_CAN_DELETE)) return 0;
        node_menuCommand(doc, 524);
        return 1;
    }
    if (ch == kKeySpace) {
        // Stored before the tool changes because node_setTool reads it: the cut tool keeps the
        // selection when Shift is down.
        doc->shiftDown = ev->v.chr.shift;
        // Space switches to the pointer and, pressed again, back to the tool before it. The
        // negative number tells node_setTool that a tool is being restored, not newly chosen.
        if (doc->tool != NODE_TOOL_POINTER)
            node_setTool(doc, NODE_TOOL_POINTER);
        else
            node_setTool(doc, -doc->previousTool);
        return 1;
    }
    if (ch == K_ENTER) {
        if (doc->tool == NODE_TOOL_ALIGN) {
            node_alignToAxisCmd(doc);
            docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
        } else if (doc->tool == NODE_TOOL_CORNER || doc->tool == NODE_TOOL_ORDER) {
            unavailable("this tool");
        }
        return 1;
    }
    return ch == K_TAB || ch == kKeyF1Help ? 1 : 0;
}

}  // namespace

// Works in a fixed order: put away the tool being left, prepare the new one, make it current, then
// draw its marks. A negative number restores a tool, and the corner tool then keeps its variant.
// Returns 1 when something changed, 0 without an edited object.
int16_t node_setTool(Document* doc, int32_t tool) {
    NodeEditState* st = stateOf(doc);
    if (!doc || !st) return 0;
    int16_t changed = 0;
    const bool restoring = tool < 0;
    int32_t t = std::abs(tool);
    const int32_t current = doc->tool;
    // Zooming only suspends a loop being drawn; any other change of tool goes through
    // node_drawStop below, which ends it.
    if (t == NODE_TOOL_ZOOM && current == NODE_TOOL_DRAW) node_suspendDrawTool(doc);
    if (t != NODE_TOOL_ZOOM) {
        switch (current) {
            case NODE_TOOL_BOX:
                node_drawScaleBox(doc, 1);
                undo_setHook(doc, nullptr);
                changed = 1;
                break;
            case NODE_TOOL_CENTRE:
            case NODE_TOOL_MIRROR:
            case NODE_TOOL_ALIGN:
            case NODE_TOOL_REFBOX:
                // The same call that draws the marks when the tool starts takes them off here, so
                // it has to come while the old tool is still current.
                node_drawToolMarks(doc);
                changed = 1;
                break;
            case NODE_TOOL_DRAW:
                node_drawStop(doc);
                changed = 1;
                break;
            case NODE_TOOL_CORNER:
                if (doc->toolVariant == NODE_SUB_CORNER && st->cornerPending) {
                    st->cornerPending = 0;
                    changed = 1;
                } else if (doc->toolVariant == NODE_SUB_SMOOTH && st->smoothPending) {
                    st->smoothPending = 0;
                    changed = 1;
                }
                break;
            default:
                break;
        }
    }
    switch (t) {
        case NODE_TOOL_LEAVE:
            // Leaving returns at once, past the common switch below, so the previous tool is noted
            // here and the tool set before the mode is left.
            doc->previousTool = current;
            doc->tool = NODE_TOOL_LEAVE;
            node_leaveMode(doc, 0);
            return 1;
        case NODE_TOOL_DRAW: {
            // A loop suspended by the zoom is resumed rather than started anew. If a new start is
            // refused, the current tool stays, or the pointer takes over when the draw tool itself
            // was current, since it was stopped above.
            const bool suspended = st->drawFlags & NODE_DRAW_SUSPENDED;
            if (suspended)
                node_resumeDrawTool(doc);
            else if (!node_drawStart(doc))
                t = current == NODE_TOOL_DRAW ? NODE_TOOL_POINTER : current;
            changed = 1;
            break;
        }
        case NODE_TOOL_BOX:
            undo_setHook(doc, node_scaleUndoHook);
            break;
        case NODE_TOOL_CENTRE:
        case NODE_TOOL_MIRROR:
        case NODE_TOOL_ALIGN:
            changed = 1;
            break;
        case NODE_TOOL_CORNER:
            if (!restoring) doc->toolVariant = NODE_SUB_CORNER;
            break;
        case NODE_TOOL_CUT:
            if (!doc->shiftDown) selectAll(doc, 0);
            break;
        case NODE_TOOL_ORDER:
            if (current != NODE_TOOL_ZOOM) {
                unavailable("loop ordering");
                t = current;
            }
            break;
        default:
            break;
    }
    // Zoom leaves the marks of the tool before it on the screen, and returning draws nothing.
    const bool started = t != NODE_TOOL_ZOOM && current != NODE_TOOL_ZOOM;
    // Choosing the tool that is already current leaves previousTool alone, so Space still finds
    // the way back to a different tool.
    if (t != doc->tool) {
        doc->previousTool = doc->tool;
        doc->tool = t;
        setCursor(doc);
        redrawColumn(doc);
        changed = 1;
    }
    // The marks of the tool started, once the tool is current.
    if (started) {
        if (t == NODE_TOOL_BOX)
            node_setScaleBox(doc);
        else if (t == NODE_TOOL_CENTRE || t == NODE_TOOL_MIRROR || t == NODE_TOOL_ALIGN ||
                 t == NODE_TOOL_REFBOX)
            node_drawToolMarks(doc);
    }
    return changed;
}

int node_windowEvent(Document* doc, EVENT* ev) {
    NodeModeModule& m = node_modeModule();
    if (!doc || !ev) return 0;
    // The item bar sees events first and may use them up. Repaints and moves during a captured
    // drag go past it, so a drag isn't interrupted when the pointer crosses the bar.
    if (ev->type != E_UPDATE && !(ev->type == E_MOUSE_MOVE && doc->mouseCaptured) && doc->window)
        if (const auto bar = ui_services().barHandleEvent; bar && bar(doc->window, ev)) return 1;
    EVENT mouse{};
    const bool tablet = unwrapTablet(ev, &mouse);
    // The copy lives in this function, so the rest of the dispatch sees an ordinary mouse event
    // and only the tablet flag tells them apart.
    if (tablet) ev = &mouse;
    m.tabletEvent = tablet;
    int handled = 0;
    switch (ev->type) {
        // Only widens the object's rectangle; the result stays 0, so the repaint is still left to
        // the caller.
        case E_UPDATE:
            // The loops reach beyond the object's box: any part of the view the repaint covers
            // has them drawn again.
            if (DocObject* obj = cfile_editedObject(doc)) obj->windowRect = doc->viewRect;
            break;
        case E_MOUSE_DOWN:
            handled = mouseDown(doc, ev, tablet);
            break;
        case E_MOUSE_UP:
            handled = mouseUp(doc, ev, tablet);
            break;
        case E_MOUSE_MOVE:
            handled = mouseMove(doc, ev, tablet);
            break;
        case E_MOUSE_DBL:
            handled = doubleClick(doc, ev, tablet);
            break;
        case E_CHAR:
            handled = keyEvent(doc, ev);
            break;
        case E_COMMAND:
            handled = node_menuCommand(doc, int32_t(ev->v.cmd.tag));
            break;
        default:
            break;
    }
    m.tabletEvent = 0;
    return handled;
}

// 1 means the command was carried out or answered here; 0 hands it back to the caller, as with
// undo and redo outside the drawing of a loop.
int16_t node_menuCommand(Document* doc, int32_t command) {
    NodeEditState* st = stateOf(doc);
    if (!doc || !st) return 0;
    switch (command) {
        case 513:
            // While a loop is captured its points are taken back one by one.
            if (doc->dragOperation != NODE_OP_CAPTURE || st->drawLoop < 0) return 0;
            node_drawUndoPoint(doc);
            return 1;
        case 514:
            // Redo needs a taken-back point in the history: with the position at 3 and the top at
            // 5 it runs, at 5 of 5 it doesn't.
            if (doc->dragOperation != NODE_OP_CAPTURE || st->drawHistoryPos >= st->drawHistoryTop)
                return 0;
            node_drawRedoPoint(doc);
            return 1;
        case 516:
        case 517:
            // 516 selects every point and 517 none; the comparison supplies the 1 or 0.
            selectAll(doc, command == 516);
            return 1;
        case 521:
        case 522:
            // Cutting (521) is copying followed by the deletion below, so the copy has to be made
            // while the points still exist. Copying alone (522) stops before the fall-through.
            clip_copyNodeSelection(doc);
            docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
            if (command == 522) return 1;
            [[fallthrough]];
        case 524:
            node_deleteCmd(doc);
            docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
            return 1;
        case 523: {
            // The pasted loops are drawn with all the others after it.
            NodeScreenHooks& hooks = node_screenHooks();
            // The old value is put back afterwards rather than 0, because the hold may already
            // have been on when the command came.
            const int16_t held = hooks.held;
            node_drawLoops(doc, -1, 1, 1);
            hooks.held = 1;
            clip_pasteNodeSelection(doc);
            hooks.held = held;
            node_drawLoops(doc, -1, 1, 1);
            return 1;
        }
        case 1548: {
            // The loops are taken off under the old setting and drawn under the new one, so the
            // switch has to lie between the two calls.
            node_drawLoops(doc, -1, 0, 1);
            node_modeModule().digiGlobal ^= 1;
            cfg_saveSettings();
            node_drawLoops(doc, -1, 0, 1);
            return 1;
        }
        case 1549:
            node_fitSizeDialog(doc, 1);
            return 1;
        case 1540:
            node_thinOutCmd(doc);
            docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
            return 1;
        case 1537:
        case 1538:
        case 1539:
        case 1541:
        case 1543:
        case 1544:
            unavailable("this command");
            return 1;
        default:
            return 0;
    }
}
