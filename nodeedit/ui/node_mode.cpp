/*
 * Switches a document into point-edit mode and back. Entering takes the selected point-data object
 * or makes a new one, gives it an edit state and a loop store, replaces the document's tools, menu
 * and event hook, and reads the loops from the object's part files. Leaving may ask whether to
 * keep the edit, saves or discards the loops, frees what entering allocated and records the result
 * in the document's undo. The state sits in one module record, so a single document can be in the
 * mode at a time.
 */
#include "nodeedit/ui/node_mode.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/program_settings.h"
#include "core/spline.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_keys.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/tablet.h"
#include "nodeedit/ui/fit_size_dialog.h"
#include "nodeedit/ui/node_draw_tool.h"

namespace {

NodeModeModule gModule{};

// What the mode keeps of the document's state while it is on.
struct Kept {
    const void* toolTable = nullptr;
} gKept;

constexpr int32_t kNormalToolNodes = 50;
constexpr long kMenuObjects = 768, kMenuDigitize = 1536;
constexpr int32_t kSplinePoints = 1010;
constexpr int32_t kScreenBytes = 65535;
constexpr uint32_t kModeLeftNodeEdit = 0x40;
constexpr int32_t kUndoMaskNodeMade = 0xB000004;
enum : int { RES_STR_YES = 2133, RES_STR_NO = 2134 };

void swapMenu(Document* doc, long target, long source) {
    if (doc->window && ui_services().menuCopyItem)
        ui_services().menuCopyItem(doc->window, target, source);
}

// The fallback text is used when the resource cannot be read.
void text(int id, char* out, int size, const char* fallback) {
    if (!xvt_res_get_str(id, out, size)) std::snprintf(out, size_t(size), "%s", fallback);
}

// The tool column is drawn again with the window's next repaint.
void redrawToolColumn(Document* doc) {
    doc->viewChanged = 1;
    if (!doc->window || !(doc->viewFlags & VIEW_F_TOOLBAR)) return;
    RCT client{};
    xvt_vobj_get_client_rect(doc->window, &client);
    const Rect16 r = doc->toolboxRect;
    // The area reaches down to the window's bottom rather than the toolbox's, since entering and
    // leaving change the number of tools.
    const RCT column{r.top, r.left, client.bottom, short(r.right + 1)};
    xvt_dwin_invalidate_rect(doc->window, &column);
}

void freeSheets() {
    node_freeDrawCells();
    // Each entry is cleared once destroyed, so the function can run again on sheets already freed.
    for (WINDOW& w : gModule.sheets) {
        if (w) xvt_vobj_destroy(w);
        w = nullptr;
    }
}

void releaseSplines() {
    if (gModule.splines) spline_freeWork();
    gModule.splines = 0;
}

// The mode refused for want of memory: what entering did is undone.
int16_t refuse(Document* doc, NodeEditState* st, int32_t toolBefore) {
    // st may be null here, when it was the edit state itself that could not be allocated. The 0 is
    // handed on as node_enterMode's own result.
    std::free(st);
    releaseSplines();
    doc->tool = toolBefore;
    gModule.active = gModule.entering = 0;
    gModule.doc = nullptr;
    ui_messageId(NODE_STR_NO_MEMORY);
    return 0;
}

// Counts the objects that follow front in the list, or the whole list when front is null. Group
// members are left out just as in recordAdded, because the count given to undo_beginCompound has
// to match the records written.
int32_t addedAfter(Document* doc, DocObject* front, DocObject** first) {
    DocObject* o = front ? front->next : doc->firstObject;
    if (first) *first = o;
    int32_t n = 0;
    for (; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) ++n;
    return n;
}

void recordAdded(Document* doc, DocObject* first) {
    for (DocObject* o = first; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER))
            undo_writeObject(doc, o, undoKindMask[o->kind & 7] | UNDO_M_CREATED);
}

// A loop as the screen shows it: its outline, and its markers when it shows them.
void xorLoop(Document* doc, int32_t loop) {
    // Installed as the hook through which loop operations erase and redraw. The draw mode is set
    // back to M_COPY afterwards, so that later drawing is not done in XOR.
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || loop < 0 || loop >= obj->kindData.pointData.nodeStore.nodeLoopCount) return;
    const uint32_t flags = obj->kindData.pointData.nodeStore.nodeLoops[loop].flags;
    node_drawLoops(doc, loop, int16_t(flags & NODE_LOOP_MARKERS ? 1 : 0), 1);
    if (doc->window) xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

}  // namespace

NodeModeModule& node_modeModule() {
    return gModule;
}

void node_resetModule() {
    freeSheets();
    releaseSplines();
    // These two are settings bound by node_bindSettings and not state of the mode, so they outlive
    // the reset.
    const int32_t digi = gModule.digiGlobal, lineXor = gModule.lineXor;
    gModule = NodeModeModule{};
    gModule.digiGlobal = digi;
    gModule.lineXor = lineXor;
}

int node_bindSettings() {
    // The addresses of the module's fields are handed over, so the fields must stay where they
    // are.
    cfg_bindInt("DIGIGLBL", &gModule.digiGlobal);
    cfg_bindInt("LINEXOR", &gModule.lineXor);
    return 0;
}

int16_t node_enterMode(Document* doc) {
    if (!doc) return 0;
    NodeModeModule& m = gModule;
    // The entering flag covers the time in which pending events are processed, when this function
    // could be called again.
    if (m.active || m.entering) {
        sys_beep();
        return 0;
    }
    DocObject* obj = doc->selection;
    if (obj && obj->kind != OBJ_KIND_POINTDATA) {
        sys_beep();
        return 0;
    }
    const int32_t toolBefore = doc->tool;
    // Whether the document was modified before the mode made anything.
    const bool modified = doc->flags & DOC_F_MODIFIED;
    doc->tool = kNormalToolNodes;
    m.entering = 1;
    m.active = 1;
    m.doc = doc;
    // Lack of spline memory is not fatal: the user is told and the mode goes on with splines at 0.
    m.splines = spline_allocWork(kSplinePoints);
    if (!m.splines) {
        spline_freeWork();
        ui_message("splines are not calculated due to a lack of memory !");
    }
    // The edit state and the loop store come first: without them nothing is changed.
    void* mem = std::calloc(1, sizeof(NodeEditState));
    // Built in calloc memory, so it has to be released with std::free, as refuse and
    // node_leaveMode do.
    auto* st = mem ? new (mem) NodeEditState() : nullptr;
    if (!st) return refuse(doc, st, toolBefore);
    // The store is set up in a local variable and given to the object once nothing can be refused
    // any more. Until then a failure has to destroy it here.
    NodeStore store{};
    if (!dc_init(&store)) return refuse(doc, st, toolBefore);

    if (!obj) {
        if (!contour_newObject(doc) || !doc->selection) {
            dc_destroy(&store);
            return refuse(doc, st, toolBefore);
        }
        obj = doc->selection;
        obj->flags |= OBJ_F_DIALOG_EDITED;
        st->createdAtEntry = 1;
        // The empty object is no change of the document until the mode keeps it.
        doc_setModified(doc, modified ? 1 : 0);
    }
    st->savedPosY = obj->posY;
    st->savedPosX = obj->posX;
    st->pageWidth = doc->pageWidth;
    st->pageHeight = doc->pageHeight;
    if (!obj->partFiles || obj->partFileCount < 1) contour_initFileSlots(doc, obj);
    const bool margins = doc->viewFlags & VIEW_F_MARGINS;
    // Margins are switched off while the view is set up and the loops are read; they come back
    // with the rulers further down.
    doc->viewFlags &= ~VIEW_F_MARGINS;

    std::free(obj->nodeEdit);
    obj->nodeEdit = st;
    // During the edit the option lives as a flag in the edit state. node_leaveMode puts it back as
    // 2, or as 0 when it was not set.
    if (obj->keepOriginal) {
        st->flags |= NODE_EDIT_OUTLINE_OPTION;
        obj->keepOriginal = 0;
    }
    if (modified) st->flags |= NODE_EDIT_WAS_MODIFIED;
    st->lockedSlot = -1;
    st->charRequest.document = doc;
    st->charRequest.character = ' ';
    NodeStore& own = obj->kindData.pointData.nodeStore;
    // Ownership passes to the object with this copy. The totals pointer leads into the edit state,
    // so the store must not be used after that state is freed.
    own = store;
    own.totals = &st->totals;

    doc->editHook = node_windowEvent;
    doc->mode |= DOC_MODE_NODE_EDIT;
    doc->toolCount = digi_module().tabletConfigured ? NODE_TOOL_COUNT : NODE_TOOL_COUNT_NO_TABLET;
    gKept.toolTable = doc->toolTable;
    doc->toolTable = NODE_TOOLS;
    doc->previousTool = doc->tool = NODE_TOOL_POINTER;
    doc->toolVariant = 0;

    swapMenu(doc, kMenuObjects, kMenuDigitize);
    doc->viewChanged = 1;
    xvt_app_process_pending_events();
    docsvc_do<&DocViewServices::recomputeView>("recomputeView", doc, int16_t(1));
    docsvc_do<&DocViewServices::updateStatusLine>("updateStatusLine", doc);
    redrawToolColumn(doc);
    node_initAxis(doc, NODE_AXIS_MIRROR);
    node_initAxis(doc, NODE_AXIS_ALIGN);
    node_initCentre(doc);

    // Halves the request until an allocation succeeds: 65535 bytes, then 32767, and so on. The
    // capacity counts 4-byte entries, so the first size gives 16383.
    for (size_t bytes = kScreenBytes; bytes >= 4 && !st->screen; bytes /= 2)
        if ((st->screen = static_cast<int32_t*>(std::malloc(bytes))))
            st->screenCapacity = int32_t(bytes / 4);
    m.sheets[0] = xvt_pict_create_res(NODE_PICT_MARKERS);
    m.sheets[1] = xvt_pict_create_res(NODE_PICT_LARGE_MARKERS);
    m.sheets[2] = xvt_pict_create_res(NODE_PICT_GLYPHS);

    for (int32_t i = 0; i < obj->partFileCount; ++i) {
        const PartFileSlot& part = obj->partFiles[i];
        if (part.name[0])
            cfile_readLoops(doc, part.name, obj->height, obj->width * obj->widthFactor, 0,
                            CFILE_READ_REF_BOX);
    }
    if (margins) {
        doc->viewFlags |= VIEW_F_MARGINS;
        docsvc_do<&DocViewServices::drawRulers>("drawRulers", doc);
    }
    node_setReferenceBox(doc, 1);
    // The hook is set after the loops are read, so reading them cannot draw through it.
    node_screenHooks() = NodeScreenHooks{xorLoop, 0};
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    m.entering = 0;
    // Steps made in the mode go into a context of their own, which node_leaveMode pops.
    undo_pushContext(doc);
    // Taken after a new object was made, so addedAfter counts only objects appended during the
    // mode and not the edited one.
    st->frontAtEntry = doc->lastObject;
    if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    return 1;
}

// Returns 0 when the mode stays on, 1 when it was left. With force there is no question, and the
// loops are not saved.
int16_t node_leaveMode(Document* doc, int16_t force) {
    NodeModeModule& m = gModule;
    if (!doc || !m.active || m.doc != doc) return 0;
    DocObject* obj = cfile_editedObject(doc);
    NodeEditState* st = obj ? obj->nodeEdit : nullptr;
    if (!st) return 0;
    // A loop being captured is ended first: its step belongs to the mode's undo.
    node_drawStop(doc);
    NodeStore& store = obj->kindData.pointData.nodeStore;
    const bool created = st->createdAtEntry;
    bool keep = true;
    if ((st->flags & NODE_EDIT_CHANGED) && !force) {
        char yes[32], no[32], cancel[32], question[256];
        text(RES_STR_YES, yes, sizeof yes, "Ja");
        text(RES_STR_NO, no, sizeof no, "Nein");
        text(RES_STR_CANCEL, cancel, sizeof cancel, "Abbrechen");
        text(NODE_STR_ASK_SAVE, question, sizeof question, "");
        int answer = ui_askThree(yes, no, cancel, "%s", question);
        // The keys are read after the question is closed, so Control counts as it is held at the
        // answer; it skips the size dialog.
        sys_readModifierKeys(doc);
        const bool loops = store.nodeLoopCount > 0;
        if (answer == 0 && !doc->controlDown && loops &&
            node_fitSizeDialog(doc, 0) == NODE_FIT_CANCELLED)
            answer = 2;
        if (answer == 0 && loops && node_checkBox(doc) == NODE_E_BAD_BOX) {
            ui_messageId(NODE_STR_BAD_SIZE);
            answer = 2;
        }
        // Answer 0 keeps, 1 discards, and anything else stays in the mode. A cancelled size dialog
        // or a bad box counts as such too. Drawing was stopped at the top, so it is started again
        // if it was the tool before.
        if (answer != 0 && answer != 1) {
            const int32_t before = doc->tool == NODE_TOOL_LEAVE ? doc->previousTool : doc->tool;
            doc->tool = before == NODE_TOOL_DRAW && node_drawStart(doc) ? NODE_TOOL_DRAW
                                                                        : NODE_TOOL_POINTER;
            if (doc->window) xvt_win_set_cursor(doc->window, CURSOR(0));
            redrawToolColumn(doc);
            return 0;
        }
        keep = answer == 0;
    } else {
        // Without changes there is nothing to save, except for a newly made object that has loops.
        keep = !force && created && store.nodeLoopCount > 0;
    }

    doc->viewChanged = 1;
    sys_beginWait();
    node_screenHooks() = NodeScreenHooks{};
    doc->editHook = nullptr;
    doc->mode &= ~(DOC_MODE_NODE_EDIT | kModeLeftNodeEdit);
    doc->toolCount = DOC_NORMAL_TOOL_COUNT;
    doc->toolTable = gKept.toolTable;
    doc->tool = doc->previousTool = NODE_TOOL_POINTER;
    doc->dragOperation = 0;

    // The object goes when the edit is kept but no loop is left, or when it was made by the mode
    // and is not kept. An older object whose edit is discarded stays.
    const bool drop = (store.nodeLoopCount == 0 && keep) || (created && !keep);
    if (drop) keep = false;
    // From here on, steps are recorded in the document's own undo again.
    undo_popContext(doc);
    DocObject* firstAdded = nullptr;
    const int32_t added = addedAfter(doc, st->frontAtEntry, &firstAdded);
    swapMenu(doc, kMenuDigitize, kMenuObjects);

    const int16_t option = (st->flags & NODE_EDIT_OUTLINE_OPTION) ? 2 : 0;
    if (keep) {
        obj->keepOriginal = option;
        // The step for an existing object begins before node_saveLoops changes it and is ended
        // after its geometry is rebuilt.
        if (!created)
            undo_beginObjectStep(doc, obj, undoKindMask[OBJ_KIND_POINTDATA], UNDO_CHANGE_POINTS);
        node_saveLoops(doc, obj);
    }
    obj->keepOriginal = option;

    // Copied because the edit state is freed a few lines below, while the flags are needed at the
    // end.
    const uint32_t flags = st->flags;
    std::free(st->screen);
    dc_destroy(&store);
    // Clears the pointers that dc_destroy has released, and the totals pointer into the edit
    // state.
    store = NodeStore{};
    freeSheets();
    releaseSplines();
    std::free(obj->nodeEdit);
    obj->nodeEdit = nullptr;

    if (drop) {
        // The object goes as one step with what the mode added, so that its undo brings the
        // object back as it was when the mode began.
        const int32_t count = added + (created ? 0 : 1);
        // An object made by the mode is not counted, since it was not there when the mode began.
        if (count > 0) {
            undo_beginCompound(doc, count, UNDO_CHANGE_POINTS);
            if (!created) undo_saveObjects(doc, obj, 0);
            recordAdded(doc, firstAdded);
            undo_endCompound(doc);
        }
        obj_delete(doc, obj, force ? 0 : 1, 0);
        if (doc->selection == obj) doc->selection = nullptr;
    } else {
        obj_rebuild(obj);
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        if (keep && created) {
            undo_beginCompound(doc, added + 1, UNDO_TABLET_DIGITIZE);
            undo_writeObject(doc, obj, undoKindMask[OBJ_KIND_POINTDATA] | kUndoMaskNodeMade);
            recordAdded(doc, firstAdded);
            undo_endCompound(doc);
        } else if (keep) {
            undo_endObjectStep(doc, firstAdded);
        } else if (added > 0) {
            undo_beginCompound(doc, added, UNDO_CHANGE_POINTS);
            recordAdded(doc, firstAdded);
            undo_endCompound(doc);
        }
    }

    // active is still set while events are processed, so an attempt to enter the mode from here is
    // refused.
    xvt_app_process_pending_events();
    if (doc->window) xvt_win_set_cursor(doc->window, CURSOR(0));
    if (!force) {
        if (!drop) obj_invalidate(doc, obj, 1);
        docsvc_do<&DocViewServices::recomputeView>("recomputeView", doc, int16_t(1));
        if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
        xvt_app_process_pending_events();
    }
    sys_endWait();
    doc_setModified(doc, keep || (flags & (NODE_EDIT_SAVED | NODE_EDIT_WAS_MODIFIED)) ? 1 : 0);
    m.active = 0;
    m.doc = nullptr;
    m.hitLoop = -1;
    m.clickPending = m.rightButton = 0;
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return 1;
}
