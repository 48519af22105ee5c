/*
 * Cuts an object with a chosen pattern and replaces it by the result, with an optional second
 * object for the other pieces. slice_cmd runs the dialog, whose confirm step generates the pattern
 * file, then flattens the object to an outline file, hands both to slice_compute and passes the
 * results to slice_applyResults. The stages exchange contour data through temporary files; a path
 * buffer stands for its file, and an empty buffer means there is none. The dialog edits a copy of
 * the settings, which reaches the module after OK.
 */
#include "shapes/ui/slice_dialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/core_services.h"
#include "core/file_services.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/object_contour_file.h"
#include "document/object_flatten.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/text.h"
#include "shapes/ui/contour_result.h"
#include "shapes/ui/shape_reports.h"

namespace {

constexpr int kLastPattern = SLICE_PATTERNS - 1;
constexpr COLOR kDroppedGrey = 0xC0C0C0;
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;

using dlgkit::control;

// Emptying the buffer marks the file as gone, so a second call on the same buffer does nothing.
void deleteNamed(char* name) {
    if (*name) file_deleteTemp(name);
    *name = 0;
}

// Replaces the parameter values alone; gap, colour and invert keep what the user chose. The
// pattern must be a valid index into slice_patterns.
void loadDefaults(SliceSettings& s) {
    const SlicePattern& row = slice_patterns[s.pattern];
    std::copy(std::begin(row.defaults), std::end(row.defaults), s.values);
}

void selectEdit(WINDOW win, int id) {
    ui_focusItem(win, id);
    xvt_ctl_set_text_sel(control(win, id), 0, -1);
}

void showBiColor(WINDOW win, SliceDialogStatics& st) {
    const bool on = st.settings.biColor != 0;
    xvt_ctl_set_checked(control(win, SLICE_BICOLOR), on);
    xvt_vobj_set_enabled(control(win, SLICE_COLOUR), on);
    xvt_vobj_set_enabled(control(win, SLICE_GAP), on);
    st.biColorShown = int16_t(on);
}

void showValues(WINDOW win, const SliceSettings& s) {
    const SlicePattern& row = slice_patterns[s.pattern];
    for (int i = 0; i < SLICE_PARAMETERS; ++i)
        if (row.labels[i]) ui_setDoubleField(win, SLICE_VALUE_1 + i, s.values[i]);
    selectEdit(win, SLICE_VALUE_1);
}

void refresh(WINDOW win, SliceDialogStatics& st) {
    const SliceSettings& s = st.settings;
    const SlicePattern& row = slice_patterns[s.pattern];
    ui_drawItemBitmap(win, SLICE_PICTURE, row.picture, 0);
    xvt_sbar_set_pos(control(win, SLICE_SCROLL), s.pattern);
    // Visibility is settled here, before showValues fills the edits and moves the focus to the
    // first one.
    for (int i = 0; i < SLICE_PARAMETERS; ++i) {
        const char* label = row.labels[i];
        xvt_vobj_set_visible(control(win, SLICE_VALUE_1 + i), label != nullptr);
        xvt_vobj_set_title(control(win, SLICE_LABEL_1 + i), label ? label : "");
    }
    showValues(win, s);
    showBiColor(win, st);
}

void close(WINDOW win, SliceDialogCall& call, bool ok) {
    // On OK the settings are copied out and the pattern file is kept for slice_cmd. Otherwise that
    // file goes, since a preview may have written it; the preview's outline goes either way.
    if (SliceDialogStatics* st = call.statics) {
        if (ok) call.settings = st->settings;
        deleteNamed(st->previewPath);
    }
    if (!ok) deleteNamed(call.patternPath);
    call.result = ok;
    xvt_vobj_destroy(win);
}

// OK: the pattern is generated for the object as it stands; a refused parameter keeps the dialog
// open with its edit selected.
void confirm(WINDOW win, SliceDialogCall& call) {
    SliceDialogStatics& st = *call.statics;
    const SlicePattern& row = slice_patterns[st.settings.pattern];
    // Run without flags, unlike the preview, which may have left an unrotated pattern in the same
    // buffer.
    const int rc = row.generator(call.doc, call.obj, &st.settings, 0, call.patternPath,
                                 sizeof call.patternPath);
    if (rc == SLICE_OK) return close(win, call, true);
    // The result doubles as a pointer to the refused edit: -rc - 988 turns -1000, say, into
    // control id 12.
    sys_beep();
    // A pattern that could not be written stays refused too, without an edit to blame.
    if (rc <= SLICE_E_COUNT) selectEdit(win, -rc - 988);
}

void firstRefresh(WINDOW win, SliceDialogCall& call) {
    refresh(win, *call.statics);
}

void scroll(WINDOW win, SliceDialogStatics& st, SCROLL_CONTROL what) {
    int pattern = st.settings.pattern;
    if (what == SC_LINE_UP || what == SC_PAGE_UP) --pattern;
    if (what == SC_LINE_DOWN || what == SC_PAGE_DOWN) ++pattern;
    // At either end the step is clamped away: line up on pattern 0 gives -1 and then 0 again, so
    // the typed values survive. A real change of pattern loads its defaults over them.
    pattern = std::clamp(pattern, 0, kLastPattern);
    if (pattern != st.settings.pattern) {
        st.settings.pattern = pattern;
        loadDefaults(st.settings);
    }
    refresh(win, st);
}

void chooseColour(SliceDialogCall& call) {
    SliceSettings& s = call.statics->settings;
    auto choose = ui_services().chooseColour;
    if (!choose) return core_traceMissingService("chooseColour");
    // The colour is chosen in a copy and stored when the service reports success, whereas the
    // record is handed over by address.
    uint32_t value = uint32_t(s.colourValue);
    if (choose(call.doc, &value, &s.colourRecord)) s.colourValue = int32_t(value);
}

void onControl(WINDOW win, SliceDialogCall& call, const EVENT* ep) {
    SliceDialogStatics& st = *call.statics;
    SliceSettings& s = st.settings;
    const int id = ep->v.ctl.id;
    const CONTROL_INFO& ci = ep->v.ctl.ci;
    if (id >= SLICE_VALUE_1 && id < SLICE_VALUE_1 + SLICE_PARAMETERS) {
        // The value is read when the edit loses the focus, not while the user types; the ids are
        // consecutive, so SLICE_VALUE_1 + 2 fills values[2].
        if (ci.v.edit.focus_change && !ci.v.edit.active)
            s.values[id - SLICE_VALUE_1] = ui_getDoubleField(win, id);
        return;
    }
    switch (id) {
        case SLICE_GAP:
            if (ci.v.edit.focus_change && !ci.v.edit.active)
                s.biColorGap = ui_getDoubleField(win, id);
            return;
        case SLICE_SCROLL:
            return scroll(win, st, ci.v.scroll.what);
        case SLICE_INVERT:
            s.invert = int16_t(!s.invert);
            xvt_ctl_set_checked(control(win, SLICE_INVERT), s.invert);
            return;
        case SLICE_BICOLOR:
            s.biColor = int16_t(!s.biColor);
            return showBiColor(win, st);
        case SLICE_COLOUR:
            return chooseColour(call);
        case SLICE_DEFAULTS:
            loadDefaults(s);
            return showValues(win, s);
        case SLICE_PREVIEW_BUTTON:
            // The pattern goes into the call's own buffer, so confirm or close deals with its
            // file; the outline path is kept in the statics for later previews.
            slice_drawPreview(win, call.doc, call.obj, &s, call.patternPath, st.previewPath,
                              sizeof st.previewPath);
            return;
        default:
            return;
    }
}

void onCreate(WINDOW win, SliceDialogCall& call) {
    SliceDialogStatics* st = call.statics;
    st->settings = call.settings;
    st->biColorShown = -1;
    SliceSettings& s = st->settings;
    xvt_ctl_set_checked(control(win, SLICE_INVERT), s.invert);
    xvt_sbar_set_range(control(win, SLICE_SCROLL), 0, kLastPattern);
    ui_setDoubleField(win, SLICE_GAP, s.biColorGap);
    // Checked before the timer's refresh, which indexes slice_patterns with this number.
    if (s.pattern < 0 || s.pattern > kLastPattern) {
        s.pattern = 0;
        loadDefaults(s);
    }
    // The pictures and fields are filled once the dialog stands.
    st->timer = sys_startTimer(win);
}

// The raw outline of the object as it stands unrotated, for the preview.
bool writeUnrotatedOutline(Document* doc, DocObject* obj, char* path, size_t size) {
    const double rotation = obj->rotation;
    // The object is changed for the length of the flattening alone; the angle returns before the
    // result is tested, so a failure cannot leave the object unrotated.
    obj->rotation = 0;
    const int16_t ok = cfile_flattenObjects(doc, obj, nullptr, 0, 1, 1, 1, 0);
    obj->rotation = rotation;
    if (!ok) return false;
    text_copy(path, size, cfile_flattenModule().lastFile.c_str());
    return true;
}

// The second object of the other pieces, placed and sized as the first.
void makeSecond(Document* doc, const DocObject* first, char* second, const SliceSettings& s) {
    const double x = first->posX, y = first->posY, w = first->width, h = first->height;
    if (!contour_newObject(doc) || !doc->selection) return deleteNamed(second);
    DocObject* obj = doc->selection;
    obj->flags |= OBJ_F_DIALOG_EDITED;
    obj->posX = x;
    obj->posY = y;
    obj->kindData.pointData.naturalWidth = w;
    obj->kindData.pointData.naturalHeight = h;
    cfile_fromPointStream(obj, second);
    deleteNamed(second);
    // Attributes are reset before the colour is set, so the reset cannot undo it, and the undo
    // record follows once the object is complete.
    obj_resetAttributes(doc, obj);
    obj->colour = uint32_t(s.colourValue);
    obj->colourEntry = s.colourRecord;
    undo_writeObject(doc, obj, undoKindMask[OBJ_KIND_POINTDATA] | UNDO_M_CREATED);
    obj_invalidate(doc, obj, 1);
}

}  // namespace

long slice_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<SliceDialogCall> handlers{
        "slice_dlg_cb", onCreate, firstRefresh, onControl, confirm, close};
    return dlgkit::dispatch(win, ep, handlers);
}

int slice_drawPreview(WINDOW dlg, Document* doc, DocObject* obj, SliceSettings* settings,
                      char* patternPath, char* previewPath, size_t pathSize) {
    const SlicePattern& row = slice_patterns[settings->pattern];
    // A dry run without a file: a refused parameter returns before anything is drawn.
    if (int rc = row.generator(doc, obj, settings, SLICE_F_CHECK_ONLY, nullptr, 0)) return rc;
    // The outline is written once and reused while its path is set. A failure to write it, like a
    // missing service or control, ends the preview with SLICE_OK.
    if (!*previewPath && !writeUnrotatedOutline(doc, obj, previewPath, pathSize)) return SLICE_OK;
    auto render = ui_services().renderContourFile;
    if (!render) {
        core_traceMissingService("renderContourFile");
        return SLICE_OK;
    }
    RCT item;
    WINDOW itemWin = control(dlg, SLICE_PREVIEW);
    if (!itemWin || !xvt_vobj_get_outer_rect(itemWin, &item)) return SLICE_OK;
    const int w = item.right - item.left, h = item.bottom - item.top;
    // Offset and scale pass from the outline's rendering to the pattern's, so both pictures can
    // share one placement.
    double ox = 0, oy = 0, scale = 1;
    if (WINDOW outline = render(previewPath, w, h, 1, &ox, &oy, &scale)) {
        xvt_dwin_draw_pict(dlg, outline, &item, nullptr, ROP_COPY);
        xvt_vobj_destroy(outline);
    }
    // Unrotated to match the outline drawn above.
    const int rc = row.generator(doc, obj, settings, SLICE_F_NO_ROTATION, patternPath, pathSize);
    if (rc != SLICE_OK) return rc;
    // The pattern's pieces are black: without invert they are what slicing drops.
    if (WINDOW pattern = render(patternPath, w, h, 0, &ox, &oy, &scale)) {
        // The fields run top, left, bottom, right, so the height comes before the width.
        const RCT all{0, 0, short(h), short(w)};
        if (!settings->invert) xvt_dwin_draw_pict(pattern, NULL_WIN, &all, nullptr, ROP_INVERT);
        CBRUSH grey{PAT_SOLID, kDroppedGrey};
        xvt_dwin_set_cbrush(dlg, &grey);
        xvt_dwin_draw_pict(dlg, pattern, &item, nullptr, ROP_MASK_BRUSH);
        xvt_vobj_destroy(pattern);
    }
    return SLICE_OK;
}

void slice_applyResults(Document* doc, DocObject* obj, char* resultPath, char* secondPath,
                        const SliceSettings* settings) {
    // A second object only from a second result: a failed gap offset leaves none.
    const bool biColor = secondPath && *secondPath;
    // The count covers the records below: the old object's deletion, its new form and, with a
    // second result, the second object.
    undo_beginCompound(doc, biColor ? 3 : 2, UNDO_SLICE);
    // Written before contour_takeResult replaces the data, while obj->kind still selects the mask
    // of the old kind.
    undo_writeObject(doc, obj, undoKindMask[obj->kind & 7] | UNDO_M_DELETED);
    contour_takeResult(doc, obj, resultPath);
    undo_writeObject(doc, obj, undoKindMask[OBJ_KIND_POINTDATA] | UNDO_M_CREATED);
    obj_invalidate(doc, obj, 1);
    if (biColor) makeSecond(doc, obj, secondPath, *settings);
    undo_endCompound(doc);
}

int slice_cmd(Document* doc, DocObject* obj) {
    ShapeReportsShown shown;
    if (!doc || !obj || (obj->flags & kHoldsText) || (obj->restrictions & OBJ_NO_SLICE) ||
        sel_hasRestriction(doc, nullptr, OBJ_NO_SLICE)) {
        sys_beep();
        return 0;
    }
    SliceModule& module = slice_module();
    SliceDialogCall call{doc, obj, module.settings, "", 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_SLICE, slice_dlg_cb, call);
    // After a cancel this stores the same settings again, since close copies the edited ones on OK
    // alone.
    module.settings = call.settings;
    if (call.result != 1) return 0;

    sys_beginWait();
    char outline[256] = "";
    // From here on the command has to dispose of the pattern file, so a failed flattening deletes
    // it.
    if (!cfile_flattenObjects(doc, obj, nullptr, 0, 1, 1, 1, 1)) {
        deleteNamed(call.patternPath);
        sys_endWait();
        sys_beep();
        return 0;
    }
    text_copy(outline, sizeof outline, cfile_flattenModule().lastFile.c_str());
    // Taken before the object is replaced, so that the area it covered can be repainted
    // afterwards.
    const Rect16 headRect = doc->selection ? doc->selection->windowRect : obj->windowRect;
    char second[256] = "";
    // The pattern path goes in and the result comes back in the same buffer; empty afterwards
    // means there is no result.
    slice_compute(outline, call.patternPath, second, sizeof second, &module.settings);
    deleteNamed(outline);
    // Nothing to cut with: the object stays as it is.
    if (!*call.patternPath) {
        deleteNamed(second);
        sys_endWait();
        return 0;
    }

    slice_applyResults(doc, obj, call.patternPath, second, &module.settings);
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &headRect);
    obj_invalidate(doc, obj, 1);
    docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    doc_setModified(doc, 1);
    sys_endWait();
    return 1;
}
