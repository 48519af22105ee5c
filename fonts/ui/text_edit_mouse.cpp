// The mouse in the drawing area while a text is edited in place.
#include <cmath>
#include <cstdlib>

#include "document/doc_view.h"
#include "fonts/text_edit.h"
#include "fonts/text_edit_tools.h"
#include "fonts/ui/text_edit_bar.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_editor.h"

namespace {

constexpr double kDegToRad = 0.017453292519;
constexpr int kClickSlop = 3;  // pixels the pointer may move before a press becomes a drag

// The corners may come in either order, because the function swaps them in its own copy. The edges
// count as inside: with left 10 and right 50, both 10 and 50 hit.
bool inRect(PNT p, Rect16 r) {
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    return p.h >= r.left && p.h <= r.right && p.v >= r.top && p.v <= r.bottom;
}

// The sub-tools whose presses in the drawing area the editor takes: the text cursor and drags.
bool ownTool(int32_t tool) {
    return tool == TEXT_TOOL_CURSOR || tool == TEXT_TOOL_MOVE || tool == TEXT_TOOL_SLANT ||
           tool == TEXT_TOOL_LINE_SPACING;
}

// Window points take the vertical coordinate first. The world position stored here is what the hit
// test and the tools' drags read, so it has to be refreshed before any of them runs.
void trackCursor(Document* doc, PNT p) {
    doc->cursorPoint = Point16{p.v, p.h};
    WorldPoint w{};
    coord_windowToWorld(&w, doc, Point16{p.v, p.h});
    doc->cursorX = w.x;
    doc->cursorY = w.y;
}

void mouseDown(Document* doc, const EVENT* ev) {
    TextEditorModule& m = texted_module();
    const PNT p = ev->v.mouse.where;
    m.buttonHeld = true;
    doc->mouseCaptured = 1;
    doc->shiftDown = ev->v.mouse.shift;
    doc->controlDown = ev->v.mouse.control;
    trackCursor(doc, p);
    // A press while a drag is running leaves the press point alone, since the drag measures its
    // displacement from there.
    if (doc->dragOperation == 0) {
        m.pressPoint = Point16{p.v, p.h};
        doc->pressPoint = m.pressPoint;
        doc->pressX = doc->cursorX;
        doc->pressY = doc->cursorY;
        m.clickPending = true;
        m.selecting = false;
        // Only the text cursor acts on the press itself; the other sub-tools wait until mouseMove
        // sees a real drag.
        if (doc->tool == TEXT_TOOL_CURSOR) text_editMouseDown(doc);
    }
    // Trapping the pointer keeps the moves and the release coming to this window when the mouse
    // leaves it; mouseUp gives it back.
    xvt_win_trap_pointer(static_cast<WINDOW>(doc->window));
}

void mouseMove(Document* doc, const EVENT* ev) {
    TextEditorModule& m = texted_module();
    const PNT p = ev->v.mouse.where;
    trackCursor(doc, p);
    // Each axis is tested by itself: 3 pixels aside are still a click, 4 are a drag. Once ended,
    // the click stays ended until the next press, so moving back to the press point goes on
    // dragging.
    if (m.clickPending && (std::abs(p.h - m.pressPoint.h) > kClickSlop ||
                           std::abs(p.v - m.pressPoint.v) > kClickSlop))
        m.clickPending = false;
    if (m.clickPending) return;
    if (doc->tool == TEXT_TOOL_CURSOR) {
        text_editDragSelect(doc);
        return;
    }
    // The first step goes out as a drag start. When the tool accepts it, dragOperation becomes
    // nonzero and later moves track; a refused start is tried again at the next move, from the
    // same press point.
    text_editToolAction(doc, doc->tool,
                        doc->dragOperation ? TEXT_TOOL_STEP_TRACK : TEXT_TOOL_STEP_DRAG);
}

void mouseUp(Document* doc, const EVENT* ev) {
    TextEditorModule& m = texted_module();
    xvt_win_release_pointer();
    m.buttonHeld = false;
    m.clickPending = false;
    m.selecting = false;
    doc->mouseCaptured = 0;
    // The release point is stored before the drag ends, because the end steps compute their result
    // from the cursor.
    trackCursor(doc, ev->v.mouse.where);
    if (doc->dragOperation)
        text_editToolAction(doc, doc->tool, TEXT_TOOL_STEP_END);
    else if (doc->tool == TEXT_TOOL_CURSOR)
        text_editMouseUp(doc);
    text_editUpdateBar(doc);
}

void doubleClick(Document* doc, const EVENT* ev) {
    TextEditorModule& m = texted_module();
    // With buttonHeld cleared, text_editMouseEvent takes no moves or release until the next press,
    // so they cannot change the selected word.
    m.buttonHeld = false;
    doc->mouseCaptured = 0;
    if (doc->tool != TEXT_TOOL_CURSOR || ev->v.mouse.control) return;
    text_editSelectWord(doc);
    text_editUpdateBar(doc);
}

}  // namespace

void text_editMouseDown(Document* doc) {
    TextEditorModule& m = texted_module();
    if (!doc || doc != m.doc || !m.object) return;
    // The press takes the highlight away and places the caret.
    TextEditState* s = m.object->kindData.text.editState;
    // Drawing the highlight a second time removes it, so this must come while the flag and the
    // range are still the old ones.
    text_editDrawSelection(doc);
    s->flags &= ~TEXT_EDIT_HAS_SELECTION;
    text_hideCaret();
    text_editHitTest(doc);
    if (s->flags & TEXT_EDIT_HAS_SELECTION) text_editDrawSelection(doc);
}

void text_editDragSelect(Document* doc) {
    TextEditorModule& m = texted_module();
    if (!doc || doc != m.doc || !m.object) return;
    // A drag with the text cursor selects from where it was pressed.
    TextEditState* s = m.object->kindData.text.editState;
    // The first move of a drag fixes the anchor. Without a selection it is the caret index left by
    // the press, so pressing at 4 and dragging to 9 selects from 4 to 9; an existing selection
    // keeps its anchor.
    if (!m.selecting) {
        m.selecting = true;
        if (!(s->flags & TEXT_EDIT_HAS_SELECTION)) s->anchor = s->index;
        s->flags |= TEXT_EDIT_HAS_SELECTION;
    }
    const int32_t before = s->index;
    text_editDrawSelection(doc);
    text_editHitTest(doc);
    s->flags |= TEXT_EDIT_HAS_SELECTION;
    text_editDrawSelection(doc);
    if (before != s->index) text_editUpdateBar(doc);
}

void text_editMouseUp(Document* doc) {
    if (doc && doc == texted_module().doc) text_showCaret();
}

void text_editSelectWord(Document* doc) {
    TextEditorModule& m = texted_module();
    if (!doc || doc != m.doc || !m.object) return;
    text_hideCaret();
    text_editDrawSelection(doc);
    if (text_editSelectWord(m.object)) text_editDrawSelection(doc);
    text_showCaret();
}

void text_editHitTest(Document* doc) {
    TextEditorModule& m = texted_module();
    if (!doc || doc != m.doc || !m.object) return;
    DocObject* obj = m.object;
    // Placing the caret with the mouse ends the typing's undo step.
    text_editEndUndoStep(obj);
    // The world point into the text's frame: the inverse of the rotation after the slant's shear.
    const double th = obj->rotation * kDegToRad, t = std::tan(-obj->slant * kDegToRad);
    // With a rotation of 90 degrees and no slant, a cursor 2 above the text's position has dx 0
    // and dy 2, which gives rx 2 and ry 0: a point 2 along the line.
    const double dx = doc->cursorX - obj->posX, dy = doc->cursorY - obj->posY;
    const double c = std::cos(th), s = std::sin(th);
    const double rx = c * dx + s * dy, ry = -s * dx + c * dy;  // rotated back
    const double x = obj->posX + rx - t * ry, y = obj->posY + ry;
    text_editHitPoint(obj, static_cast<int32_t>(x * 1000.0), static_cast<int32_t>(y * 1000.0),
                      doc->controlDown != 0);
}

int text_editMouseEvent(Document* doc, EVENT* ev) {
    TextEditorModule& m = texted_module();
    if (!doc || !ev || doc != m.doc || !m.object) return 0;
    const PNT p = ev->v.mouse.where;
    switch (ev->type) {
        case E_MOUSE_DOWN:
            if (ev->v.mouse.button == 1) {
                m.rightButton = true;
                return 0;  // the text set's palette
            }
            if (m.buttonHeld) return 1;
            if (!inRect(p, doc->viewRect) || doc->mouseCaptured) return 0;
            // The zoom's rubber band is the window's own.
            if (!ownTool(doc->tool)) return 0;
            mouseDown(doc, ev);
            return 1;
        case E_MOUSE_UP:
            if (ev->v.mouse.button == 1) m.rightButton = false;
            // Only buttonHeld decides here, not the place, so a drag released outside the view
            // still ends properly.
            if (!m.buttonHeld) return 0;
            mouseUp(doc, ev);
            return 1;
        case E_MOUSE_MOVE:
            if (!m.buttonHeld) return 0;
            mouseMove(doc, ev);
            return 1;
        case E_MOUSE_DBL:
            if (!inRect(p, doc->viewRect)) return 0;
            if (doc->tool != TEXT_TOOL_CURSOR) return 0;
            doubleClick(doc, ev);
            return 1;
        default:
            return 0;
    }
}
