/*
 * Moves characters between the edited object's loops and the fonts. Both commands share the
 * request kept in the object's edit state, which the character dialog fills in. Writing checks the
 * character box, then stores the outline; reading inserts the glyph as selected loops and records
 * an undo step in three sections: selection before, request with optional frame, selection after.
 * Undo deletes what the last section selects, while redo inserts the glyph again from the font.
 */
#include "nodeedit/ui/char_commands.h"

#include "core/ui/ui_commands.h"
#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/ui/doc_reports.h"
#include "document/undo.h"
#include "fonts/fnt_file.h"
#include "fonts/font_manager.h"
#include "fonts/ui/char_dialog.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_select.h"
#include "nodeedit/node_undo.h"
#include "nodeedit/ui/fit_size_dialog.h"
#include "platform/xvt/xvt.h"

namespace {

// Null without an edited object in point-edit mode. The document is set anew on each call, as the
// request is kept between commands.
CharWriteRequest* requestOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit) return nullptr;
    obj->nodeEdit->charRequest.document = doc;
    return &obj->nodeEdit->charRequest;
}

int32_t glyphFlags(const CharWriteRequest& r) {
    return NODE_GLYPH_SELECTED | (r.useCharMetrics ? NODE_GLYPH_METRICS : 0);
}

}  // namespace

int font_writeCharacterCmd(Document* doc) {
    CharWriteRequest* r = requestOf(doc);
    if (!r) return -1;
    // Control skips the fit-size dialog. Keeping the box unchanged goes on like fitting it; only a
    // cancel stops here.
    if (!doc->controlDown && node_fitSizeDialog(doc, 0) == NODE_FIT_CANCELLED) return 1;
    if (int rc = node_checkBox(doc); rc != NODE_OK) {
        if (int id = node_resultMessage(rc)) docsvc_showMessage(id);
        return -1;
    }
    const double* box = cfile_editedObject(doc)->kindData.pointData.nodeRefBox;
    // The box is stored as zero y, zero x, top, right, so width is 3 minus 1 and height 2 minus 0.
    r->readMode = 0;
    r->width = box[3] - box[1];
    r->height = box[2] - box[0];
    if (!font_charDialog(r)) return 0;
    if (r->newFont && fnt_createFile(r->fontName, r->directory) != 0) return 0;
    if (fnt_writeCharacter(r) != 0) return 0;
    if (r->kerningMode != FNT_KERNING_NONE)
        kern_computeTable(r->fontName, r->directory, r->kerningMode, r->character);
    return 0;
}

int font_loadCharacterCmd(Document* doc) {
    CharWriteRequest* r = requestOf(doc);
    if (!r) return 0;
    r->readMode = 1;
    if (!font_charDialog(r)) return 0;
    sys_beginWait();
    undo_push(doc, UNDO_READ_CHARACTER, font_loadCharacterUndo);
    node_buildGroups(doc);
    node_undoWriteSelection(doc);
    node_freeGroups();
    undo_tell(doc, 1);
    // The frame follows the request directly, so undo and redo can read it right after the
    // request. It is there only with useCharMetrics, and both test that flag before reading it.
    undo_write(doc, r, sizeof *r);
    if (r->useCharMetrics) node_undoWriteFrame(doc);
    // The old selection is cleared so that section 2 names just the new loops; undo deletes
    // whatever that section selects.
    node_selectAll(doc, 0);
    xvt_app_process_pending_events();
    r->list = FONT_LIST_FONTS;
    node_insertGlyphLoops(doc, r, glyphFlags(*r));
    undo_tell(doc, 2);
    node_buildGroups(doc);
    node_undoWriteSelection(doc);
    node_freeGroups();
    sys_endWait();
    if (r->useCharMetrics && doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    doc_setModified(doc, 1);
    if (auto update = doc_viewServices().updateMenus) update(doc);
    return 0;
}

int16_t font_loadCharacterUndo(Document* doc, UndoEntry*, int32_t direction) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return 1;
    // Zeroed, so that useCharMetrics is off below when the request can't be read.
    CharWriteRequest r{};
    if (direction == UNDO_DIR_UNDO) {
        if (undo_seek(doc, 2)) {
            // Selects the inserted loops again so that they can be deleted. This must come before
            // section 0, which brings back the earlier selection.
            node_undoReadSelection(doc, 1, 1, 1);
            node_deleteSelectedPoints(doc, 0);
            node_freeGroups();
        }
        if (undo_seek(doc, 0)) node_undoReadSelection(doc, 1, 0, 1);
        if (undo_seek(doc, 1) && undo_read(doc, &r, sizeof r) && r.useCharMetrics)
            node_undoReadFrame(doc);
    } else {
        node_selectAll(doc, 0);
        if (undo_seek(doc, 1) && undo_read(doc, &r, sizeof r)) {
            if (r.useCharMetrics) node_undoReadFrame(doc);
            // The stored bytes hold the document pointer and list of the time of writing, and the
            // command sets the list only after that, so both are set again.
            r.document = doc;
            r.list = FONT_LIST_FONTS;
            node_insertGlyphLoops(doc, &r, glyphFlags(r));
        }
    }
    if (r.useCharMetrics && doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    return 1;
}

int node_registerCharCommands() {
    static constexpr UiCommand kCommands[] = {
        {CMD_READ_CHARACTER, UI_CMD_F_DOCUMENT,
         [](const UiCommandCall& c) {
             font_loadCharacterCmd(c.doc);
             return UI_CMD_DONE;
         }},
        {CMD_WRITE_CHARACTER, UI_CMD_F_DOCUMENT,
         [](const UiCommandCall& c) {
             font_writeCharacterCmd(c.doc);
             return UI_CMD_DONE;
         }},
    };
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}
