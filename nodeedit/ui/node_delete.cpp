#include "nodeedit/ui/node_delete.h"

#include <cmath>

#include "core/ui/ui_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/ui/doc_keys.h"
#include "document/undo.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_undo.h"

namespace {

constexpr int32_t kNumberLimits = 0x10;  // the number dialog keeps its value inside the limits

// The step of the points of the table deleted: the selection and the points before, the
// selection after.
void deleteStep(Document* doc, int16_t keepRunEnds) {
    undo_push(doc, UNDO_REMOVE, node_undoRestoreDelete);
    node_undoWriteSelection(doc);
    undo_tell(doc, 1);
    node_undoWriteSelectedPoints(doc);
    {
        NodeRedrawAll redraw(doc);
        node_deleteSelectedPoints(doc, keepRunEnds);
    }
    node_freeGroups();
    undo_tell(doc, 2);
    node_buildGroups(doc);
    node_undoWriteSelection(doc);
    node_freeGroups();
    undo_tell(doc, 3);
    if (DocObject* obj = cfile_editedObject(doc); obj && obj->nodeEdit)
        obj->nodeEdit->flags |= NODE_EDIT_CHANGED;
    doc_setModified(doc, 1);
}

}  // namespace

int node_deleteCmd(Document* doc) {
    if (!doc) return 0;
    sys_readModifierKeys(doc);
    if (doc->shiftDown) return node_thinOutCmd(doc);
    node_buildGroups(doc);
    deleteStep(doc, doc->controlDown);
    return 1;
}

int node_thinOutCmd(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit || !ui_services().askNumber) return 0;
    NodeEditState* st = obj->nodeEdit;
    double value = st->thinPercent;
    if (ui_services().askNumber(doc, NODE_STR_THIN_PROMPT, -1, &value, 5.0, 50.0, kNumberLimits) !=
        1)
        return 0;
    st->thinPercent = int32_t(value);
    const int32_t step = int32_t(100.0 / value);
    // The markers of the points marked for thinning are never shown.
    NodeRedrawAll redraw(doc);
    node_buildGroups(doc);
    node_markThinning(doc, step);
    // The step's redo deletes what the thinning deleted: the run ends go too.
    doc->controlDown = 0;
    deleteStep(doc, 0);
    return 1;
}
