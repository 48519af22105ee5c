/*
 * Combines two objects into their silhouette, their common inside or an overlap with a distance.
 * The dialog turns its mode and check boxes into keepA, keepB and the sign of the distance, and
 * overlap_cmd picks the path from these. Both paths write the outlines to temporary loop files,
 * let the overlap passes work on them and put the results back into the existing objects. Each
 * replacement is recorded as a deletion and a creation inside one compound undo step, whose record
 * count is given up front and must match the records written.
 */
#include "shapes/ui/overlap_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/file_services.h"
#include "core/system.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/progress.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/object_flatten.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"
#include "document/undo_records.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"
#include "shapes/overlap_modes.h"
#include "shapes/ui/contour_result.h"
#include "shapes/ui/shape_reports.h"

namespace {

constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr int kBitmaps[] = {200, 201, 202, 203};

using dlgkit::control;

int unitOf(const OverlapParams& p) {
    return p.document ? p.document->unit : 0;
}

void selectDistance(WINDOW win) {
    ui_focusItem(win, OVERLAP_DISTANCE);
    xvt_ctl_set_text_sel(control(win, OVERLAP_DISTANCE), 0, -1);
}

void showMode(WINDOW win, OverlapDialogStatics& st) {
    // Choosing the mode already shown does nothing, so the focus stays put.
    if (st.mode == st.shownMode) return;
    xvt_ctl_check_radio_button(st.radios[st.mode], st.radios, 3);
    const bool overlap = st.mode == OVERLAP_MODE_OVERLAP;
    // Distance and fills apply to the overlap mode alone.
    for (int id : {OVERLAP_DISTANCE, OVERLAP_UNDERFILL, OVERLAP_OVERFILL})
        xvt_vobj_set_enabled(control(win, id), overlap);
    selectDistance(win);
    st.shownMode = st.mode;
}

void onCreate(WINDOW win, OverlapDialogCall& call) {
    OverlapDialogStatics* st = call.statics;
    const OverlapParams& p = *call.params;
    // Reads the pair back into a mode: 0 and 0 is the silhouette, 0 and 1 the overlap, the rest
    // inside. overlap_cmd starts with zeros, so the dialog opens on the silhouette.
    st->mode = p.keepA == 0 && p.keepB == 0   ? OVERLAP_MODE_SILHOUETTE
               : p.keepA == 0 && p.keepB == 1 ? OVERLAP_MODE_OVERLAP
                                              : OVERLAP_MODE_INSIDE;
    // Differs from every mode, so the first showMode does its work.
    st->shownMode = -1;
    for (int i = 0; i < 3; ++i)
        st->radios[i] = control(win, OVERLAP_SILHOUETTE + i);
    // The sign only encodes a fill, so the field shows the plain amount.
    dlgkit::setLength(win, OVERLAP_DISTANCE, std::fabs(p.distance), unitOf(p));
    showMode(win, *st);
    // The pictures are drawn once the dialog stands.
    st->timer = sys_startTimer(win);
}

void close(WINDOW win, OverlapDialogCall& call, bool ok) {
    call.result = ok;
    xvt_vobj_destroy(win);
}

// OK: a negative distance is refused and the dialog stays open.
void confirm(WINDOW win, OverlapDialogCall& call) {
    OverlapParams& p = *call.params;
    const int16_t mode = call.statics->mode;
    const double distance = dlgkit::getLength(win, OVERLAP_DISTANCE, unitOf(p));
    if (distance < 0) {
        sys_beep();
        return selectDistance(win);
    }
    // Gives 0 and 0 for the silhouette, 0 and 1 for the overlap, 1 and 1 for the inside.
    p.keepA = int16_t(mode == OVERLAP_MODE_INSIDE);
    p.keepB = int16_t(mode != OVERLAP_MODE_SILHOUETTE);
    p.distance = distance;
    // The sign and the pair carry the fill: a distance of 2 becomes -2 with 0 and 1 for underfill,
    // and -2 with 1 and 0 for overfill.
    if (xvt_ctl_is_checked(control(win, OVERLAP_UNDERFILL))) p.distance = -distance;
    if (xvt_ctl_is_checked(control(win, OVERLAP_OVERFILL))) {
        p.distance = -distance;
        p.keepA = 1;
        p.keepB = 0;
    }
    close(win, call, true);
}

void onControl(WINDOW win, OverlapDialogCall& call, const EVENT* ep) {
    OverlapDialogStatics& st = *call.statics;
    const int id = ep->v.ctl.id;
    switch (id) {
        case OVERLAP_SILHOUETTE:
        case OVERLAP_INSIDE:
            // confirm reads both boxes whatever the mode, so a check left over from the overlap
            // mode would turn a silhouette into a fill.
            xvt_ctl_set_checked(control(win, OVERLAP_UNDERFILL), false);
            xvt_ctl_set_checked(control(win, OVERLAP_OVERFILL), false);
            [[fallthrough]];
        case OVERLAP_OVERLAP:
            // Needs the three radio ids in sequence, in the order of the mode values, which also
            // index the radios array.
            st.mode = int16_t(id - OVERLAP_SILHOUETTE);
            return showMode(win, st);
        case OVERLAP_UNDERFILL:
        case OVERLAP_OVERFILL: {
            // The two fills exclude each other.
            const int other = id == OVERLAP_UNDERFILL ? OVERLAP_OVERFILL : OVERLAP_UNDERFILL;
            const bool on = !xvt_ctl_is_checked(control(win, id));
            xvt_ctl_set_checked(control(win, id), on);
            if (on) xvt_ctl_set_checked(control(win, other), false);
            return;
        }
        default:
            return;
    }
}

void onTimer(WINDOW win, OverlapDialogCall&) {
    for (int i = 0; i < 4; ++i)
        ui_drawItemBitmap(win, OVERLAP_PICTURE_1 + i, kBitmaps[i], 0);
}

// The object's outline as a raw loop file in drawing coordinates, into name (256 characters);
// false when it cannot be written. The flattening may change the record: it is kept.
bool writeOutline(Document* doc, DocObject* obj, int16_t marked, char* name) {
    const DocObject saved = *obj;
    const bool ok = cfile_flattenObjects(doc, obj, nullptr, 0, 1, 1, 1, marked) == 1;
    *obj = saved;
    // The name is filled in on success only; after a failure it stays empty and deleteFiles passes
    // over it.
    if (ok) text_copy(name, 256, cfile_flattenModule().lastFile.c_str());
    return ok;
}

// The files of a failed run, as far as the run left them.
void deleteFiles(std::initializer_list<const char*> names) {
    const std::string dir = sys_kindDirectory(FILE_KIND_TEMP);
    for (const char* name : names)
        if (name[0] && ::access(path_join(dir, name).c_str(), F_OK) == 0) file_deleteTemp(name);
}

// Whether the loop file holds no point (a file that cannot be read counts as empty).
bool emptyResult(const char* name) {
    UniqueFd fd(
        ::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), name).c_str(), O_RDONLY | O_CLOEXEC));
    // Zeroed, so the count is defined whatever the read does.
    PointStreamHeader h{};
    return ovl_readHeader(fd.get(), &h) != OVL_OK || h.pointCount == 0;
}

// The object becomes a contour object of the result, selected and recorded as made.
void replaceBy(Document* doc, DocObject* obj, char* result) {
    // Overwrites the object, so callers record its old state and copy its window rectangle
    // beforehand.
    contour_takeResult(doc, obj, result);
    sel_add(doc, obj, 0);
    sel_drawHandles(doc, obj, nullptr);
    // With the sections of its kind, so that redo brings its outline back.
    undo_writeObject(doc, obj,
                     undoKindMask[OBJ_KIND_POINTDATA] | UNDO_M_CREATED | UNDO_M_QUIET_UNDO);
}

void finish(Document* doc, std::initializer_list<Rect16> oldRects) {
    // The objects' former places are redrawn, since a result may cover less than the originals
    // did.
    for (const Rect16& r : oldRects)
        docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &r);
    docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    doc_setModified(doc, 1);
}

bool refused(const Document* doc, const DocObject* obj) {
    return !obj || (obj->flags & kHoldsText) || sel_hasRestriction(doc, obj, OBJ_NO_OVERLAP);
}

int32_t recordMask(const DocObject* obj) {
    // The mask keeps the index within the first eight entries.
    return undoKindMask[obj->kind & 7] | UNDO_M_DELETED;
}

}  // namespace

long overlap_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<OverlapDialogCall> handlers{
        "overlap_dlg_cb", onCreate, onTimer, onControl, confirm, close};
    return dlgkit::dispatch(win, ep, handlers);
}

int overlap_outlineCmd(Document* doc, DocObject* lower, DocObject* upper, double distance) {
    char a[256] = "", b[256] = "", lowerOut[256] = "", upperOut[256] = "";
    // The second outline is not tried if the first fails. If the second fails, the first one's
    // file is deleted.
    if (!writeOutline(doc, lower, 1, a) || !writeOutline(doc, upper, 1, b)) {
        deleteFiles({a});
        sys_beep();
        return 0;
    }
    ProgressBox box{};
    xvt_res_get_str(STR_OVERLAP_PROGRESS, box.title, sizeof box.title);
    ui_openProgress(&box, 0);
    overlap_module().progress = &box;
    const int rc = overlap_trapFiles(a, b, distance, lowerOut, upperOut);
    // The box lives on this function's stack, so the module must let go of it before any return.
    overlap_module().progress = nullptr;
    if (rc != OVL_OK) {
        ui_closeProgress(&box);
        return 0;
    }

    // Copied now, before the objects are replaced or deleted.
    const Rect16 lowerRect = lower->windowRect, upperRect = upper->windowRect;
    const bool lowerEmpty = emptyResult(lowerOut);
    // The lower object is always recorded, so that undo brings it back also when it goes.
    undo_beginCompound(doc, lowerEmpty ? 3 : 4, UNDO_OVERLAP);
    undo_writeObject(doc, lower, recordMask(lower));
    undo_writeObject(doc, upper, recordMask(upper));
    sel_clear(doc);
    replaceBy(doc, upper, upperOut);
    if (lowerEmpty) {
        file_deleteTemp(lowerOut);
        obj_delete(doc, lower, 0, 1);
    } else {
        replaceBy(doc, lower, lowerOut);
        obj_invalidate(doc, lower, 1);
    }
    obj_invalidate(doc, upper, 1);
    undo_endCompound(doc);
    ui_closeProgress(&box);
    finish(doc, {lowerRect, upperRect});
    return 1;
}

int overlap_cmd(Document* doc, DocObject* first, DocObject* second) {
    ShapeReportsShown shown;
    if (!doc || refused(doc, first) || refused(doc, second) || first == second) {
        sys_beep();
        return 0;
    }
    OverlapParams params{doc, 0, 0, 0};
    OverlapDialogCall call{&params, 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_OVERLAP, overlap_dlg_cb, call);
    if (call.result != 1) return 0;

    // The object further back is the lower one.
    const bool firstLower = obj_indexOf(doc, first) < obj_indexOf(doc, second);
    DocObject* lower = firstLower ? first : second;
    DocObject* upper = firstLower ? second : first;
    // An overfill makes two results and has its own path. With a distance of 0 there is nothing to
    // fill, so it runs as a plain overlap with 0 and 1.
    if (params.keepA == 1 && params.keepB == 0) {
        if (params.distance < 0) return overlap_outlineCmd(doc, lower, upper, params.distance);
        params.keepA = 0;
        params.keepB = 1;
    }

    sys_beginWait();
    char a[256] = "", b[256] = "", result[256] = "";
    // The upper outline is written with marked set to 0 for an overlap with a distance, and with 1
    // otherwise.
    const bool offset = params.distance != 0 && params.keepA == 0 && params.keepB == 1;
    const bool written = writeOutline(doc, lower, 1, a) && writeOutline(doc, upper, !offset, b);
    sys_endWait();
    if (!written) {
        deleteFiles({a});
        sys_beep();
        return 0;
    }
    const int rc = overlap_combineModes(a, b, params.keepA, params.keepB, params.distance, result);
    if (rc != OVL_OK) {
        // Names the run did not get as far as filling are empty and skipped.
        deleteFiles({a, b, result});
        // A memory shortfall was reported by the passes themselves.
        shapes_tellUser();
        if (rc != OVL_E_MEMORY) docsvc_showText("overlap_cmd: the outlines cannot be combined !");
        return 0;
    }

    // Equal values mean silhouette or inside, where one result stands for both objects and the
    // upper one goes. In an overlap the upper object stays as it is.
    const bool both = params.keepA == params.keepB;
    const UndoName name = !both ? UNDO_OVERLAP : params.keepA ? UNDO_INSIDE : UNDO_SILHOUETTE;
    const bool empty = emptyResult(result);
    const Rect16 lowerRect = lower->windowRect, upperRect = upper->windowRect;
    // Counts the lower deletion, the upper one if both take part, and the lower creation unless
    // the result is empty: 3 for a silhouette with a result, 1 for an overlap without one.
    undo_beginCompound(doc, (both ? 3 : 2) - (empty ? 1 : 0), name);
    // Recorded before replaceBy or obj_delete changes the object.
    undo_writeObject(doc, lower, recordMask(lower));
    if (both) {
        undo_writeObject(doc, upper, recordMask(upper));
        obj_delete(doc, upper, 0, 1);
    }
    sel_clear(doc);
    if (empty) {
        file_deleteTemp(result);
        // Nothing is left of the lower object, so it is removed instead of becoming a contour
        // without points.
        obj_delete(doc, lower, 0, 1);
    } else {
        replaceBy(doc, lower, result);
        obj_invalidate(doc, lower, 1);
    }
    undo_endCompound(doc);
    finish(doc, {lowerRect, upperRect});
    return 1;
}
