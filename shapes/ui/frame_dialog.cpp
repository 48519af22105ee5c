/*
 * Runs the frame dialog and the commands that insert a frame or edit the selected one. onCreate
 * copies the object into the dialog's statics, control events change that copy, and refresh adapts
 * labels and enabled fields to the chosen shape and line count. confirm checks the values and
 * writes them straight into the object. Who records undo and redraws depends on the case:
 * placementPending marks a frame still being inserted, and the sign frame is left to its layout,
 * so both are exempted in several places.
 */
#include "shapes/ui/frame_dialog.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "shapes/frame.h"

namespace {

// Smallest size that counts as filled in; fields hold rounded lengths, so the checks do not
// compare with exactly 0.
constexpr double kMinValue = 0.001;

using dlgkit::control;

bool isSignFrame(const FrameDialogCall& call) {
    return call.document && call.frame == call.document->signFrame;
}

int unitOf(const FrameDialogCall& call) {
    return call.document ? call.document->unit : 0;
}

void selectField(WINDOW win, int id) {
    ui_focusItem(win, id);
    xvt_ctl_set_text_sel(control(win, id), 0, -1);
}

void enable(WINDOW win, int id, bool on) {
    // A control that the dialog does not have is passed over.
    if (WINDOW c = control(win, id)) xvt_vobj_set_enabled(c, on);
}

void setLabel(WINDOW win, int id, int stringId) {
    // A stringId of 0 leaves the text empty, which blanks the label of an unused parameter.
    char text[64] = "";
    if (stringId) xvt_res_get_str(stringId, text, sizeof text);
    xvt_vobj_set_title(control(win, id), text);
}

void showSpacings(WINDOW win, const FrameDialogCall& call) {
    const int unit = unitOf(call);
    for (int k = 0; k < 3; ++k)
        dlgkit::setLength(win, FRAME_SPACING_1 + k, call.statics->spacings[k], unit);
}

void checkRadios(WINDOW win, const FrameDialogStatics& st) {
    WINDOW shapes[4], lines[4];
    for (int k = 0; k < 4; ++k) {
        shapes[k] = control(win, FRAME_SHAPE_RADIO + k);
        lines[k] = control(win, FRAME_LINES_RADIO + k);
    }
    // Shapes count from 0 but lines from 1, so 3 lines check lines[2]. The clamps keep an odd
    // stored value from indexing past the four buttons.
    xvt_ctl_check_radio_button(shapes[std::clamp(st.shape, 0, 3)], shapes, 4);
    xvt_ctl_check_radio_button(lines[std::clamp(st.lines, 1, 4) - 1], lines, 4);
}

// Labels, fields and selection follow the shape and the line count once they differ from what
// the dialog shows; a change the user made selects the field to fill in next.
void refresh(WINDOW win, FrameDialogCall& call, bool userChange) {
    FrameDialogStatics& st = *call.statics;
    const bool sign = isSignFrame(call);
    // Comparing with the shown shape keeps ordinary typing from moving the focus, since onControl
    // calls this after every control event.
    if (st.shape != st.shownShape) {
        const bool cut = st.shape == FRAME_CUT_CORNERS, rounded = st.shape == FRAME_ROUNDED;
        setLabel(win, FRAME_PARAM1_LABEL,
                 cut       ? STR_FRAME_CORNER_W
                 : rounded ? STR_FRAME_RADIUS
                           : 0);
        setLabel(win, FRAME_PARAM2_LABEL, cut ? STR_FRAME_CORNER_H : 0);
        enable(win, FRAME_PARAM1, cut || rounded);
        enable(win, FRAME_PARAM2, cut);
        // The corner fields are the next to fill in; a shape without them sends the user to the
        // position, which is disabled for the sign frame.
        if (userChange && (cut || rounded))
            selectField(win, FRAME_PARAM1);
        else if (userChange && !sign)
            selectField(win, FRAME_POS_Y);
        st.shownShape = st.shape;
    }
    if (st.lines != st.shownLines) {
        // n lines have n - 1 gaps between them: 3 lines enable the first two spacing fields and
        // disable the third.
        for (int k = 0; k < 3; ++k)
            enable(win, FRAME_SPACING_1 + k, st.lines >= k + 2);
        enable(win, FRAME_ALL_EQUAL, st.lines > 2);
        // Selects the last spacing in use: 2 lines give item 10, 4 lines give item 12. It runs
        // after the shape block, so its choice of focus wins if both changed.
        if (userChange && st.lines > 1)
            selectField(win, st.lines + 8);
        else if (userChange && !sign)
            selectField(win, FRAME_POS_Y);
        st.shownLines = st.lines;
    }
}

// A picture of a frame in the item, drawn by the frame's own generator.
void drawFramePicture(WINDOW win, int id, int32_t shape, int32_t lines) {
    const RCT r = ui_getItemRect(win, id);
    const int margin = 4;
    const double w = r.right - r.left - 2 * margin, h = r.bottom - r.top - 2 * margin;
    // Too small an item is left blank, before the margins can turn the extents negative.
    if (w <= 4 || h <= 4) return;
    // A scratch object on the stack, not part of the document; it carries the fields set here to
    // the generator.
    DocObject pic;
    obj_initRecord(&pic, OBJ_KIND_FRAME, 0);
    pic.width = w;
    pic.height = h;
    FramePart& f = pic.kindData.frame;
    f.frameShape = shape;
    f.frameStyle = lines;
    // Proportions follow the shorter side: an item of 48 by 68 leaves 40 by 60, so the gap is 4
    // and the corners measure 10.
    const double gap = std::min(w, h) / 10;
    f.frameSpacings[0] = f.frameSpacings[1] = f.frameSpacings[2] = gap;
    f.frameParam1 = f.frameParam2 = std::min(w, h) / 4;
    std::vector<ContourPoint> points;
    frame_outlinePoints(&pic, &points);

    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    DRAW_CTOOLS ct = saved;
    ct.mode = M_COPY;
    ct.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
    ct.brush = CBRUSH{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_draw_ctools(win, &ct);
    xvt_dwin_draw_rect(win, &r);
    std::vector<PNT> loop;
    // Draws the loop gathered so far and empties it; a single point makes no line. Called at each
    // start point and once more after the last point, or the final loop would be missing.
    auto flush = [&] {
        if (loop.size() > 1) xvt_dwin_draw_polyline(win, loop.data(), int(loop.size()));
        loop.clear();
    };
    for (const ContourPoint& p : points) {
        if (p.code == PT_START) flush();
        // Frame coordinates grow upwards and window ones downwards, so y is subtracted from the
        // bottom edge. PNT takes the vertical value first.
        loop.push_back(PNT{short(std::lround(r.bottom - margin - p.y)),
                           short(std::lround(r.left + margin + p.x))});
    }
    flush();
    // The window's own drawing tools go back in place for whatever is drawn next.
    xvt_dwin_set_draw_ctools(win, &saved);
}

void onCreate(WINDOW win, FrameDialogCall& call) {
    FrameDialogStatics& st = *call.statics;
    const DocObject* o = call.frame;
    const FramePart& fp = o->kindData.frame;
    st.shape = fp.frameShape;
    // The dialog has a button for a single line at least, so a stored count of 0 opens as 1.
    st.lines = std::clamp(fp.frameStyle, 1, FRAME_MAX_LINES);
    // No real shape or line count equals -1, so the first refresh sets up both groups.
    st.shownShape = st.shownLines = -1;
    st.posY = o->posY;
    st.posX = o->posX;
    st.height = o->height;
    st.width = o->width;
    std::copy(fp.frameSpacings, fp.frameSpacings + 3, st.spacings);
    st.param1 = fp.frameParam1;
    st.param2 = fp.frameParam2;
    if (isSignFrame(call)) setLabel(win, FRAME_TITLE_LABEL, STR_FRAME_SIGN_TITLE);
    const int unit = unitOf(call);
    dlgkit::setLength(win, FRAME_POS_Y, st.posY, unit);
    dlgkit::setLength(win, FRAME_POS_X, st.posX, unit);
    dlgkit::setLength(win, FRAME_WIDTH, st.width, unit);
    dlgkit::setLength(win, FRAME_HEIGHT, st.height, unit);
    dlgkit::setLength(win, FRAME_PARAM1, st.param1, unit);
    dlgkit::setLength(win, FRAME_PARAM2, st.param2, unit);
    showSpacings(win, call);
    checkRadios(win, st);
    // Passing false keeps the focus where it is; onTimer selects the first field.
    refresh(win, call, false);
    st.timer = sys_startTimer(win);
}

void onTimer(WINDOW win, FrameDialogCall& call) {
    const FrameDialogStatics& st = *call.statics;
    // The upper row shows the four shapes with one line, the other row a rectangle with 1 to 4
    // lines.
    for (int k = 0; k < 4; ++k) {
        drawFramePicture(win, FRAME_SHAPE_PICTURE + k, k, 1);
        drawFramePicture(win, FRAME_LINES_PICTURE + k, FRAME_RECTANGLE, k + 1);
    }
    const bool sign = isSignFrame(call);
    // Relies on the ids 4 to 7 being the two positions, the width and the height: the sign frame's
    // place and size cannot be edited here.
    if (sign)
        for (int id = FRAME_POS_Y; id <= FRAME_HEIGHT; ++id)
            enable(win, id, false);
    if (st.shape == FRAME_CUT_CORNERS || st.shape == FRAME_ROUNDED)
        selectField(win, FRAME_PARAM1);
    else if (!sign)
        selectField(win, FRAME_POS_Y);
}

void close(WINDOW win, FrameDialogCall& call, bool ok) {
    call.result = ok ? 1 : 0;
    xvt_vobj_destroy(win);
}

// OK: a value the shape or the line count needs and that is missing keeps the dialog open
// with its field selected.
void confirm(WINDOW win, FrameDialogCall& call) {
    const FrameDialogStatics& st = *call.statics;
    auto refuse = [&](int id) {
        sys_beep();
        selectField(win, id);
    };
    const bool cut = st.shape == FRAME_CUT_CORNERS;
    // Checked in the order of the fields, so the first missing value gets the focus. Nothing has
    // been written to the object yet when a check refuses.
    if ((cut || st.shape == FRAME_ROUNDED) && std::fabs(st.param1) < kMinValue)
        return refuse(FRAME_PARAM1);
    if (cut && std::fabs(st.param2) < kMinValue) return refuse(FRAME_PARAM2);
    // Tests the spacings in use: with 3 lines the first two must be filled in and the third may
    // stay 0. A negative spacing is refused as well.
    for (int k = 0; k < 3; ++k)
        if (st.lines >= k + 2 && st.spacings[k] < kMinValue) return refuse(FRAME_SPACING_1 + k);

    Document* doc = call.document;
    DocObject* o = call.frame;
    // A frame being inserted is recorded as a new object by frame_insertCmd once the dialog
    // returns, so a change step here would be a second one.
    const bool undo = !doc->placementPending && !isSignFrame(call);
    if (undo) undo_beginObjectStep(doc, o, UNDO_M_GEOMETRY | UNDO_M_FRAME, UNDO_CHANGE_FRAME);
    o->posY = st.posY;
    o->posX = st.posX;
    o->height = st.height;
    o->width = st.width;
    FramePart& fp = o->kindData.frame;
    fp.frameShape = st.shape;
    fp.frameStyle = st.lines;
    fp.frameParam1 = st.param1;
    fp.frameParam2 = st.param2;
    // All three fields are read again, including those disabled for the current line count.
    const int unit = unitOf(call);
    for (int k = 0; k < 3; ++k)
        fp.frameSpacings[k] = dlgkit::getLength(win, FRAME_SPACING_1 + k, unit);
    if (undo) undo_endObjectStep(doc, nullptr);
    obj_updateBox(o);
    close(win, call, true);
}

void onControl(WINDOW win, FrameDialogCall& call, const EVENT* ep) {
    FrameDialogStatics& st = *call.statics;
    const int id = ep->v.ctl.id;
    // The order must match the control ids from FRAME_POS_Y on: item 11 less 4 gives entry 7, the
    // second spacing.
    double* lengths[] = {&st.posY,   &st.posX,    &st.width,       &st.height,     &st.param1,
                         &st.param2, st.spacings, st.spacings + 1, st.spacings + 2};
    if (id >= FRAME_POS_Y && id <= FRAME_SPACING_1 + 2) {
        *lengths[id - FRAME_POS_Y] = dlgkit::getLength(win, id, unitOf(call));
    } else if (id >= FRAME_SHAPE_RADIO && id < FRAME_SHAPE_RADIO + 4) {
        st.shape = id - FRAME_SHAPE_RADIO;
        checkRadios(win, st);
    } else if (id >= FRAME_LINES_RADIO && id < FRAME_LINES_RADIO + 4) {
        st.lines = id - FRAME_LINES_RADIO + 1;
        checkRadios(win, st);
    } else if (id == FRAME_ALL_EQUAL) {
        // The first spacing is the model; spacings that the line count does not use keep their
        // values.
        if (st.lines >= 3) st.spacings[1] = st.spacings[0];
        if (st.lines >= 4) st.spacings[2] = st.spacings[0];
        showSpacings(win, call);
    }
    refresh(win, call, true);
}

}  // namespace

long frame_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<FrameDialogCall> handlers{"frame_dlg_cb", onCreate, onTimer,
                                                                onControl,      confirm,  close};
    return dlgkit::dispatch(win, ep, handlers);
}

int16_t frame_runDialog(Document* doc) {
    DocObject* frame = doc ? doc->selection : nullptr;
    if (!frame || frame->kind != OBJ_KIND_FRAME) return 0;
    FrameDialogCall call{doc, frame, 0, nullptr};
    // A frame being placed is drawn by its command, the sign frame by its layout.
    dlgkit::runCall(
        doc, RES_DLG_FRAME, frame_dlg_cb, call, +[](Document* d, const FrameDialogCall& c) {
            // Reports 1 only for an accepted change to an ordinary, already placed frame, whose
            // cached picture is dropped first.
            const bool redraw = c.result == 1 && !d->placementPending &&
                                !(d->signFrameOn && c.frame == d->signFrame);
            if (redraw)
                docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", d,
                                                                    c.frame);
            return redraw ? 1 : 0;
        });
    return int16_t(call.result);
}

int16_t frame_insertCmd(Document* doc) {
    if (!doc) return 0;
    DocObject* frame = obj_new(doc, OBJ_KIND_FRAME);
    if (!frame) return 0;
    // With shift held the existing selection is kept and the frame joins it.
    if (!doc->shiftDown) sel_clear(doc);
    sel_add(doc, frame, 1);
    // Must be set before the dialog runs: confirm and frame_runDialog both read it to leave out
    // their undo step and redraw. It is cleared below on both outcomes.
    doc->placementPending = 1;
    const int16_t made = frame_runDialog(doc);
    if (!made) {
        // Taken out of the selection before it is deleted, so that the selection does not keep a
        // deleted object.
        sel_remove(doc, frame);
        obj_delete(doc, frame, 0, 0);
    } else {
        // Handles and bounds come first, so that the drawing and the undo record see the finished
        // frame.
        obj_computeHandles(doc, frame, &frame->rawBounds, frame->handles);
        obj_updateBounds(doc, frame);
        obj_invalidate(doc, frame, 1);
        undo_recordNewObject(doc, frame, UNDO_INSERT_FRAME);
        doc_setModified(doc, 1);
    }
    doc->placementPending = 0;
    return made;
}

int frame_editCmd(Document* doc) {
    DocObject* frame = doc ? doc->selection : nullptr;
    if (!frame || frame->kind != OBJ_KIND_FRAME) return 0;
    const bool sign = frame == doc->signFrame;
    // The old place is drawn again too: a frame made smaller leaves it.
    const Rect16 before = frame->windowRect;
    if (!frame_runDialog(doc)) return 0;
    if (!sign) {
        obj_computeHandles(doc, frame, &frame->rawBounds, frame->handles);
        obj_updateBounds(doc, frame);
        docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &before);
        obj_invalidate(doc, frame, 1);
    }
    doc_setModified(doc, 1);
    return 1;
}
