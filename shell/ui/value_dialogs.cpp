/*
 * Runs three modal dialogs that let the user edit a number, an object's position and size, or a
 * font or symbol name. A launcher clears the shared ui_dialogResult, opens the dialog with a
 * pointer to its record and reads the result once the dialog is gone. The callbacks do the work
 * between: they fill the controls on E_CREATE, and on OK they check the input, store it, set the
 * result to 1 and only then destroy the window. Lengths are held in millimetres and converted to
 * the document's unit just at the controls. The geometry dialog also keeps working values in one
 * static state and can consult a routine of its caller.
 */
#include "shell/ui/value_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "fonts/font_manager.h"
#include "fonts/ui/font_choosers.h"
#include "platform/text.h"
#include "resources/res_set.h"

using dlgkit::control;
using dlgkit::selectField;

namespace {

enum : int {
    OK = 1,
    CANCEL = 2,
    RES_STR_NO_SIZE = 2013,
    RES_STR_BAD_FACTOR = 2014,
    RES_STR_REPLACE_SYMBOL = 2022,
    RES_STR_REPLACE_FONT = 2058,
};

constexpr double kToDegrees = 57.2957795131;
constexpr double kToRadians = 0.017453292519;
constexpr intptr_t kFirstTextPointer = 32767;

void setText(WINDOW win, int id, const char* text) {
    // A dialog without this control is skipped, so callers need not know which labels the resource
    // has.
    if (WINDOW c = control(win, id)) xvt_vobj_set_title(c, text);
}

// A resource id, or a pointer to a text from kFirstTextPointer up.
std::string textOf(ValueText text) {
    if (text >= kFirstTextPointer) return reinterpret_cast<const char*>(text);
    char buf[255] = "";
    // Zero and negative values, -1 among them, skip the lookup and give an empty string.
    if (text > 0) res_getString(int(text), buf, sizeof buf);
    return buf;
}

bool isFieldEdit(const EVENT* ep) {
    // Focus changes arrive as edit events too; they are filtered out so that just a change of the
    // text counts as typing.
    return ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change;
}

void focusDocument(Document* doc) {
    if (!doc || !doc->window) return;
    WINDOW w = reinterpret_cast<WINDOW>(doc->window);
    xvt_scr_set_focus_vobj(w);
    xvt_vobj_raise(w);
}

// Brings an angle into [low, low + 360] the way repeated steps of 360 would, in one step.
double normaliseAngle(double v, double low) {
    // Both ends belong to the range, so -180 and 180 each stay as given. With low = -180, 190
    // keeps its remainder 190, lies above 180 and becomes -170; -190 becomes 170.
    const double high = low + 360.0;
    if (v >= low && v <= high) return v;
    const bool fromAbove = v > high;
    // fmod keeps the sign of v and leaves it within one turn of zero, so a single correction up or
    // down is enough. With low = 0, 720 gives 0 and the last step turns that into 360, just as 720
    // - 360 would.
    v = std::fmod(v, 360.0);
    if (v < low) v += 360.0;
    if (v > high) v -= 360.0;
    // Stepping down from above stops on the upper end, not on the lower one.
    if (fromAbove && v == low) v = high;
    return v;
}

// --- one number ----------------------------------------------------------------------------------

struct NumberCall {
    // Lives on the launcher's stack while the dialog runs. The request is the callback's input;
    // value points to the caller's variable, which is written on an accepted OK alone.
    NumberRequest request;
    double* value;
};

// Factor from the stored value to the displayed one: with NUMBER_F_ANGLE a stored 1.5708 shows as
// about 90. Without a length or angle flag it is 1 and the number appears as stored.
double numberFactor(const NumberRequest& r) {
    double f = 1.0;
    if (r.flags & NUMBER_F_LENGTH) f *= ui_unitFactor(r.document ? r.document->unit : 0);
    if (r.flags & NUMBER_F_ANGLE) f *= kToDegrees;
    return f;
}

}  // namespace

int number_checkRange(NumberRequest* r) {
    // Comparisons with NaN are false, so without this test a NaN would pass the limits below.
    if (!r || !std::isfinite(r->value)) return 0;
    // Normalising comes before the limits: with NUMBER_F_FULL_ANGLE and limits 0 to 90, 370
    // becomes 10 and is accepted. The request keeps the normalised value even when the limits then
    // refuse it.
    if (r->flags & NUMBER_F_SIGNED_ANGLE) r->value = normaliseAngle(r->value, -180.0);
    if (r->flags & NUMBER_F_FULL_ANGLE) r->value = normaliseAngle(r->value, 0.0);
    if ((r->flags & NUMBER_F_LIMITS) && (r->value < r->minimum || r->value > r->maximum)) return 0;
    return 1;
}

long number_dlg_cb(WINDOW win, EVENT* ep) {
    auto* call = reinterpret_cast<NumberCall*>(xvt_vobj_get_data(win));
    if (!call) return 0;
    NumberRequest& r = call->request;
    switch (ep->type) {
        case E_CREATE: {
            ui_dialogResult() = 0;
            // With NUMBER_F_TEXTS the values are used as pointers directly, without the id test of
            // textOf; both 0 and -1 leave the control's own text in place.
            if (r.flags & NUMBER_F_TEXTS) {
                if (r.prompt != -1 && r.prompt)
                    setText(win, NUMBER_PROMPT, reinterpret_cast<const char*>(r.prompt));
                if (r.unitLabel != -1 && r.unitLabel)
                    setText(win, NUMBER_UNIT, reinterpret_cast<const char*>(r.unitLabel));
            } else {
                // Here only -1 keeps the control's own text; 0 goes through textOf and blanks it.
                if (r.prompt != -1) setText(win, NUMBER_PROMPT, textOf(r.prompt).c_str());
                if (r.unitLabel != -1) setText(win, NUMBER_UNIT, textOf(r.unitLabel).c_str());
            }
            char cancel[64];
            setText(win, CANCEL, res_getString(RES_STR_CANCEL, cancel, sizeof cancel));
            // Leaves before both the value and the selection are set, so the field stays as the
            // dialog resource made it.
            if (r.flags & NUMBER_F_EMPTY) break;
            ui_setDoubleField(win, NUMBER_FIELD, r.value * numberFactor(r));
            selectField(win, NUMBER_FIELD);
            break;
        }
        case E_CONTROL:
            if (ep->v.ctl.id == OK) {
                // The check works on a copy because it may change the value; a refused entry
                // leaves the request and the caller's number untouched and the dialog open.
                NumberRequest check = r;
                check.value = ui_getDoubleField(win, NUMBER_FIELD);
                // Limits are in millimetres, so a length is converted back before the check.
                if (r.flags & NUMBER_F_LENGTH)
                    check.value /= ui_unitFactor(r.document ? r.document->unit : 0);
                if (!number_checkRange(&check)) {
                    xvt_scr_beep();
                    selectField(win, NUMBER_FIELD);
                    break;
                }
                // Angles are converted only after the check, since normalising and limits work in
                // degrees: an accepted 180 is stored as about 3.14159.
                if (r.flags & NUMBER_F_ANGLE) check.value *= kToRadians;
                *call->value = check.value;
                ui_dialogResult() = 1;
                xvt_vobj_destroy(win);
            } else if (ep->v.ctl.id == CANCEL) {
                xvt_vobj_destroy(win);
            }
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int app_askNumberDialog(Document* doc, ValueText prompt, ValueText unitLabel, double* value,
                        double minimum, double maximum, int32_t flags) {
    if (!doc || !value) return 0;
    // The current *value is the starting number. The callback gets the address of this local
    // record, which is valid because the modal call returns only after the dialog has closed.
    NumberCall call{{doc, prompt, unitLabel, *value, minimum, maximum, flags}, value};
    // Cleared here as well as in E_CREATE, so a dialog that never opens reads as not confirmed.
    ui_dialogResult() = 0;
    const int hook = ui_beforeModal(RES_DLG_NUMBER, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_NUMBER, EM_ALL, number_dlg_cb,
                       reinterpret_cast<long>(&call));
    ui_afterModal(doc, hook, 0);
    focusDocument(doc);
    return ui_dialogResult();
}

// --- position, size and width factor
// --------------------------------------------------------------

namespace {

// Working values of the open dialog, in millimetres. b is the width as displayed, with the width
// factor already applied, whereas the request's width is without it; f is a ratio, shown as per
// cent.
struct GeometryState {
    GeometryRequest* request = nullptr;
    double b = 0, h = 0, f = 1, x = 0, y = 0;
    int choice = 1;  // 0 height, 1 width, 2 factor computed
    long timer = 0;
};

double unitOf(const GeometryState& s) {
    return ui_unitFactor(s.request->document ? s.request->document->unit : 0);
}

void showLength(WINDOW win, int id, double mm, const GeometryState& s) {
    ui_setDoubleField(win, id, mm * unitOf(s));
}

void showField(WINDOW win, int id, const GeometryState& s) {
    switch (id) {
        case GEOM_HEIGHT:
            showLength(win, id, s.h, s);
            break;
        case GEOM_WIDTH:
            showLength(win, id, s.b, s);
            break;
        case GEOM_FACTOR:
            ui_setDoubleField(win, id, s.f * 100.0);
            break;
        case GEOM_POS_X:
            showLength(win, id, s.x, s);
            break;
        case GEOM_POS_Y:
            showLength(win, id, s.y, s);
            break;
        default:
            break;
    }
}

void showUnscaled(WINDOW win, const GeometryState& s) {
    showLength(win, GEOM_UNSCALED_HEIGHT, s.request->unscaledHeight, s);
    showLength(win, GEOM_UNSCALED_WIDTH, s.request->unscaledWidth, s);
    // The text is bounded by the size of the content array, so one that fills it without a
    // terminator is still read within its limits.
    if (!(s.request->flags & GEOM_F_NO_CONTENT))
        setText(win, GEOM_CONTENT,
                std::string(s.request->content, strnlen(s.request->content, 254)).c_str());
}

// Keeps the proportions: one of height, width and factor follows from the other two.
void compute(WINDOW win, GeometryState& s) {
    // The relation kept is b / h = f * ow / oh. With an unscaled size of 100 by 50, height 20 and
    // factor 1, the width becomes 100 * 1 * 20 / 50 = 40; with width 60 and height 20 the factor
    // becomes 50 * 60 / (100 * 20) = 1.5, shown as 150.
    const double ow = s.request->unscaledWidth, oh = s.request->unscaledHeight;
    switch (s.choice) {
        case 0:
            // A zero divisor gives size 0 instead of a division by zero, and acceptGeometry later
            // refuses that size.
            s.h = (s.f == 0 || ow == 0) ? 0 : oh * s.b / (ow * s.f);
            showField(win, GEOM_HEIGHT, s);
            break;
        case 1:
            s.b = oh == 0 ? 0 : ow * s.f * s.h / oh;
            showField(win, GEOM_WIDTH, s);
            break;
        default:
            // Without a height or an unscaled width no factor can be derived, so the undistorted
            // 1.0 is used.
            s.f = (s.h == 0 || ow == 0) ? 1.0 : oh * s.b / (ow * s.h);
            showField(win, GEOM_FACTOR, s);
            break;
    }
}

void checkChoice(WINDOW win, int choice) {
    // The order of the group must match GeometryState::choice, which serves as the index.
    WINDOW group[3] = {control(win, GEOM_COMPUTE_HEIGHT), control(win, GEOM_COMPUTE_WIDTH),
                       control(win, GEOM_COMPUTE_FACTOR)};
    xvt_ctl_check_radio_button(group[choice], group, 3);
}

int callRoutine(GeometryState& s, int code) {
    // Needs both the flag and a pointer. The 0 returned without a routine means no objection, so
    // OK and CANCEL then go ahead.
    if (!(s.request->flags & GEOM_F_ROUTINE) || !s.request->routine) return 0;
    return s.request->routine(s.request, code);
}

void pressSet(WINDOW win, GeometryState& s) {
    GeometryRequest& r = *s.request;
    // The request's own sizes are put aside because width and height are lent to the routine,
    // which sees the displayed sizes there and may replace them.
    const double width = r.width, height = r.height;
    r.width = s.b;
    r.height = s.h;
    r.closeRequest = 0;
    if (r.flags & GEOM_F_ROUTINE && r.routine) {
        r.routine(&r, GEOM_CALL_SET);
        s.b = r.width;
        s.h = r.height;
        for (int id : {GEOM_HEIGHT, GEOM_WIDTH})
            showField(win, id, s);
        // The routine may also have changed the unscaled sizes and the content, for instance after
        // a new file was chosen. They are shown again, and the field selected by choice is
        // recomputed from them.
        showUnscaled(win, s);
        compute(win, s);
    }
    // The lent fields get their former values back, so the request's size changes only when OK is
    // accepted.
    r.width = width;
    r.height = height;
    // The routine can ask for the dialog to close; this ends like a cancel, which the routine may
    // still refuse. The state is freed on E_DESTROY, so nothing may use s after this call.
    if (r.closeRequest && callRoutine(s, GEOM_CALL_CANCEL) == 0) xvt_vobj_destroy(win);
}

void acceptGeometry(WINDOW win, GeometryState& s) {
    // The routine is asked first; a non-zero answer keeps the dialog open and skips the checks
    // below.
    if (callRoutine(s, GEOM_CALL_OK)) return;
    char format[260];
    if (s.b <= 0 || s.h <= 0) {
        ui_message("%s", res_getString(RES_STR_NO_SIZE, format, sizeof format));
        return;
    }
    // The factor is a ratio here but per cent on screen, so the bounds 0.1 and 10 are reported as
    // 10 and 1000.
    if (s.f < 0.1 || s.f > 10.0) {
        res_getString(RES_STR_BAD_FACTOR, format, sizeof format);
        ui_message(format, 10, 1000);
        selectField(win, GEOM_FACTOR);
        return;
    }
    GeometryRequest& r = *s.request;
    r.posX = s.x;
    r.posY = s.y;
    r.height = s.h;
    // Takes the factor out again, the reverse of createGeometry: a displayed width of 60 with
    // factor 1.5 is stored as 40. The check above has ruled out a zero divisor.
    r.width = s.b / s.f;
    r.widthFactor = s.f;
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
}

// The window's data pointer already holds the request, so the state sits in this single slot. That
// allows one geometry dialog at a time.
GeometryState*& geometryState() {
    static GeometryState* state = nullptr;
    return state;
}

void createGeometry(WINDOW win, GeometryState& s) {
    GeometryRequest& r = *s.request;
    ui_dialogResult() = 0;
    if (r.flags & GEOM_F_TITLE) setText(win, GEOM_TITLE, textOf(r.title).c_str());
    if (r.flags & GEOM_F_SECOND_LABEL)
        setText(win, GEOM_SECOND_LABEL, textOf(r.secondLabel).c_str());
    if (r.flags & GEOM_F_NO_CONTENT) xvt_vobj_set_visible(control(win, GEOM_SECOND_LABEL), false);
    s.b = r.widthFactor * r.width;
    s.h = r.height;
    s.f = r.widthFactor;
    s.x = r.posX;
    s.y = r.posY;
    // Relies on the ids from GEOM_HEIGHT to GEOM_POS_Y being consecutive, as geometryControl does
    // too.
    for (int id = GEOM_HEIGHT; id <= GEOM_POS_Y; ++id)
        showField(win, id, s);
    checkChoice(win, s.choice);
    // Called before compute and showUnscaled, so unscaled sizes and content that the routine fills
    // in now are used and shown at once. Its answer is ignored.
    callRoutine(s, GEOM_CALL_FILLED);
    // The timer for the automatic press is started only when the button is there.
    if (!(r.flags & GEOM_F_SET_BUTTON))
        xvt_vobj_set_visible(control(win, GEOM_SET), false);
    else if (r.flags & GEOM_F_AUTO_SET)
        s.timer = sys_startTimer(win);
    // choice starts at 1, so the width is derived from height and factor already on opening and
    // can differ from the one passed in.
    compute(win, s);
    selectField(win, GEOM_HEIGHT);
    showUnscaled(win, s);
}

void geometryControl(WINDOW win, EVENT* ep, GeometryState& s) {
    const int id = ep->v.ctl.id;
    if (id >= GEOM_HEIGHT && id <= GEOM_POS_Y) {
        // On leaving a field its text is rewritten from the stored value, which puts what was
        // typed into the standard format.
        if (ui_isFieldLeaveEvent(ep, id)) {
            showField(win, id, s);
            return;
        }
        if (!isFieldEdit(ep)) return;
        // Values are taken over with each edit, not just on leaving, so the dependent field
        // follows while the user types.
        const double v = ui_getDoubleField(win, id);
        switch (id) {
            case GEOM_HEIGHT:
                s.h = v / unitOf(s);
                break;
            case GEOM_WIDTH:
                s.b = v / unitOf(s);
                break;
            case GEOM_FACTOR:
                s.f = v / 100.0;
                break;
            case GEOM_POS_X:
                s.x = v / unitOf(s);
                // Positions play no part in the proportions, so these cases return without
                // computing.
                return;
            default:
                s.y = v / unitOf(s);
                return;
        }
        // Typing into the field that choice marks as computed has no lasting effect: with choice 1
        // a typed width is replaced here at once.
        compute(win, s);
        return;
    }
    switch (id) {
        case GEOM_COMPUTE_HEIGHT:
        case GEOM_COMPUTE_WIDTH:
        case GEOM_COMPUTE_FACTOR:
            // The three ids are consecutive, so 11, 12 and 13 give 0, 1 and 2. The numbers stay as
            // they are until the next edit or press of GEOM_SET.
            s.choice = id - GEOM_COMPUTE_HEIGHT;
            checkChoice(win, s.choice);
            break;
        case GEOM_SET:
            pressSet(win, s);
            break;
        case OK:
            acceptGeometry(win, s);
            break;
        case CANCEL:
            if (callRoutine(s, GEOM_CALL_CANCEL) == 0) xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
}

}  // namespace

long geometry_dlg_cb(WINDOW win, EVENT* ep) {
    // A reference to the static slot, so creating and deleting below change the slot itself.
    GeometryState*& slot = geometryState();
    switch (ep->type) {
        case E_CREATE:
            slot = new (std::nothrow) GeometryState;
            if (!slot) {
                xvt_dm_post_fatal_exit("geometry_dlg_cb: not enough memory for db-statics !");
                xvt_vobj_destroy(win);
                break;
            }
            slot->request = reinterpret_cast<GeometryRequest*>(xvt_vobj_get_data(win));
            createGeometry(win, *slot);
            break;
        case E_DESTROY:
            if (slot) {
                // The order matters: the timer is stopped first, the routine gets its last call
                // while state and request still exist, and then the state is freed. The cleared
                // slot makes later events do nothing.
                if (slot->timer) xvt_timer_destroy(slot->timer);
                callRoutine(*slot, GEOM_CALL_DESTROY);
            }
            delete slot;
            slot = nullptr;
            break;
        case E_TIMER:
            if (slot && slot->timer) {
                // The timer works once. It is cleared before pressSet because that may destroy the
                // window, and E_DESTROY would otherwise destroy the same timer again.
                xvt_timer_destroy(slot->timer);
                slot->timer = 0;
                pressSet(win, *slot);
            }
            break;
        case E_CONTROL:
            if (slot) geometryControl(win, ep, *slot);
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int app_objectGeometryDialog(GeometryRequest* request) {
    if (!request) return 0;
    ui_dialogResult() = 0;
    const int hook = ui_beforeModal(RES_DLG_GEOMETRY, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_GEOMETRY, EM_ALL, geometry_dlg_cb,
                       reinterpret_cast<long>(request));
    // The request is still read after the dialog has closed, so the caller must keep it alive
    // throughout.
    ui_afterModal(request->document, hook, 0);
    focusDocument(request->document);
    return ui_dialogResult();
}

namespace {

// The dialog's record beside the document model's values: the routine is given the record's
// address and finds the values and their handler behind it.
struct ObjectDialogCall {
    // Must remain the first member: objectDialogRoutine casts the request's address back to the
    // whole record, and standard layout guarantees that the two addresses are equal.
    GeometryRequest request;
    ObjectGeometryValues* values;
};
static_assert(std::is_standard_layout_v<ObjectDialogCall>);

int32_t objectDialogEvent(int code) {
    switch (code) {
        case GEOM_CALL_FILLED:
            return OBJDLG_EV_OPEN;
        case GEOM_CALL_SET:
            return OBJDLG_EV_CHOOSE_FILE;
        case GEOM_CALL_CANCEL:
            return OBJDLG_EV_CANCEL;
        case GEOM_CALL_OK:
            return OBJDLG_EV_OK;
        // GEOM_CALL_DESTROY ends up here; 0 means that the handler is not told.
        default:
            return 0;
    }
}

// The routine of an object dialog with a file: the handler sees the sizes the dialog shows and
// gives back the sizes and the file name to show; what it refused is told here, as the dialog
// asked. A refused OK keeps the dialog open.
int objectDialogRoutine(GeometryRequest* r, int code) {
    // Valid only for a request inside an ObjectDialogCall, which is how app_objectGeometryService
    // installs this routine.
    ObjectGeometryValues& v = *reinterpret_cast<ObjectDialogCall*>(r)->values;
    const int32_t event = objectDialogEvent(code);
    if (!event || !v.handler) return 0;
    v.width = r->width;
    v.height = r->height;
    v.naturalWidth = r->unscaledWidth;
    v.naturalHeight = r->unscaledHeight;
    // Cleared before each call, so a request to close counts only for the event in which the
    // handler made it.
    v.endRequest = 0;
    const int answer = v.handler(&v, event);
    r->width = v.width;
    r->height = v.height;
    r->unscaledWidth = v.naturalWidth;
    r->unscaledHeight = v.naturalHeight;
    text_copy(r->content, sizeof r->content, v.fileName);
    r->closeRequest = v.endRequest;
    if (answer < 0) doc_tellDialogAnswer(v, answer);
    // Only a refused OK is passed on as a veto; after a negative answer to a cancel the dialog
    // still closes.
    return event == OBJDLG_EV_OK && answer < 0;
}

}  // namespace

int app_objectGeometryService(Document* doc, ObjectGeometryValues* v) {
    if (!v) return 0;
    // The empty braces zero the request, so the routine stays null unless a handler is set below.
    ObjectDialogCall call{{}, v};
    GeometryRequest& r = call.request;
    r.title = v->labelId;
    // The low byte of the options is used directly as GEOM_F_ flags, so those bits must have the
    // same meaning in both sets.
    r.flags = uint8_t(v->options);
    r.document = doc;
    r.posY = v->posY;
    r.posX = v->posX;
    r.width = v->width;
    r.height = v->height;
    r.widthFactor = v->widthFactor;
    r.unscaledWidth = v->naturalWidth;
    r.unscaledHeight = v->naturalHeight;
    r.secondLabel = -1;
    text_copy(r.content, sizeof r.content, v->content);
    if (v->options & OBJDLG_F_HANDLER) {
        // The file name under its label; a content line of the caller becomes the title.
        if (!v->labelId && v->content[0]) r.title = value_text(v->content);
        r.secondLabel = v->fileLabelId;
        text_copy(r.content, sizeof r.content, v->fileName);
        r.routine = objectDialogRoutine;
    }
    const int result = app_objectGeometryDialog(&r);
    // Without a confirmed OK the copying below is skipped.
    if (!result) return result;
    v->posY = r.posY;
    v->posX = r.posX;
    v->width = r.width;
    v->height = r.height;
    v->widthFactor = r.widthFactor;
    v->naturalWidth = r.unscaledWidth;
    v->naturalHeight = r.unscaledHeight;
    return result;
}

// --- name of a font or symbol --------------------------------------------------------------------

long name_dlg_cb(WINDOW win, EVENT* ep) {
    auto* r = reinterpret_cast<NameRequest*>(xvt_vobj_get_data(win));
    if (!r) return 0;
    // Modes other than NAME_MODE_FONT use the logo list, both for the directories and for the
    // lookup on OK.
    const int32_t list = r->mode == NAME_MODE_FONT ? FONT_LIST_FONTS : FONT_LIST_LOGOS;
    switch (ep->type) {
        case E_CREATE: {
            ui_dialogResult() = 0;
            setText(win, NAME_PROMPT, r->prompt);
            setText(win, NAME_FIELD, r->name);
            selectField(win, NAME_FIELD);
            WINDOW dirs = control(win, NAME_DIRECTORIES);
            font_fillDirListBox(dirs, list);
            char wanted[128];
            text_copy(wanted, sizeof wanted, r->dirName);
            ui_selectListItem(dirs, wanted, 1);
            break;
        }
        case E_CONTROL:
            if (ep->v.ctl.id == OK) {
                char name[64] = "", dirName[32] = "";
                ui_getItemText(win, NAME_FIELD, name, sizeof name);
                if (WINDOW dirs = control(win, NAME_DIRECTORIES)) {
                    const int sel = xvt_list_get_sel_index(dirs);
                    // Without a selected directory dirName stays empty and the lookup runs with
                    // that.
                    if (sel >= 0) xvt_list_get_elt(dirs, sel, dirName, sizeof dirName);
                }
                // An answer of 1 leads to the question about replacing. If the user declines, the
                // dialog stays open at the name field and the record keeps its old contents.
                if (font_locateName(list, name, dirName, 0) == 1) {
                    char format[260];
                    res_getString(
                        r->mode == NAME_MODE_SYMBOL ? RES_STR_REPLACE_SYMBOL : RES_STR_REPLACE_FONT,
                        format, sizeof format);
                    if (!ui_askYesNo(0, format, name)) {
                        selectField(win, NAME_FIELD);
                        break;
                    }
                }
                text_copy(r->name, sizeof r->name, name);
                text_copy(r->dirName, sizeof r->dirName, dirName);
                ui_dialogResult() = 1;
                xvt_vobj_destroy(win);
            } else if (ep->v.ctl.id == CANCEL) {
                ui_dialogResult() = 0;
                xvt_vobj_destroy(win);
            }
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int app_askNameDialog(int32_t mode, char* name, char* dirName, int promptId,
                      const char* promptText) {
    // The record belongs to this function: the callback only borrows it, and it is freed after the
    // results have been copied out.
    auto* r = new (std::nothrow) NameRequest{};
    if (!r) return 0;
    r->mode = mode;
    if (name) text_copy(r->name, sizeof r->name, name);
    if (dirName) text_copy(r->dirName, sizeof r->dirName, dirName);
    if (promptText)
        text_copy(r->prompt, sizeof r->prompt, promptText);
    else if (promptId > 0)
        res_getString(promptId, r->prompt, sizeof r->prompt);
    ui_dialogResult() = 0;
    const int hook = ui_beforeModal(RES_DLG_NAME, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_NAME, EM_ALL, name_dlg_cb, reinterpret_cast<long>(r));
    // There is no document parameter, so the current document is passed on here.
    ui_afterModal(doc_module().currentDocument, hook, 0);
    const int result = ui_dialogResult();
    if (result) {
        // The caller's buffers must hold at least 64 and 32 bytes, the sizes of the record's
        // fields. Without a confirmed OK they stay unchanged.
        if (name) text_copy(name, 64, r->name);
        if (dirName) text_copy(dirName, 32, r->dirName);
    }
    delete r;
    return result;
}
