#include "fonts/ui/text_editor.h"

#include <cstring>

#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_calls.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/clip_commands.h"
#include "fonts/text_edit.h"
#include "platform/codepage.h"

namespace {

TextEditorModule gModule{};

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
    if (ch >= K_F1) return TEXT_KEY_FUNCTION + (ch - K_F1);
    if (ch < 256) return ch;
    // Other characters in the ANSI code page the editor converts from; none without a byte.
    const int ansi = cp_unicodeToAnsi(static_cast<char32_t>(ch));
    return ansi < 0 ? 0 : ansi;
}

// The standard tools come back with the selection tool current.
constexpr int32_t kSelectionTool = 1;

void leaveMode(Document* doc) {
    doc->mode &= ~DOC_MODE_TEXT_EDIT;
    doc->editHook = nullptr;
    doc->tool = kSelectionTool;
    docsvc_do<&DocumentServices::invalidateRect>("invalidateRect", doc, &doc->toolboxRect);
    swapMenu(doc, TEXT_MENU_TEXT, TEXT_MENU_OBJECTS);
    if (gModule.timer) xvt_timer_destroy(gModule.timer);
    gModule = TextEditorModule{};
}

}  // namespace

TextEditorModule& texted_module() {
    return gModule;
}
void texted_resetModule() {
    if (gModule.timer) xvt_timer_destroy(gModule.timer);
    gModule = TextEditorModule{};
}

int text_editBegin(Document* doc) {
    if (!doc) return 0;
    DocObject* obj = doc->selection;
    if ((obj && obj->kind != OBJ_KIND_TEXT) || gModule.doc) {
        sys_beep();
        return 0;
    }
    if (obj && obj->kindData.text.editState) return 0;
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
    const TextEditResult loaded = text_editLoad(obj);
    if (loaded != TEXT_EDIT_DONE) {
        if (loaded == TEXT_EDIT_ERR_TOO_LONG) ui_messageId(TEXT_STR_TOO_LONG);
        if (created) {
            obj_delete(doc, obj, 1, 1);
            doc_setModified(doc, int16_t(modifiedBefore));
        }
        return 0;
    }
    TextEditState* s = obj->kindData.text.editState;
    if (created) s->flags |= TEXT_EDIT_NEW_OBJECT;
    text_editLoadGeometry(obj, !created);

    gModule.doc = doc;
    gModule.object = obj;
    gModule.modifiedBefore = modifiedBefore;
    doc->mode |= DOC_MODE_TEXT_EDIT;
    doc->editHook = text_edit_win_cb;
    swapMenu(doc, TEXT_MENU_OBJECTS, TEXT_MENU_TEXT);
    s->flags &= ~TEXT_EDIT_CARET_SUPPRESSED;
    if (doc->window) {
        gModule.timer = xvt_timer_create(static_cast<WINDOW>(doc->window), TEXT_CARET_BLINK_MS);
        if (gModule.timer < 0) gModule.timer = 0;
    }
    gModule.focused = true;
    return 1;
}

int text_editEnd(Document* doc) {
    if (!doc || gModule.doc != doc || !editState()) return 0;
    DocObject* obj = gModule.object;
    const bool created = editState()->flags & TEXT_EDIT_NEW_OBJECT;
    const bool changed = editState()->flags & TEXT_EDIT_CHANGED;
    const int32_t modifiedBefore = gModule.modifiedBefore;
    if (!text_editIsEmpty(obj)) text_editStoreGeometry(obj);
    const bool stored = !text_editIsEmpty(obj) && text_editStore(obj);
    text_editFree(obj);
    leaveMode(doc);
    if (!stored) {
        if (created) {
            // A new text left empty goes without a trace.
            obj_delete(doc, obj, 1, 1);
            doc_setModified(doc, int16_t(modifiedBefore));
        } else {
            obj_deleteWithUndo(doc, obj, 29);
        }
        sel_clear(doc);
        return 1;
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
    return 1;
}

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
            if (command == 521) text_editDelete(obj, TEXT_DELETE_SELECTION);
            return 1;
        case 523:
            clip_pasteEditText(doc);
            return 1;
        case 524:
            text_editDelete(obj, TEXT_DELETE_SELECTION);
            return 1;
        default:
            return 0;
    }
}

int text_edit_win_cb(Document* doc, EVENT* ev) {
    if (!doc || !ev || gModule.doc != doc || !editState()) return 0;
    switch (ev->type) {
        case E_CHAR: {
            const int32_t key = editorKey(ev->v.chr.ch, ev->v.chr.control);
            if (!key) return 1;
            text_hideCaret();
            text_editKey(gModule.object, key, ev->v.chr.shift, ev->v.chr.control);
            text_showCaret();
            return 1;
        }
        case E_FOCUS:
            gModule.focused = ev->v.active.active;
            gModule.focused ? text_showCaret() : text_hideCaret();
            return 0;
        case E_TIMER:
            text_caretTimer();
            return 1;
        case E_COMMAND: {
            text_hideCaret();
            const int taken = text_editCommand(doc, int32_t(ev->v.cmd.tag));
            text_showCaret();
            return taken;
        }
        default:
            return 0;
    }
}

int text_hideCaret() {
    TextEditState* s = editState();
    if (!s) return 0;
    s->flags |= TEXT_EDIT_CARET_HIDDEN;
    s->flags &= ~TEXT_EDIT_CARET_DRAWN;
    return 1;
}

int text_showCaret() {
    TextEditState* s = editState();
    if (!s) return 0;
    s->flags &= ~TEXT_EDIT_CARET_HIDDEN;
    if (!(s->flags & TEXT_EDIT_CARET_SUPPRESSED)) s->flags |= TEXT_EDIT_CARET_DRAWN;
    return 1;
}

void text_caretTimer() {
    TextEditState* s = editState();
    if (!s || !gModule.focused || gModule.menuOpen) return;
    if (s->flags & (TEXT_EDIT_CARET_HIDDEN | TEXT_EDIT_CARET_SUPPRESSED)) return;
    s->flags ^= TEXT_EDIT_CARET_DRAWN;
}

int text_editSelectionOf(Document* doc, int32_t* start, int32_t* end) {
    if (!doc || gModule.doc != doc || !start || !end) return 0;
    return text_editSelection(gModule.object, start, end) ? 1 : 0;
}

void text_editInsertText(Document* doc, const char* text) {
    if (!doc || gModule.doc != doc || !text) return;
    text_editInsert(gModule.object, text, static_cast<int32_t>(std::strlen(text)));
}
