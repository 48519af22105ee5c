/*
 * Edits a copy of the job record and writes it back whole when OK accepts it, so Cancel or closing
 * the window needs no undo. Radio clicks reach the copy at once; speed and tool size reach it when
 * their field is left and again on OK. One table ties each run of radio buttons to a record member
 * and serves both display and clicks.
 */
#include "cmdlang/ui/punch_dialog.h"

#include "cmdlang/punch_writers.h"
#include "cmdlang/ui/milling_dialog.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"

namespace {

struct Session {
    PunchJobRecord* record;
    PunchJobRecord values;  // what the dialog shows, the record's on OK
    int answer;
};

// A radio group: its first control, its size and the value it shows.
struct Group {
    // The value is the button's offset from first. The count must not exceed 4, the size of the
    // array in showGroup.
    int first, count;
    int32_t PunchJobRecord::*value;
};
// The id ranges 6-9, 10-13, 14-16, 17-19 and 20-22 do not overlap, so a click matches at most one
// group.
constexpr Group kGroups[] = {
    {PUNCH_TOOL_KIND_FIRST, 4, &PunchJobRecord::toolKind},
    {PUNCH_COMPENSATION_FIRST, 4, &PunchJobRecord::compensation},
    {PUNCH_STROKES_FIRST, 3, &PunchJobRecord::strokeRate},
    {PUNCH_LUBRICATION_FIRST, 3, &PunchJobRecord::lubrication},
    {PUNCH_SCRAP_FIRST, 3, &PunchJobRecord::scrapRemoval},
};

void showGroup(WINDOW win, const Group& g, int32_t value) {
    WINDOW radios[4] = {};
    for (int i = 0; i < g.count; ++i)
        radios[i] = xvt_win_get_ctl(win, g.first + i);
    // A value the dialog does not offer leaves every button clear.
    if (value >= 0 && value < g.count) xvt_ctl_check_radio_button(radios[value], radios, g.count);
}

void confirm(WINDOW win, Session& s) {
    // Both fields are read again here, so the test does not depend on a leave event having come
    // before OK.
    s.values.speed = ui_getDoubleField(win, PUNCH_SPEED);
    s.values.toolSize = ui_getDoubleField(win, PUNCH_TOOL_SIZE);
    // Written as a negation so that a NaN is refused too. Speed comes first, and a refusal returns
    // with the caller's record untouched.
    if (!(s.values.speed > 0)) return cmdl_refuseField(win, PUNCH_SPEED);
    if (!(s.values.toolSize > 0)) return cmdl_refuseField(win, PUNCH_TOOL_SIZE);
    *s.record = s.values;
    s.answer = 1;
    xvt_vobj_destroy(win);
}

}  // namespace

long punch_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            ui_setDoubleField(win, PUNCH_SPEED, s->values.speed);
            ui_setDoubleField(win, PUNCH_TOOL_SIZE, s->values.toolSize);
            for (const Group& g : kGroups)
                showGroup(win, g, s->values.*g.value);
            break;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            if (id == PUNCH_OK) {
                confirm(win, *s);
                break;
            }
            if (id == PUNCH_CANCEL) {
                xvt_vobj_destroy(win);
                break;
            }
            if ((id == PUNCH_SPEED || id == PUNCH_TOOL_SIZE) && ui_isFieldLeaveEvent(ep, id)) {
                double& value = id == PUNCH_SPEED ? s->values.speed : s->values.toolSize;
                // Writing the number back shows the user how the typed text was understood.
                value = ui_getDoubleField(win, id);
                ui_setDoubleField(win, id, value);
                break;
            }
            for (const Group& g : kGroups) {
                if (id < g.first || id >= g.first + g.count) continue;
                // Id 22, for example, lies in the scrap group that starts at 20 and stores 2.
                s->values.*g.value = id - g.first;
                showGroup(win, g, id - g.first);
            }
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int punch_jobDialog(PunchJobRecord* record) {
    if (!record) return 0;
    // The second member is the working copy; the first remains the target for OK.
    Session s{record, *record, 0};
    const int hook = ui_beforeModal(PUNCH_DIALOG, 0, 0);
    xvt_dlg_create_res(WD_MODAL, PUNCH_DIALOG, EM_ALL, punch_dlg_cb, reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
