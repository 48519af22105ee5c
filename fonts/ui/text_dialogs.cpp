/*
 * Runs two modal dialogs that edit a record supplied by the caller, one for text along a path and
 * one for text fitted to a shape. A Session on the stack of runDialog ties the record to the
 * window: its address travels as the dialog's creation data, and the callbacks fetch it back on
 * each event. handleEvents sorts the events and hands creation, timer and control events to the
 * lambdas of the dialog concerned. Creation copies the record into the controls, and only OK
 * copies the controls back, so a cancelled dialog leaves the record untouched.
 */
#include "fonts/ui/text_dialogs.h"

#include <algorithm>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"

namespace {

enum : int { kOk = 1, kCancel = 2 };

template <typename Record>
struct Session {
    Record* record;
    int confirmed;
    long timer = 0;  // the pictures are drawn once the dialog stands
};

// The pictures of dialog 172's three ways of fitting, beside their radio buttons.
enum : int { kShapePicture = 1000, kFirstShapeBitmap = 210 };

template <typename Record>
Session<Record>* sessionOf(WINDOW win) {
    return reinterpret_cast<Session<Record>*>(xvt_vobj_get_data(win));
}

// Checks the button with id chosen of a group of three radio buttons with consecutive ids.
void checkRadio(WINDOW win, int first, int chosen) {
    // The kit receives an index within the group, not an id: choosing the third button passes 2.
    dlgkit::checkRadio(win, first, 3, chosen - first);
}

bool isChecked(WINDOW win, int id) {
    return xvt_ctl_is_checked(xvt_win_get_ctl(win, id));
}

// Without a document, lengths are shown and read in millimetres.
int unitOf(const Document* doc) {
    return doc ? doc->unit : UNIT_MM;
}

// What both dialogs answer alike: Cancel and closing end the dialog; its creation and its other
// controls are its own.
template <typename OnCreate, typename OnControl, typename OnTimer>
long handleEvents(WINDOW win, EVENT* ep, OnCreate onCreate, OnControl onControl, OnTimer onTimer) {
    switch (ep->type) {
        case E_CREATE:
            onCreate();
            break;
        case E_TIMER:
            onTimer(ep->v.timer.id);
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == kCancel)
                xvt_vobj_destroy(win);
            else
                onControl(ep->v.ctl.id);
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

template <typename Record>
int runDialog(int rid, EVENT_HANDLER handler, Record* record) {
    // A missing record gives the same result as a cancelled dialog.
    if (!record) return 0;
    Session<Record> s{record, 0, 0};
    // The dialog has to be modal: s lives in this stack frame, and the window holds a bare pointer
    // to it until it closes.
    xvt_dlg_create_res(WD_MODAL, rid, EM_ALL, handler, reinterpret_cast<long>(&s));
    return s.confirmed;
}

}  // namespace

long text_onPath_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = sessionOf<PathTextDialogRecord>(win);
    // The session is dereferenced before the event type is looked at, so this handler only works
    // for windows created through runDialog.
    PathTextDialogRecord* r = s->record;
    auto create = [&] {
        // The alignment is the button's offset from PATHTEXT_START. The clamp keeps a stray value
        // inside the group: 5 becomes 2 and checks the last button.
        checkRadio(win, PATHTEXT_START, PATHTEXT_START + std::clamp(r->alignment, 0, 2));
        xvt_ctl_set_checked(xvt_win_get_ctl(win, PATHTEXT_TURN), r->turn != 0);
        dlgkit::setLength(win, PATHTEXT_OFFSET, r->offset, unitOf(r->document));
    };
    auto control = [&](int id) {
        switch (id) {
            case PATHTEXT_START:
            case PATHTEXT_CENTRE:
            case PATHTEXT_END:
                checkRadio(win, PATHTEXT_START, id);
                break;
            case PATHTEXT_TURN:
                xvt_ctl_set_checked(xvt_win_get_ctl(win, id), !isChecked(win, id));
                break;
            case kOk:
                for (int k = 0; k < 3; ++k)
                    if (isChecked(win, PATHTEXT_START + k)) r->alignment = k;
                r->turn = isChecked(win, PATHTEXT_TURN) ? 1 : 0;
                // Uses the same unit as the field was filled with at creation; a different one
                // would rescale the offset.
                r->offset = dlgkit::getLength(win, PATHTEXT_OFFSET, unitOf(r->document));
                s->confirmed = 1;
                xvt_vobj_destroy(win);
                break;
            default:
                break;
        }
    };
    return handleEvents(win, ep, create, control, [](long) {});
}

int text_pathTextDialog(Document*, PathTextDialogRecord* record) {
    return runDialog(RES_DLG_PATH_TEXT, text_onPath_dlg_cb, record);
}

long text_shape_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = sessionOf<ShapeTextDialogRecord>(win);
    ShapeTextDialogRecord* r = s->record;
    auto create = [&] {
        // A link that fits neither way shows both.
        int fit = SHAPETEXT_BOTH;
        if (r->fitColumns && !r->fitRows) fit = SHAPETEXT_COLUMNS;
        if (r->fitRows && !r->fitColumns) fit = SHAPETEXT_ROWS;
        checkRadio(win, SHAPETEXT_COLUMNS, fit);
        xvt_ctl_set_checked(xvt_win_get_ctl(win, SHAPETEXT_SHOW), r->showShape != 0);
        ui_setIntField(win, SHAPETEXT_PERCENT, r->percent);
        s->timer = sys_startTimer(win);
    };
    auto tick = [&](long id) {
        // Ignores foreign timers, and also late ticks once the timer has been cleared.
        if (!s->timer || id != s->timer) return;
        xvt_timer_destroy(s->timer);
        s->timer = 0;
        // Controls 1000, 1001 and 1002 get bitmaps 210, 211 and 212.
        for (int i = 0; i < 3; ++i)
            ui_drawItemBitmap(win, kShapePicture + i, kFirstShapeBitmap + i, 0);
    };
    auto control = [&](int id) {
        switch (id) {
            case SHAPETEXT_COLUMNS:
            case SHAPETEXT_ROWS:
            case SHAPETEXT_BOTH:
                checkRadio(win, SHAPETEXT_COLUMNS, id);
                break;
            case SHAPETEXT_SHOW:
                xvt_ctl_set_checked(xvt_win_get_ctl(win, id), !isChecked(win, id));
                break;
            case kOk: {
                const int percent = ui_getIntField(win, SHAPETEXT_PERCENT);
                // The check precedes every write to the record, so a rejected percentage, 100 for
                // instance, changes nothing and leaves the dialog open.
                if (percent < TEXT_SHAPE_MIN_PERCENT || percent > TEXT_SHAPE_MAX_PERCENT) {
                    sys_beep();
                    xvt_ctl_set_text_sel(xvt_win_get_ctl(win, SHAPETEXT_PERCENT), 0, -1);
                    break;
                }
                r->percent = percent;
                // Each flag is cleared only by the opposite button: columns gives 1 and 0, rows
                // gives 0 and 1, both gives 1 and 1. A record that came in with neither flag
                // therefore leaves with both if OK is pressed unchanged.
                r->fitColumns = isChecked(win, SHAPETEXT_ROWS) ? 0 : 1;
                r->fitRows = isChecked(win, SHAPETEXT_COLUMNS) ? 0 : 1;
                r->showShape = isChecked(win, SHAPETEXT_SHOW) ? 1 : 0;
                s->confirmed = 1;
                xvt_vobj_destroy(win);
                break;
            }
            default:
                break;
        }
    };
    return handleEvents(win, ep, create, control, tick);
}

int text_shapeTextDialog(Document*, ShapeTextDialogRecord* record) {
    return runDialog(RES_DLG_SHAPE_TEXT, text_shape_dlg_cb, record);
}
