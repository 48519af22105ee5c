/*
 * Binds the document menu's command codes to the functions that carry them out, through one
 * constant table handed to the command registry. Every entry has the same document flag, and the
 * handlers use the call's document without testing it. Handlers report completion rather than
 * success, so failures are told to the user elsewhere; only closing can return a different code.
 */
#include "document/ui/doc_commands.h"

#include "core/ui/ui_commands.h"
#include "document/document.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/object_flatten.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/ui/clip_commands.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "document/ui/placed_docs.h"
#include "document/undo.h"

namespace {

DocObject* first(const UiCommandCall& c) {
    return c.doc->selection;
}

// Null with fewer than two objects selected; the caller passes it on untested.
DocObject* second(const UiCommandCall& c) {
    return c.doc->selection ? c.doc->selection->chainNext : nullptr;
}

template <int (*F)(Document*)>
int undoOrRedo(const UiCommandCall& c) {
    // The undo or redo result goes to the reporting function and is not returned, so the command
    // counts as done either way.
    doc_tellUndoResult(F(c.doc));
    return UI_CMD_DONE;
}

int save(const UiCommandCall& c) {
    // A failed write is reported by the document file with its name; a cancelled name dialog is
    // no failure.
    doc_save(c.doc, c.command == CMD_SAVE_AS, nullptr, 0, DOC_FORMAT_BINARY);
    // One handler serves both save commands; the command code alone decides whether the save-as
    // argument is set.
    return UI_CMD_DONE;
}

int close(const UiCommandCall& c) {
    // The closed code is returned only when doc_close succeeds; a refused close leaves the
    // document open and reads as an ordinary finished command.
    return doc_close(c.doc) ? UI_CMD_CLOSED : UI_CMD_DONE;
}

int paste(const UiCommandCall& c) {
    // The pasted objects follow the cursor until the next click places them.
    if (paste_object(c.doc)) {
        // These are set after paste_object returns, and only on success. It sets placementPending
        // itself just on the plain text route, so setting it here covers pasted object blocks too.
        c.doc->mouseCaptured = 1;
        c.doc->hitHandle = 8;
        c.doc->placementPending = 1;
    }
    return UI_CMD_DONE;
}

// The first selected object one step or all the way forward or back, with an undo step.
template <auto F>
int stackFirst(const UiCommandCall& c) {
    // With nothing selected the object passed is null.
    F(c.doc, first(c), 1);
    return UI_CMD_DONE;
}

constexpr int32_t kDoc = UI_CMD_F_DOCUMENT;

// The table is constexpr, so handlers are plain functions, template instances or lambdas that
// capture nothing.
constexpr UiCommand kCommands[] = {
    {CMD_SAVE_AS, kDoc, save},
    {CMD_SAVE, kDoc, save},
    {CMD_CLOSE, kDoc, close},
    {CMD_UNDO, kDoc, undoOrRedo<undo_undo>},
    {CMD_REDO, kDoc, undoOrRedo<undo_redo>},
    {CMD_PASTE, kDoc, paste},
    {CMD_PLACE_DOCUMENT, kDoc, ui_onDocument<obj_placeDocument>},
    {CMD_DUPLICATE, kDoc, ui_onDocument<obj_duplicate>},
    {CMD_MULTIPLE_COPY, kDoc, ui_onDocument<obj_multipleCopy>},
    {CMD_RESET_ATTRIBUTES, kDoc, ui_onDocument<obj_resetAttributesOfSelection>},
    {CMD_MAKE_POINT_DATA, kDoc,
     [](const UiCommandCall& c) {
         // A zero result is answered with a beep alone.
         if (!cfile_flattenObjects(c.doc, nullptr, nullptr, 0, 1, 0, 0, 0)) xvt_scr_beep();
         return UI_CMD_DONE;
     }},
    {CMD_MOVE_FORWARD, kDoc, stackFirst<obj_moveForward>},
    {CMD_MOVE_BACKWARD, kDoc, stackFirst<obj_moveBackward>},
    {CMD_SWAP_ORDER, kDoc,
     [](const UiCommandCall& c) {
         obj_swapOrder(c.doc, first(c), second(c), 1);
         return UI_CMD_DONE;
     }},
    {CMD_BRING_TO_FRONT, kDoc, stackFirst<obj_bringToFront>},
    {CMD_SEND_TO_BACK, kDoc, stackFirst<obj_sendToBack>},
    {CMD_GROUP, kDoc,
     [](const UiCommandCall& c) {
         grp_groupSelection(c.doc, 1, -1);
         return UI_CMD_DONE;
     }},
    {CMD_DISSOLVE, kDoc, ui_onDocument<obj_dissolve>},
    {CMD_HIDE_OBJECT, kDoc,
     [](const UiCommandCall& c) {
         // With Shift only a bitmap's image is hidden.
         obj_setHidden(c.doc, nullptr, 1, c.shift);
         return UI_CMD_DONE;
     }},
    {CMD_SHOW_OBJECT, kDoc,
     [](const UiCommandCall& c) {
         obj_setHidden(c.doc, nullptr, 0, 0);
         return UI_CMD_DONE;
     }},
};

}  // namespace

int doc_registerCommands() {
    // The count is taken from the table, so a new entry needs no other change here.
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}
