/*
 * Turns the toolkit events of a document window into work on its document. app_document_win_cb
 * offers an event to the edit hook, the item bar and the window list, then to ownEvent, and passes
 * commands and keys on to the menu dispatcher and keyEvent. Mouse handling is a state machine over
 * press, move, release and doubleClick, which share the document's mouseCaptured, dragOperation
 * and hitHandle and the view module's pendingClick, cancelNextRelease and rightButton. A press in
 * the drawing area first counts as a possible click; moving beyond the slop gives the click up,
 * and the next move starts a drag.
 */
#include "shell/ui/doc_window_events.h"

#include <cstdlib>

#include "core/debug_trace.h"
#include "core/ui/debug_dialog.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_paint.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"
#include "fonts/ui/text_editor.h"
#include "output/plot_state.h"
#include "shell/ui/app.h"
#include "shell/ui/app_reports.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

namespace {

constexpr int32_t kRedrawCommand = 1028;
constexpr int32_t kDeleteCommand = 524;
// The hit codes as startDrag reads them: -1 asks for a rubber band, 0 to 7 are handles that scale
// or transform, and 8 is the inside of the selection, which moves it.
constexpr int32_t kHandleInside = 8;
constexpr int16_t kGrabCursor = 129;

// The toolkit's key codes of the system, in this layer's key mapping.
constexpr int kKeyScreenCache = K_F1 + 11;   // F12; with Shift and Ctrl the debug window
constexpr int kKeyAbout = K_F1;              // with Shift
constexpr int kKeySmoothCurves = K_F1 + 10;  // F11

// Tablet events of the digitising loop, handled as the mouse's.
enum : int { E_TABLET_DOWN = 70, E_TABLET_UP = 71, E_TABLET_DBL = 73 };

bool inRect(PNT p, Rect16 r) {
    return coord_pointInRect(p.h, p.v, r) != 0;
}

// While the plot window shows this document's job, the window takes no clicks and cannot close.
bool plotWindowOn(const Document* doc) {
    // All three must hold: a plot window is open, a plot state exists and its source is this
    // document. A job of another document does not block this window.
    const PlotModule& plot = plot_module();
    const PlotState* state = plot_state();
    return plot.plotWindowData.window && state && state->sourceDocument == doc;
}

bool isPress(int type) {
    return type == E_MOUSE_DOWN || type == E_TABLET_DOWN;
}
bool isRelease(int type) {
    return type == E_MOUSE_UP || type == E_TABLET_UP;
}
bool isDouble(int type) {
    return type == E_MOUSE_DBL || type == E_TABLET_DBL;
}
// ownEvent relies on this set: once presses, releases and double-clicks are sorted out, what
// remains is a move.
bool isMouse(int type) {
    return isPress(type) || isRelease(type) || isDouble(type) || type == E_MOUSE_MOVE;
}

// Tests the meanings of a press in order: placing a new object, toolbox, rulers, drawing area. The
// order matters, because a press that one of them takes must not reach the next.
void press(Document* doc, WINDOW win, const EVENT* ep) {
    ViewModule& m = view_module();
    // The click that places a new object that follows the mouse.
    if (doc->placementPending && doc->dragOperation == TRACK_MOVE) {
        view_trackCursorPosition(doc, ep);
        tool_endMove(doc);
        // The press itself completes the move, so capture ends here and the release that follows
        // is marked to be skipped.
        doc->mouseCaptured = 0;
        m.cancelNextRelease = 1;
        return;
    }
    // A further press during an interaction, such as the other button, is ignored, so the start
    // point and modifier keys of the first one stay valid.
    if (doc->mouseCaptured) return;
    const PNT p = ep->v.mouse.where;
    const bool right = ep->v.mouse.button == 1;
    // Stays set until the right button's release and keeps move from starting a drag meanwhile.
    if (right) m.rightButton = 1;
    m.cancelNextRelease = 0;
    doc->shiftDown = ep->v.mouse.shift;
    doc->controlDown = ep->v.mouse.control;
    if ((doc->viewFlags & VIEW_F_TOOLBAR) && !right) {
        // A result below 1 means that no button was hit, and the press goes on to the rulers and
        // the drawing area.
        const int32_t button = tool_hitToolbox(doc, ep);
        if (button >= 1) {
            if (doc->mode & DOC_MODE_TEXT_EDIT)
                tool_selectTextSubTool(doc, tool_setTool(doc, button));
            else
                tool_select(doc, tool_setTool(doc, button));
            return;
        }
    }
    if ((doc->viewFlags & VIEW_F_RULERS) &&
        (inRect(p, doc->hRulerRect) || inRect(p, doc->vRulerRect))) {
        view_trackCursorPosition(doc, ep);
        // 0 stands for the horizontal ruler and 1 for the vertical one. The pointer is captured
        // only if a margin drag really begins, but a press on a ruler ends here either way.
        if (!right && tool_beginMarginDrag(doc, inRect(p, doc->hRulerRect) ? 0 : 1)) {
            doc->mouseCaptured = 1;
            xvt_win_trap_pointer(win);
        }
        return;
    }
    if (!inRect(p, doc->viewRect)) return;
    doc->mouseCaptured = 1;
    view_trackCursorPosition(doc, ep);
    if (right) {
        if (doc->mode & DOC_MODE_TEXT_EDIT)
            tool_selectTextTool(doc);
        else
            tool_openToolPalette(doc);
        xvt_win_trap_pointer(win);
        return;
    }
    if (doc->tool == TOOL_MEASURE) {
        tool_beginMeasure(doc);
    } else if (doc->tool == TOOL_TEXT) {
        // Text editing does not run as a drag, so the capture set above is given up again and the
        // pointer is not trapped here.
        doc->mouseCaptured = 0;
        if (!(doc->mode & DOC_MODE_TEXT_EDIT)) text_editBegin(doc);
        return;
    } else if (!doc->dragOperation) {
        // Point16 takes the vertical value first. pressPoint is in window coordinates and serves
        // the slop test in move, while pressX and pressY keep the tracked cursor position.
        doc->pressPoint = Point16{p.v, p.h};
        doc->pressX = doc->cursorX;
        doc->pressY = doc->cursorY;
        m.pendingClick = 1;
        // Kept for startDrag, so that a drag acts on what lay under the press and not on what the
        // cursor has reached since.
        doc->hitHandle = sel_hitHandle(doc, 1);
        const ToolDef* row = tool_currentRow(doc);
        if (doc->hitHandle == kHandleInside && row && row->move)
            xvt_win_set_cursor(win, CURSOR(kGrabCursor));
    }
    xvt_win_trap_pointer(win);
}

// The running interaction's end, by its state.
void endInteraction(Document* doc) {
    // Operations without a case of their own count as transforms of the first selected object.
    // dragOperation is cleared last, so it still names the operation while the end function runs.
    DocObject* first = doc->selection;
    switch (doc->dragOperation) {
        case TRACK_MARGIN_LINE:
            tool_endMarginDrag(doc);
            break;
        case TRACK_MEASURE:
            tool_endMeasure(doc);
            break;
        case TRACK_MOVE:
            tool_endMove(doc);
            break;
        default:
            tool_endTransform(doc, first);
            break;
    }
    doc->dragOperation = TRACK_NONE;
}

void release(Document* doc, const EVENT* ep) {
    ViewModule& m = view_module();
    // Done before the early returns, so a skipped or uncaptured release of the right button clears
    // the note as well.
    if (ep->v.mouse.button == 1) m.rightButton = 0;
    // The flag is used up here, so it skips one release only: the one after a placing click or
    // after a double-click on a selection.
    if (m.cancelNextRelease) {
        m.cancelNextRelease = 0;
        return;
    }
    if (!doc->mouseCaptured) return;
    // The pointer and the capture are given back before the interaction is finished, so the end
    // functions run with mouseCaptured at 0.
    xvt_win_release_pointer();
    doc->mouseCaptured = 0;
    doc->shiftDown = ep->v.mouse.shift;
    doc->controlDown = ep->v.mouse.control;
    if (doc->dragOperation == TRACK_FLYOUT) {
        // The release closes the innermost palette; a nested one closes its parent too.
        const ToolModule& tm = tool_module();
        if (tm.depth > 0 && tm.levels[tm.depth - 1].close) tm.levels[tm.depth - 1].close(doc);
        // The loop relies on tool_closeFlyout lowering the depth with each call.
        while (tool_module().depth > 0)
            tool_closeFlyout(doc);
        tool_setCursor(doc);
        return;
    }
    tool_setCursor(doc);
    view_trackCursorPosition(doc, ep);
    // Still set only if the cursor never left the slop, which also means that no drag was started.
    if (m.pendingClick) {
        // A click without a drag selects what lies under the cursor.
        m.pendingClick = 0;
        const ToolDef* row = tool_currentRow(doc);
        if (row && row->clickSelect && (doc->mode & DOC_MODE_EDIT)) {
            if (sel_selectAtCursor(doc)) sel_drawHandles(doc, doc->selection, nullptr);
            menu_updateDocumentMenus(doc);
        }
    } else if (doc->rubberBand) {
        tool_endRubberBand(doc);
    } else if (doc->dragOperation) {
        endInteraction(doc);
    }
    if (doc->viewFlags & VIEW_F_STATUS) view_updateStatusLine(doc);
}

// The drag starts on the first move after the click was given up.
void startDrag(Document* doc) {
    // Reads the hit kept by press. Hit 3 with a selection and a row without handleScale tries
    // tool_beginTransform, and if that declines, the drag becomes a rubber band. Hit 3 without a
    // selection starts nothing.
    const ToolDef* row = tool_currentRow(doc);
    DocObject* first = doc->selection;
    const int32_t hit = doc->hitHandle;
    bool band = hit == -1;
    if (hit >= 0 && hit < kHandleInside && first) {
        if (row && row->handleScale)
            tool_beginScale(doc, first);
        else if (!tool_beginTransform(doc, first))
            band = true;
    } else if (hit == kHandleInside) {
        if (row && row->move)
            tool_beginMove(doc);
        else
            band = true;
    }
    // Even then the current tool must allow a rubber band; without a tool row nothing starts.
    if (band && row && row->rubberBand) tool_beginRubberBand(doc);
}

// The cases mirror those of endInteraction. An operation added to one and not to the other would
// be tracked or ended as a transform.
void trackInteraction(Document* doc) {
    switch (doc->dragOperation) {
        case TRACK_MARGIN_LINE:
            tool_trackMarginDrag(doc);
            break;
        case TRACK_MEASURE:
            tool_trackMeasure(doc);
            break;
        case TRACK_MOVE:
            tool_trackMove(doc);
            break;
        default:
            tool_trackTransform(doc, doc->selection);
            break;
    }
}

void move(Document* doc, WINDOW win, const EVENT* ep) {
    ViewModule& m = view_module();
    // Moves count only while this window has the focus, so passing over a window in the background
    // changes nothing.
    if (xvt_scr_get_focus_vobj() != win) return;
    const PNT p = ep->v.mouse.where;
    // Handled before the rectangle test, so an open palette follows the cursor outside the drawing
    // area too. The same holds for the margin line below.
    if (doc->mouseCaptured && doc->dragOperation == TRACK_FLYOUT) {
        const ToolModule& tm = tool_module();
        if (tm.depth > 0 && tm.levels[tm.depth - 1].track) tm.levels[tm.depth - 1].track(doc, p);
        return;
    }
    if (doc->mouseCaptured && doc->dragOperation == TRACK_MARGIN_LINE) {
        view_trackCursorPosition(doc, ep);
        tool_trackMarginDrag(doc);
        return;
    }
    // The result is not used here. The mode is compared as a whole, so any further mode bit keeps
    // the call from being made.
    if (!doc->mouseCaptured && doc->mode == DOC_MODE_EDIT) sel_hitHandle(doc, 0);
    if (!inRect(p, doc->viewRect) && !doc->placementPending) {
        if (!doc->mouseCaptured) {
            xvt_win_set_cursor(win, CURSOR_ARROW);
            // Makes the next move inside the drawing area set the tool's cursor again.
            doc->cursorSet = 0;
        }
        return;
    }
    // A repeated event at the same point is dropped, except while a new object waits to be placed:
    // it must attach itself even if the mouse has not moved.
    if (p.v == doc->cursorPoint.v && p.h == doc->cursorPoint.h && !doc->placementPending) return;
    if (!doc->cursorSet) {
        tool_setCursor(doc);
        doc->cursorSet = 1;
    }
    view_trackCursorPosition(doc, ep);
    if (doc->viewFlags & VIEW_F_STATUS) view_updateStatusLine(doc);
    if (doc->placementPending) {
        // A new object follows the mouse until the click that places it.
        if (doc->dragOperation != TRACK_MOVE) {
            // The capture starts here without a press. Once dragOperation is TRACK_MOVE, later
            // moves track the object and press treats the next click as the placing one.
            doc->mouseCaptured = 1;
            tool_beginMove(doc);
        } else {
            tool_trackMove(doc);
        }
        return;
    }
    if (!doc->mouseCaptured) return;
    if (m.pendingClick) {
        // Each axis is tested alone, and a distance equal to VIEW_CLICK_SLOP still counts as a
        // click. The move that exceeds it only clears the flag; the one after it reaches
        // startDrag.
        if (std::abs(p.h - doc->pressPoint.h) > VIEW_CLICK_SLOP ||
            std::abs(p.v - doc->pressPoint.v) > VIEW_CLICK_SLOP)
            m.pendingClick = 0;
        return;
    }
    if (doc->dragOperation)
        trackInteraction(doc);
    else if (doc->rubberBand)
        tool_trackRubberBand(doc);
    else if (!m.rightButton)
        startDrag(doc);
}

void doubleClick(Document* doc, const EVENT* ep) {
    ViewModule& m = view_module();
    doc->mouseCaptured = 0;
    if (!inRect(ep->v.mouse.where, doc->viewRect)) return;
    if (doc->tool == TOOL_ZOOM) {
        // The tool in use before zooming returns first, then the earlier view. Pending events are
        // handled at once, so a queued repaint need not wait for the handler to return.
        tool_select(doc, doc->previousTool);
        view_showPreviousView(doc);
        xvt_app_process_pending_events();
        return;
    }
    if (!(doc->mode & DOC_MODE_EDIT) || !doc->selection) return;
    // Taken before sel_clear, which empties the selection. Only this object is added back, so the
    // double-click narrows a larger selection to its first object.
    DocObject* first = doc->selection;
    doc->prevSelection = first;
    m.cancelNextRelease = 1;
    sel_clear(doc);
    sel_add(doc, first, 1);
    sel_drawHandles(doc, first, nullptr);
    view_trackCursorPosition(doc, ep);
    // Tested after the selection was narrowed: a point that lay inside the old selection but not
    // inside this object opens no properties.
    if (sel_hitHandle(doc, 0) == kHandleInside) obj_editProperties(doc, first);
}

// The window's own events.
void ownEvent(Document* doc, WINDOW win, EVENT* ep) {
    // Blocks only closing and the mouse. Focus, size, repaint and scroll events are still served
    // while the plot window shows the job.
    const bool plotted = plotWindowOn(doc);
    switch (ep->type) {
        case E_DESTROY:
            doc_destroy(doc);
            return;
        case E_FOCUS:
            if (ep->v.active.active) {
                doc_activateWindow(win);
                menu_updateDocumentMenus(doc);
            } else {
                // Losing the focus drops a rubber band without calling tool_endRubberBand.
                doc->rubberBand = 0;
            }
            return;
        case E_SIZE:
            // The first size event is only noted. Later ones take the focus, raise the window,
            // drop the cached pictures and redraw.
            if (!doc->sizedOnce) {
                doc->sizedOnce = 1;
                return;
            }
            xvt_scr_set_focus_vobj(win);
            xvt_vobj_raise(win);
            view_invalidateObjectCache(doc, nullptr);
            menu_dispatchCommand(win, kRedrawCommand, false, false);
            return;
        case E_UPDATE:
            view_paintWindow(win, &ep->v.update.rct);
            return;
        case E_CLOSE:
            if (!plotted) doc_close(doc);
            return;
        case E_HSCROLL:
        case E_VSCROLL:
            view_scrollEvent(doc, ep);
            return;
        default:
            break;
    }
    if (!isMouse(ep->type) || plotted) return;
    if (isPress(ep->type))
        press(doc, win, ep);
    else if (isRelease(ep->type))
        release(doc, ep);
    else if (isDouble(ep->type))
        doubleClick(doc, ep);
    else
        move(doc, win, ep);
}

// The keys of every document window; true when the key ends the handling.
bool keyEvent(WINDOW win, const EVENT* ep) {
    // The keys below act on the current document, which need not be the one of the window that got
    // the key. That one, own, has the first say through tool_keyEvent and supplies the tool,
    // selection and plot tests.
    Document* current = doc_module().currentDocument;
    auto* own = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
    const int ch = ep->v.chr.ch;
    const bool shift = ep->v.chr.shift, control = ep->v.chr.control;
    if (own && tool_keyEvent(own, ep)) return true;
    // Space toggles between TOOL_SELECT and the previous tool, whose number is passed negated: a
    // previousTool of 5 gives -5.
    if (ch == ' ' && current) {
        if (own && own->tool == TOOL_SELECT)
            tool_select(current, -current->previousTool);
        else
            tool_select(current, TOOL_SELECT);
        return true;
    }
    // Must stand before the plain F12 test, which ignores Shift and Ctrl. With tracing off, the
    // combination falls through and toggles the screen cache like F12 alone.
    if (ch == kKeyScreenCache && shift && control && dbg_switches().traceOn) {
        dbg_showDebugWindow();
        return true;
    }
    if (ch == kKeyAbout && shift) app_showAboutBox();
    if (ch == kKeyScreenCache && current)
        doc_setScreenCache(current, current->screenCacheMode == 0 ? 1 : 0);
    if (ch == kKeySmoothCurves && current) {
        // The cached pictures show the old curve style, so they are dropped before the redraw.
        current->viewFlags ^= VIEW_F_SMOOTH_CURVES;
        view_invalidateObjectCache(current, nullptr);
        view_invalidateDrawing(current, 0);
    }
    if (ch == K_DEL && current && own && own->selectionCount)
        menu_dispatchCommand(current->window, kDeleteCommand, false, false);
    if ((ch == K_TAB || ch == K_ENTER) && current && !(own && plotWindowOn(own))) {
        if (ch == K_TAB)
            sel_selectNext(current, shift ? 0 : 1);
        else if (current->selection)
            obj_editProperties(current, current->selection);
    }
    return false;
}

}  // namespace

long app_document_win_cb(WINDOW win, EVENT* ep) {
    auto* doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
    // The handler rests on the window's data being its document; without it there is nothing to
    // act on.
    if (!doc || !ep) return 0;
    const AppReportsShown shown(app_state().eventDepth);
    ViewModule& m = view_module();
    // The destructor lowers repaintDepth on whichever return is taken, so the early returns below
    // cannot leave it raised. It holds the view module and not the document, so it still works
    // after E_DESTROY.
    struct Depth {
        bool counted;
        ViewModule& m;
        ~Depth() {
            if (counted) --m.repaintDepth;
        }
    } depth{ep->type == E_UPDATE, m};
    if (depth.counted) ++m.repaintDepth;

    // A running edit mode comes before everything else, and a nonzero answer ends the event.
    if (doc->editHook && doc->editHook(doc, ep)) return 0;
    // A shown nudge ends with any other event.
    if (tool_module().nudgeActive && ep->type != E_CHAR && ep->type != E_UPDATE &&
        ep->type != E_MOUSE_MOVE)
        tool_keyEvent(doc, ep);
    // Moves skip the item bar while the mouse is captured, so a drag that crosses the bar is not
    // interrupted.
    if (ep->type != E_MOUSE_MOVE || !doc->mouseCaptured)
        if (bar_handleEvent(win, ep)) return 0;
    if (doc_windowListEvent(win, ep)) return 0;
    if (doc->window == win) {
        ownEvent(doc, win, ep);
        // The document is gone after this event, so nothing below may run.
        if (ep->type == E_DESTROY) return 0;
    }
    if (ep->type == E_COMMAND)
        menu_dispatchCommand(win, int32_t(ep->v.cmd.tag), ep->v.cmd.shift, ep->v.cmd.control);
    else if (ep->type == E_CHAR)
        keyEvent(win, ep);
    return 0;
}
