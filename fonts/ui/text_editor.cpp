/*
 * Runs the in-place edit of one text object at a time, with everything about it held in one module
 * record. text_editBegin loads the selected or a new text into an edit state, installs
 * text_edit_win_cb as the document's hook and swaps in the editor's menu, bar and tools. The hook
 * then turns window events into keys, commands, mouse handling and caret blinking. text_editEnd
 * goes through finishEdit, which writes the text back or deletes it, records the undo and lets
 * leaveMode clear the record. A non-null gModule.doc means an edit is running, and most entry
 * points test it first.
 */
#include "fonts/ui/text_editor.h"

#include <cmath>
#include <cstring>

#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/clip_commands.h"
#include "document/ui/doc_reports.h"
#include "fonts/text_edit.h"
#include "fonts/text_edit_tools.h"
#include "fonts/ui/text_edit_bar.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_edit_tools.h"
#include "platform/codepage.h"

namespace {

TextEditorModule gModule{};

// Null when no edit runs, so callers use it both as the accessor and as the test for a running
// edit.
TextEditState* editState() {
    return gModule.object ? gModule.object->kindData.text.editState : nullptr;
}

void swapMenu(Document* doc, long target, long source) {
    if (doc->window && ui_services().menuCopyItem)
        ui_services().menuCopyItem(doc->window, target, source);
}

// The editor's key codes from the toolkit's.
int32_t editorKey(int ch, bool control) {
    switch (ch) {
        case K_UP:
            return TEXT_KEY_UP;
        case K_DOWN:
            return TEXT_KEY_DOWN;
        case K_LEFT:
            return TEXT_KEY_LEFT;
        case K_RIGHT:
            return TEXT_KEY_RIGHT;
        case K_PREV:
            return TEXT_KEY_PAGE_UP;
        case K_NEXT:
            return TEXT_KEY_PAGE_DOWN;
        case K_HOME:
            return control ? TEXT_KEY_TEXT_START : TEXT_KEY_LINE_START;
        case K_END:
            return control ? TEXT_KEY_TEXT_END : TEXT_KEY_LINE_END;
        case K_INS:
            return TEXT_KEY_INSERT;
        default:
            break;
    }
    // The named keys have left through the switch by now; what remains from K_F1 upwards keeps its
    // distance from it, so K_F1 + 2 becomes TEXT_KEY_FUNCTION + 2.
    if (ch >= K_F1) return TEXT_KEY_FUNCTION + (ch - K_F1);
    if (ch < 256) return ch;
    // Other characters in the ANSI code page the editor converts from; none without a byte.
    const int ansi = cp_unicodeToAnsi(static_cast<char32_t>(ch));
    // 0 stands for no key: text_edit_win_cb then swallows the event without touching the text.
    return ansi < 0 ? 0 : ansi;
}

// Undoes what text_editBegin set up on the document. The timer's id lives in gModule, so the caret
// has to be destroyed before the record is cleared, or the timer would go on ticking with nobody
// knowing its id.
void leaveMode(Document* doc) {
    text_editFreeBar(doc);
    doc->mode &= ~DOC_MODE_TEXT_EDIT;
    doc->editHook = nullptr;
    swapMenu(doc, TEXT_MENU_TEXT, TEXT_MENU_OBJECTS);
    text_editUseToolSet(doc, false);
    text_destroyCaret();
    gModule = TextEditorModule{};
    textedit_module().changing = nullptr;
    textedit_module().changed = nullptr;
}

// An arc, a distortion or a perspective goes when the text is edited in place: 1 to go on.
bool dropModifications(DocObject* obj) {
    // A null object, meaning a new text, passes without a question, and so does an arc angle
    // within 0.001 of zero, which counts as no arc.
    if (!obj || (std::fabs(obj->kindData.text.arcAngle) <= 0.001 && !obj->distortionOn &&
                 !obj->perspectiveOn))
        return true;
    char text[256];
    xvt_res_get_str(TEXT_STR_DROP_MODIFICATIONS, text, sizeof text);
    return ui_askYesNo(1, "%s", text) == 1;
}

}  // namespace

TextEditorModule& texted_module() {
    return gModule;
}
// Releases the timer and forgets the edit without storing anything; the document's mode and hook
// are not touched. Ending an edit is the job of text_editEnd.
void texted_resetModule() {
    text_destroyCaret();
    gModule = TextEditorModule{};
}

int text_createCaret(Document* doc) {
    // One timer at a time: a second one would overwrite the first id, which could then no longer
    // be destroyed. Since 0 means no timer, a result of 0 or less counts as failure;
    // text_editBegin goes on regardless, just without blinking.
    if (gModule.timer || !doc || !doc->window) return 0;
    const long timer = xvt_timer_create(static_cast<WINDOW>(doc->window), TEXT_CARET_BLINK_MS);
    if (timer <= 0) return 0;
    gModule.timer = timer;
    return 1;
}

void text_destroyCaret() {
    if (gModule.timer) xvt_timer_destroy(gModule.timer);
    gModule.timer = 0;
}

int text_editBegin(Document* doc) {
    if (!doc) return 0;
    DocObject* obj = doc->selection;
    if ((obj && obj->kind != OBJ_KIND_TEXT) || gModule.doc) {
        sys_beep();
        return 0;
    }
    if (obj && obj->kindData.text.editState) return 0;
    if (!dropModifications(obj)) return 0;
    // Read before obj_new and the selection change can touch the flag, so that an abandoned new
    // text can put it back as it was.
    const int32_t modifiedBefore = (doc->flags & DOC_F_MODIFIED) ? 1 : 0;
    const bool created = !obj;
    if (created) {
        obj = obj_new(doc, OBJ_KIND_TEXT);
        if (!obj) return 0;
        sel_clear(doc);
        sel_add(doc, obj, 1);
        obj->posY = doc->cursorY;
        obj->posX = doc->cursorX;
    }
    // Has to come before the load and before the arc, distortion and perspective are cleared
    // below, while the object still is as the user left it.
    if (!created) text_editUndoBeginEdit(doc, obj);
    const TextEditResult loaded = text_editLoad(obj);
    if (loaded != TEXT_EDIT_DONE) {
        text_editUndoCancelEdit(doc, obj);
        if (loaded == TEXT_EDIT_ERR_TOO_LONG) ui_messageId(TEXT_STR_TOO_LONG);
        if (created) {
            obj_delete(doc, obj, 1, 1);
            doc_setModified(doc, int16_t(modifiedBefore));
        }
        return 0;
    }
    TextEditState* s = obj->kindData.text.editState;
    if (created) s->flags |= TEXT_EDIT_NEW_OBJECT;
    obj->kindData.text.arcAngle = 0;
    obj->distortionOn = 0;
    obj->perspectiveOn = 0;
    text_editLoadGeometry(obj, !created);
    textedit_module().changing = text_editErase;
    textedit_module().changed = text_editDrawChanged;

    texttools_resetModule();
    // From here the edit counts as running. The failure returns above come before this point and
    // so leave no module state to take back, while the calls below and text_editEnd rely on doc
    // and object being set.
    gModule.doc = doc;
    gModule.object = obj;
    gModule.modifiedBefore = modifiedBefore;
    doc->mode |= DOC_MODE_TEXT_EDIT;
    doc->editHook = text_edit_win_cb;
    swapMenu(doc, TEXT_MENU_OBJECTS, TEXT_MENU_TEXT);
    text_editCreateBar(doc);
    text_editUseToolSet(doc, true);
    text_editResetErasedArea(doc);
    s->flags &= ~TEXT_EDIT_CARET_SUPPRESSED;
    text_createCaret(doc);
    // Editing starts as if focused; otherwise text_caretTimer would ignore its ticks until the
    // next E_FOCUS event.
    gModule.focused = true;
    text_editUndoEnter(doc, obj);
    // A new text asks for the attributes of its first characters and its line spacing; cancelled,
    // the edit ends and the empty text goes again without a trace.
    if (created) {
        TextPart& t = obj->kindData.text;
        // The dialog works on a copy. On cancel the text is still empty, so text_editEnd takes the
        // deleting branch of finishEdit.
        TextRun run = t.runs[0];
        if (!text_editAttributesDialog(doc, &run, true)) {
            text_editEnd(doc);
            return 0;
        }
        t.runs[0] = run;
        s->current = run;
        text_editRelayout(obj, -1, -1);
        text_editPlaceCaret(obj);
    }
    // The window's repaint draws the text from now on, then the caret; the handles go.
    if (doc->window) {
        Rect16 r = text_editBoxesWindowRect(doc, obj, -1, -1);
        // Five pixels on each side take in the selection handles: a window rectangle from 100 to
        // 140 is widened to 95 to 145.
        const Rect16 handles{int16_t(obj->windowRect.top - 5), int16_t(obj->windowRect.left - 5),
                             int16_t(obj->windowRect.bottom + 5),
                             int16_t(obj->windowRect.right + 5)};
        // A rectangle whose bottom lies above its top is empty. An existing text had handles on
        // the screen, so their area is added, or stands alone when there are no boxes; a new text
        // repaints just its boxes.
        if (!created) r = r.bottom >= r.top ? coord_unionRect(r, handles) : handles;
        if (r.bottom >= r.top) {
            const RCT rct{r.top, r.left, r.bottom, r.right};
            xvt_dwin_invalidate_rect(static_cast<WINDOW>(doc->window), &rct);
        }
    }
    text_showCaret();
    // The menus turn to the editor's at once, as they turn back when it ends.
    if (auto update = doc_viewServices().updateMenus) update(doc);
    return 1;
}

namespace {

void finishEdit(Document* doc);

}  // namespace

int text_editEnd(Document* doc) {
    if (!doc || gModule.doc != doc || !editState()) return 0;
    finishEdit(doc);
    // However the edit ends, the menus follow the text that stays selected (or went).
    if (auto update = doc_viewServices().updateMenus) update(doc);
    return 1;
}

namespace {

void finishEdit(Document* doc) {
    DocObject* obj = gModule.object;
    // Both flags and modifiedBefore are copied out first, because text_editFree and leaveMode drop
    // the edit state and the module record they come from.
    const bool created = editState()->flags & TEXT_EDIT_NEW_OBJECT;
    const bool changed = editState()->flags & TEXT_EDIT_CHANGED;
    const int32_t modifiedBefore = gModule.modifiedBefore;
    DocObject* firstCreated = text_editUndoLeave(doc, obj);
    text_hideCaret();
    text_editInvalidateDrawn(doc, obj);
    // The geometry goes back into the object before the text is stored, and an empty text skips
    // both and falls into the deletion below.
    if (!text_editIsEmpty(obj)) text_editStoreGeometry(obj);
    const bool stored = !text_editIsEmpty(obj) && text_editStore(obj);
    text_editFree(obj);
    leaveMode(doc);
    // The undo record is made while obj still exists, since the deletion may follow right after.
    // By now the edit state and the editing mode are gone.
    doc_tellUndoResult(text_editUndoRecordEdit(doc, obj, firstCreated, created, stored));
    if (!stored) {
        // A new text left empty goes without a trace.
        obj_delete(doc, obj, 1, 1);
        // Only a new text without a firstCreated object puts the old modified flag back; for an
        // existing text that was emptied, the deletion remains a change to the document.
        if (created && !firstCreated) doc_setModified(doc, int16_t(modifiedBefore));
        sel_clear(doc);
        return;
    }
    if (changed) {
        doc_setModified(doc, 1);
        obj->needsRebuild = 1;
    }
    // The window shows the text as stored: where it was and where it is now, drawn anew.
    obj_invalidate(doc, obj, 1);
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    obj_invalidate(doc, obj, 1);
}

}  // namespace

// Unlike finishEdit this keeps the edit state. The geometry is converted for storing and then
// loaded again, so the two calls must stay paired or the running edit would continue with stored
// geometry.
int text_editSyncObject(Document* doc) {
    if (!doc || gModule.doc != doc || text_editIsEmpty(gModule.object)) return 0;
    DocObject* obj = gModule.object;
    text_editStoreGeometry(obj);
    const int stored = text_editStore(obj);
    text_editLoadGeometry(obj, true);
    return stored;
}

int text_editCommand(Document* doc, int32_t command) {
    if (!doc || gModule.doc != doc || !editState()) return 0;
    DocObject* obj = gModule.object;
    switch (command) {
        case 516:
        case 517:
            text_editSelectAll(obj, command == 516);
            return 1;
        case 521:
        case 522:
            // The clipboard copies from the object's text, which holds the buffer's positions.
            text_editStore(obj);
            clip_copyEditText(doc);
            // Cut is copy followed by deletion, in that order, because the selection is gone
            // afterwards.
            if (command == 521) text_editDelete(obj, TEXT_DELETE_SELECTION);
            return 1;
        case 523:
            clip_pasteEditText(doc);
            return 1;
        case 524:
            text_editDelete(obj, TEXT_DELETE_SELECTION);
            return 1;
        // Undo and redo are taken here even when they achieve nothing; the outcome is reported to
        // the user and the return value stays 1.
        case UNDO_MENU_UNDO:
            doc_tellUndoResult(undo_undo(doc));
            return 1;
        case UNDO_MENU_REDO:
            doc_tellUndoResult(undo_redo(doc));
            return 1;
        case TEXT_CMD_DISSOLVE_RANGE:
        case TEXT_CMD_DISSOLVE_LINES:
        case TEXT_CMD_DISSOLVE_LETTERS:
            text_editDissolve(doc, command);
            return 1;
        default:
            return 0;
    }
}

// Returning 0 lets the event go on to the document's own handling, as focus changes and repaints
// must; 1 ends it here.
int text_edit_win_cb(Document* doc, EVENT* ev) {
    if (!doc || !ev || gModule.doc != doc || !editState()) return 0;
    switch (ev->type) {
        case E_CHAR: {
            const int32_t key = editorKey(ev->v.chr.ch, ev->v.chr.control);
            if (!key) return 1;
            if (texted_module().rightButton) return 1;
            text_hideCaret();
            // The same call brackets the change: the first takes the old highlight away, the
            // second draws it for the new selection. Leaving out one of the pair, or returning
            // between them, would leave a wrong highlight on the screen.
            text_editDrawSelection(doc);
            if (text_editKey(gModule.object, key, ev->v.chr.shift, ev->v.chr.control) < 0)
                sys_beep();
            text_editDrawSelection(doc);
            text_showCaret();
            text_editUpdateBar(doc);
            return 1;
        }
        case E_FOCUS:
            gModule.focused = ev->v.active.active;
            gModule.focused ? text_showCaret() : text_hideCaret();
            return 0;
        case E_TIMER:
            // Other timers on the window are not the editor's, so their ticks are passed on.
            if (ev->v.timer.id != gModule.timer) return 0;
            text_caretTimer();
            return 1;
        case E_COMMAND: {
            text_hideCaret();
            text_editDrawSelection(doc);
            const int taken = text_editCommand(doc, int32_t(ev->v.cmd.tag));
            text_editDrawSelection(doc);
            text_showCaret();
            text_editUpdateBar(doc);
            return taken;
        }
        case E_UPDATE:
            // Takes the caret off without setting its hidden flag, so after the repaint the next
            // blink tick can draw it again.
            text_drawCaret(0);
            return 0;
        case E_MOUSE_DOWN:
        case E_MOUSE_UP:
        case E_MOUSE_MOVE:
        case E_MOUSE_DBL:
            return text_editMouseEvent(doc, ev);
        default:
            return 0;
    }
}

// The flag is set as well as the caret erased; erasing alone would last only until the next timer
// tick.
int text_hideCaret() {
    TextEditState* s = editState();
    if (!s) return 0;
    s->flags |= TEXT_EDIT_CARET_HIDDEN;
    text_drawCaret(0);
    return 1;
}

int text_showCaret() {
    TextEditState* s = editState();
    if (!s) return 0;
    s->flags &= ~TEXT_EDIT_CARET_HIDDEN;
    text_drawCaret(1);
    return 1;
}

void text_caretTimer() {
    TextEditState* s = editState();
    if (!s || !gModule.focused || gModule.menuOpen || xvt_menu_is_open()) return;
    if (s->flags & (TEXT_EDIT_CARET_HIDDEN | TEXT_EDIT_CARET_SUPPRESSED)) return;
    // Asks for the opposite of what is on the screen. With a tick every 400 ms the caret is on for
    // 400 ms and off for 400 ms, a full cycle of 800 ms.
    text_drawCaret(!(s->flags & TEXT_EDIT_CARET_DRAWN));
}

int text_editSelectionOf(Document* doc, int32_t* start, int32_t* end) {
    if (!doc || gModule.doc != doc || !start || !end) return 0;
    return text_editSelection(gModule.object, start, end) ? 1 : 0;
}

// The text must end in a zero byte, as its length is measured here. A refused insertion, reported
// as a negative result, just beeps.
void text_editInsertText(Document* doc, const char* text) {
    if (!doc || gModule.doc != doc || !text) return;
    if (text_editInsert(gModule.object, text, static_cast<int32_t>(std::strlen(text))) < 0)
        sys_beep();
}
