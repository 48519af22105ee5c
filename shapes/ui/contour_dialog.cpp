/*
 * Edits one object's contour parameters in a modal dialog. contour_dialogCmd keeps a Session on
 * its stack and passes its address to the window, where get_contour_cb picks it up at each event.
 * Events change only the working copy; refresh then brings the controls in line with it, and store
 * writes it to the object on OK. The object thus stays untouched on cancel, and the command reads
 * the outcome from the Session once the dialog is gone.
 */
#include "shapes/ui/contour_dialog.h"

#include <algorithm>
#include <cmath>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "shapes/ui/shape_reports.h"

namespace {

enum : int { kOk = 1, kCancel = 2 };

constexpr double kEmptyDistance = 0.001;
constexpr int32_t kLimitMin = 10;
constexpr int32_t kLimitMax = 80;

struct Session {
    Document* doc;
    DocObject* obj;
    ContourDialogState state;
    // Starts at 0 and becomes 1 only through OK, so closing the window counts as cancel.
    int result;
};

using dlgkit::control;

// Flags are reduced to 0 or 1 so that the negation below really differs: a stored 4 becomes 1,
// with 0 as the value last shown.
void fill(ContourDialogState& s, const Document* doc, const DocObject* obj) {
    std::copy(std::begin(obj->contourDistances), std::end(obj->contourDistances), s.distances);
    s.limitAngle = obj->cornerAngle;
    // The value last shown is the opposite, so that the first refresh shows every switch.
    s.keepOriginal[0] = obj->keepOriginal != 0;
    s.additionalContours[0] = obj->extraContours != 0;
    s.cutSharpCorners[0] = obj->cutCorners != 0;
    for (int16_t* v : {s.keepOriginal, s.additionalContours, s.cutSharpCorners})
        v[1] = int16_t(!v[0]);
    s.firstRefresh = 1;
    s.pointEditor = (doc->mode & DOC_MODE_NODE_EDIT) != 0;
    s.loopCheck = (obj->displayFlags & OBJ_D_CHECK_DIRECTION) != 0;
}

// Both change flags are taken before the last-shown values are overwritten, since later blocks
// still test them. On the first pass every switch counts as changed, which also fills the distance
// and angle fields.
void refresh(WINDOW win, const EVENT* ep, ContourDialogState& s, int unit) {
    const bool cutChanged = s.cutSharpCorners[0] != s.cutSharpCorners[1];
    for (int id = CONTOUR_DISTANCE_1; id <= CONTOUR_DISTANCE_5; ++id)
        if (cutChanged || ui_isFieldLeaveEvent(ep, id))
            dlgkit::setLength(win, id, s.distances[id - CONTOUR_DISTANCE_1], unit);
    // Clamped at each pass, but rewritten in the field only on leaving it or when corner cutting
    // changes: a 4 typed on the way to 45 gives a state of 10 while the field still shows 4.
    s.limitAngle = std::clamp(s.limitAngle, kLimitMin, kLimitMax);
    if (cutChanged || ui_isFieldLeaveEvent(ep, CONTOUR_LIMIT_ANGLE))
        ui_setIntField(win, CONTOUR_LIMIT_ANGLE, s.limitAngle);

    const bool additionalChanged = s.additionalContours[0] != s.additionalContours[1];
    if (cutChanged || additionalChanged) {
        xvt_ctl_set_checked(control(win, CONTOUR_CUT_CORNERS), s.cutSharpCorners[0]);
        s.cutSharpCorners[1] = s.cutSharpCorners[0];
        xvt_vobj_set_enabled(control(win, CONTOUR_LIMIT_ANGLE),
                             s.cutSharpCorners[0] && s.additionalContours[0]);
    }
    if (additionalChanged) {
        const bool on = s.additionalContours[0];
        // Without offset contours the outline is always drawn.
        if (!on) s.keepOriginal[0] = 1;
        xvt_ctl_set_checked(control(win, CONTOUR_ADDITIONAL), on);
        // A dialog that opens with contours on skips this, so the enabling and text selection stay
        // as created.
        if (!(s.firstRefresh && on)) {
            for (int id = CONTOUR_DISTANCE_1; id <= CONTOUR_DISTANCE_5; ++id)
                xvt_vobj_set_enabled(control(win, id), on);
            xvt_vobj_set_enabled(control(win, CONTOUR_LOOP_CHECK), on);
            if (on) xvt_ctl_set_text_sel(control(win, CONTOUR_DISTANCE_1), 0, -1);
        }
        s.additionalContours[1] = s.additionalContours[0];
    }
    // Comes after the block above because that may force the outline on, and the box must show it
    // in the same pass.
    if (s.keepOriginal[0] != s.keepOriginal[1]) {
        xvt_ctl_set_checked(control(win, CONTOUR_KEEP_ORIGINAL), s.keepOriginal[0]);
        s.keepOriginal[1] = s.keepOriginal[0];
    }
    s.firstRefresh = 0;
}

void store(WINDOW win, Session& session) {
    Document* doc = session.doc;
    DocObject* obj = session.obj;
    const ContourDialogState& s = session.state;
    // In point-edit mode the values are still written, but without an undo step, rebuild mark or
    // modified mark.
    if (!s.pointEditor) {
        undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_CONTOUR);
        obj->needsRebuild = 1;
        doc_setModified(doc, 1);
    }
    double* d = obj->contourDistances;
    std::copy(std::begin(s.distances), std::end(s.distances), d);
    // Needed before the sort: the lambda compares copies, so a zero set by
    // contour_compareDistances would not reach the array. {0, 5, -3, 0.0004, 2} ends as -3, 2, 5,
    // 0, 0.
    for (double& v : obj->contourDistances)
        if (std::fabs(v) < kEmptyDistance) v = 0;
    std::stable_sort(d, d + 5,
                     [](double a, double b) { return contour_compareDistances(&a, &b) < 0; });
    // Empty slots sort last, so a zero in front means all five are empty; contours then go off and
    // the outline on, whatever the switches say.
    if (d[0] != 0) {
        obj->extraContours = s.additionalContours[0];
        obj->keepOriginal = s.keepOriginal[0];
    } else {
        obj->extraContours = 0;
        obj->keepOriginal = 1;
    }
    obj->cutCorners = s.cutSharpCorners[0];
    obj->cornerAngle = s.limitAngle;
    if (xvt_ctl_is_checked(control(win, CONTOUR_LOOP_CHECK)))
        obj->displayFlags |= OBJ_D_CHECK_DIRECTION;
    else
        obj->displayFlags &= ~OBJ_D_CHECK_DIRECTION;
    if (!s.pointEditor) undo_endObjectStep(doc, nullptr);
}

}  // namespace

// Equal values return 0 before the threshold test and are left unchanged.
int contour_compareDistances(double* a, double* b) {
    if (*a == *b) return 0;
    if (std::fabs(*a) < kEmptyDistance) {
        *a = 0;
        return 1;
    }
    if (std::fabs(*b) < kEmptyDistance) {
        *b = 0;
        return -1;
    }
    return *a < *b ? -1 : 1;
}

long get_contour_cb(WINDOW win, EVENT* ep) {
    auto* session = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    ContourDialogState& s = session->state;
    const int unit = session->doc->unit;
    // Cases that break go on to refresh; those that destroy the window return first, as its
    // controls are gone.
    switch (ep->type) {
        case E_CREATE:
            fill(s, session->doc, session->obj);
            if (s.pointEditor)
                for (int id : {CONTOUR_KEEP_ORIGINAL, CONTOUR_ADDITIONAL, CONTOUR_KEEP_LABEL})
                    xvt_vobj_set_visible(control(win, id), false);
            xvt_ctl_set_checked(control(win, CONTOUR_LOOP_CHECK), s.loopCheck);
            break;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            if (id >= CONTOUR_DISTANCE_1 && id <= CONTOUR_DISTANCE_5) {
                s.distances[id - CONTOUR_DISTANCE_1] = dlgkit::getLength(win, id, unit);
            } else if (id == CONTOUR_KEEP_ORIGINAL) {
                s.keepOriginal[0] = int16_t(!s.keepOriginal[0]);
                if (!s.additionalContours[0]) s.keepOriginal[0] = 1;
            } else if (id == CONTOUR_ADDITIONAL) {
                s.additionalContours[0] = int16_t(!s.additionalContours[0]);
            } else if (id == CONTOUR_CUT_CORNERS) {
                s.cutSharpCorners[0] = int16_t(!s.cutSharpCorners[0]);
            } else if (id == CONTOUR_LIMIT_ANGLE) {
                s.limitAngle = ui_getIntField(win, id);
            } else if (id == CONTOUR_LOOP_CHECK) {
                s.loopCheck = int16_t(!s.loopCheck);
                xvt_ctl_set_checked(control(win, CONTOUR_LOOP_CHECK), s.loopCheck);
            } else if (id == kOk || id == kCancel) {
                // store has to run before the window is destroyed because it reads the loop check
                // box from it.
                if (id == kOk) store(win, *session);
                session->result = id == kOk;
                xvt_vobj_destroy(win);
                return 0;
            }
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            return 0;
        default:
            return 0;
    }
    refresh(win, ep, s, unit);
    return 0;
}

int contour_dialogCmd(Document* document) {
    ShapeReportsShown shown;
    if (!document) return 0;
    if (sel_hasRestriction(document, nullptr, OBJ_NO_CONTOUR)) {
        sys_beep();
        return 0;
    }
    // Only the head of the selection is edited.
    if (!document->selection) return 0;
    Session session{document, document->selection, {}, 0};
    const int hook = ui_beforeModal(RES_DLG_CONTOUR, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_CONTOUR, EM_ALL, get_contour_cb,
                       reinterpret_cast<long>(&session));
    // In point-edit mode OK still returns 1, but the cache is left alone and ui_afterModal gets
    // false.
    const bool changed = session.result == 1 && !session.state.pointEditor;
    if (changed)
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", document,
                                                            static_cast<DocObject*>(nullptr));
    ui_afterModal(document, hook, changed);
    return session.result;
}
