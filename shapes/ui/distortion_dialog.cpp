/*
 * Puts a sphere effect on the selected object, or takes it off again, each as an undo step.
 * sphere_effectCmd unpacks the object's settings, or defaults, into a local SphereValues and runs
 * the dialog on it; onCreate copies these into the dialog's statics, control events edit that copy
 * and confirm hands it back. The command changes the object only after a result of 1, and
 * redrawChanged then brings box, handles and screen into line with the new fields.
 */
#include "shapes/ui/distortion_dialog.h"

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "shapes/ui/shape_reports.h"

namespace {

// Start value in percent for an object without the effect; it lies inside the 20 to 95 that
// confirm accepts.
constexpr int32_t kDefaultArea = 80;

using dlgkit::control;

int unitOf(const SphereDialogCall& call) {
    return call.document ? call.document->unit : 0;
}

void selectField(WINDOW win, int id) {
    ui_focusItem(win, id);
    xvt_ctl_set_text_sel(control(win, id), 0, -1);
}

void onCreate(WINDOW win, SphereDialogCall& call) {
    SphereValues& v = call.statics->values;
    // Edits go to this copy, so a cancelled dialog leaves the caller's values as they were.
    v = *call.values;
    const int unit = unitOf(call);
    ui_setIntField(win, SPHERE_AREA_X, v.areaX);
    ui_setIntField(win, SPHERE_AREA_Y, v.areaY);
    dlgkit::setLength(win, SPHERE_SIZE_X, v.sizeX, unit);
    dlgkit::setLength(win, SPHERE_SIZE_Y, v.sizeY, unit);
    dlgkit::setLength(win, SPHERE_POS_X, v.posX, unit);
    dlgkit::setLength(win, SPHERE_POS_Y, v.posY, unit);
    xvt_ctl_set_checked(control(win, SPHERE_SAME_SIZE), v.sameSize != 0);
    call.statics->timer = sys_startTimer(win);
}

void onTimer(WINDOW win, SphereDialogCall&) {
    selectField(win, SPHERE_AREA_X);
}

void close(WINDOW win, SphereDialogCall& call, bool ok) {
    call.result = ok ? 1 : 0;
    xvt_vobj_destroy(win);
}

void confirm(WINDOW win, SphereDialogCall& call) {
    const SphereValues& v = call.statics->values;
    // X is checked before Y, and the first area out of range keeps the dialog open: with 10 and 99
    // the X field is selected and the caller's values stay unchanged.
    for (int id : {SPHERE_AREA_X, SPHERE_AREA_Y}) {
        const int32_t area = id == SPHERE_AREA_X ? v.areaX : v.areaY;
        if (area < SPHERE_MIN_AREA || area > SPHERE_MAX_AREA) {
            sys_beep();
            return selectField(win, id);
        }
    }
    *call.values = v;
    close(win, call, true);
}

// The other size follows while both are kept equal.
void copySize(WINDOW win, SphereValues& v, int from, int unit) {
    // Works from the stored value, so it must be up to date: a width of 50 gives a height of 50,
    // both in the copy and in its field.
    const int to = from == SPHERE_SIZE_X ? SPHERE_SIZE_Y : SPHERE_SIZE_X;
    const double value = from == SPHERE_SIZE_X ? v.sizeX : v.sizeY;
    (to == SPHERE_SIZE_X ? v.sizeX : v.sizeY) = value;
    dlgkit::setLength(win, to, value, unit);
}

void onControl(WINDOW win, SphereDialogCall& call, const EVENT* ep) {
    SphereValues& v = call.statics->values;
    const int unit = unitOf(call);
    const int id = ep->v.ctl.id;
    switch (id) {
        case SPHERE_AREA_X:
            v.areaX = ui_getIntField(win, id);
            break;
        case SPHERE_AREA_Y:
            v.areaY = ui_getIntField(win, id);
            break;
        case SPHERE_SIZE_X:
        case SPHERE_SIZE_Y:
            // Only a finished entry is copied, so that typing in one field leaves the other alone.
            if (!ui_isFieldLeaveEvent(ep, id)) break;
            (id == SPHERE_SIZE_X ? v.sizeX : v.sizeY) = dlgkit::getLength(win, id, unit);
            if (v.sameSize) copySize(win, v, id, unit);
            break;
        case SPHERE_POS_X:
            v.posX = dlgkit::getLength(win, id, unit);
            break;
        case SPHERE_POS_Y:
            v.posY = dlgkit::getLength(win, id, unit);
            break;
        case SPHERE_SAME_SIZE: {
            // The state lives in sameSize and the check mark is set from it; switching it on makes
            // the height take over the width.
            v.sameSize = int16_t(!v.sameSize);
            xvt_ctl_set_checked(control(win, id), v.sameSize != 0);
            if (v.sameSize) copySize(win, v, SPHERE_SIZE_X, unit);
            break;
        }
        default:
            break;
    }
}

// Handles and bounds after a change of the sphere, with the old and the new place drawn again.
void redrawChanged(Document* doc, DocObject* obj) {
    // Must run before the rebuild, while the object still describes its old place.
    obj_invalidate(doc, obj, 1);
    obj_rebuild(obj);  // the untransformed box follows the position
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    obj_invalidate(doc, obj, 1);
    doc_setModified(doc, 1);
}

}  // namespace

long sphere_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<SphereDialogCall> handlers{"sphere_dlg_cb", onCreate, onTimer,
                                                                 onControl,       confirm,  close};
    return dlgkit::dispatch(win, ep, handlers);
}

int sphere_effectCmd(Document* doc) {
    ShapeReportsShown shown;
    DocObject* obj = doc ? doc->selection : nullptr;
    if (!obj) return -1;
    const double w = obj->rawBounds.right - obj->rawBounds.left;
    const double h = obj->rawBounds.top - obj->rawBounds.bottom;
    // The mapping divides by the box's extents.
    if ((obj->restrictions & OBJ_NO_SPHERE) || !(w > 0) || !(h > 0)) {
        sys_beep();
        return -1;
    }
    SphereValues values{};
    if (obj->sphere & OBJ_SPHERE_ON) {
        // The low byte holds the x area and the next byte the y area: low bytes of 0x5F50 give
        // areaX 80 and areaY 95.
        values.areaX = obj->sphere & 0xFF;
        values.areaY = (obj->sphere >> 8) & 0xFF;
        values.sizeX = obj->sphereWidth;
        values.sizeY = obj->sphereHeight;
    } else {
        // Without an earlier sphere both sizes start at the height of the object's box and are
        // tied together.
        values.areaX = values.areaY = kDefaultArea;
        values.sizeX = values.sizeY = h;
        values.sameSize = 1;
    }
    values.posX = obj->posX;
    values.posY = obj->posY;
    SphereDialogCall call{doc, &values, 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_SPHERE, sphere_dlg_cb, call);
    if (call.result != 1) return 1;

    undo_beginObjectStep(doc, nullptr, UNDO_M_GEOMETRY, UNDO_SPHERE_TEXT);
    obj->posX = values.posX;
    obj->posY = values.posY;
    obj->sphereWidth = values.sizeX;
    obj->sphereHeight = values.sizeY;
    // Packs the areas the way they are unpacked above; each fits its byte because confirm lets
    // through at most 95.
    obj->sphere = OBJ_SPHERE_ON | (values.areaY << 8) | values.areaX;
    undo_endObjectStep(doc, nullptr);
    redrawChanged(doc, obj);
    return 0;
}

void sphere_removeEffect(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    undo_beginObjectStep(doc, obj, UNDO_M_GEOMETRY, UNDO_DISSOLVE);
    // Clears the flag and both areas at once; the stored sphere sizes and the position stay in the
    // object.
    obj->sphere = 0;
    undo_endObjectStep(doc, nullptr);
    redrawChanged(doc, obj);
}
