/*
 * Lets the user type a position, an offset or an angle for the points being edited and applies it
 * as if it had been done with the mouse. node_pointDialog fills a record from the selection, or
 * from the loop being drawn when the draw tool is on, and runs the form modally with point_dlg_cb.
 * While the form is open the typed values live in its state; OK copies them to the record, and
 * cancelling leaves the record as it was. Lengths are converted from mm to the document's unit
 * before the form and back after it.
 */
#include "nodeedit/ui/point_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/contour.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/object_dialogs.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_draw_tool.h"
#include "platform/text.h"

namespace {

using dlgkit::control;

enum : int {
    RES_STR_SET_POINT = 2325,
    RES_STR_CENTRE = 2329,
    RES_STR_TURN_POINTS = 2330,
    RES_STR_SELECTION = 2337,
    RES_STR_POINT_KIND = 2338,
};
constexpr double kDegree = 0.017453292519;
constexpr const char* kUnusable = "-----------";

void setString(WINDOW win, int id, int resource) {
    char text[128] = "";
    // If the text or the control can't be found, the control keeps the title it has.
    if (xvt_res_get_str(resource, text, sizeof text))
        if (WINDOW c = control(win, id)) xvt_vobj_set_title(c, text);
}

void showNumber(WINDOW win, int id, double v) {
    ui_setDoubleField(win, id, v);
}

void close(WINDOW win, PointDialogState& s) {
    // The timer goes before its window, and the zeroed handle shows that none is left to destroy.
    if (s.timer) xvt_timer_destroy(s.timer);
    s.timer = 0;
    xvt_vobj_destroy(win);
}

bool isEdit(const EVENT* ep) {
    // Accepts changes of the text but not focus changes, which onControl handles separately at its
    // end.
    return ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change;
}

void create(WINDOW win, PointDialogRecord& r, PointDialogState& s) {
    // Maps the point code to a radio button: 3 gives 1, 5 gives 3, and anything below 3 gives 0.
    // OK adds the 2 back.
    s.typeIndex = r.pointCode - 2 >= 1 ? r.pointCode - 2 : 0;
    s.previousType = s.typeIndex;
    s.x = r.x, s.y = r.y, s.dx = r.dx, s.dy = r.dy;
    // The type can be chosen when a point is added to a loop already begun. A first point has no
    // segment before it, so the buttons are hidden and disabled.
    const bool types = r.capturing && !r.absolute;
    for (int i = 0; i < 4; ++i) {
        s.radios[i] = control(win, PTDLG_TYPE_FIRST + i);
        dlgkit::show(win, PTDLG_TYPE_FIRST + i, types);
        dlgkit::enable(win, PTDLG_TYPE_FIRST + i, types);
    }
    if (r.capturing) {
        setString(win, PTDLG_TITLE, RES_STR_SET_POINT);
        dlgkit::show(win, PTDLG_COUNT, false);
        dlgkit::enable(win, PTDLG_COUNT, false);
        setString(win, PTDLG_KIND_LABEL, RES_STR_POINT_KIND);
    } else {
        if (WINDOW c = control(win, PTDLG_COUNT)) xvt_vobj_set_title(c, r.countText);
        dlgkit::show(win, PTDLG_COUNT, true);
        setString(win, PTDLG_KIND_LABEL, RES_STR_SELECTION);
        // Several selected points share no single position, so they can be moved by an offset but
        // not placed.
        s.relativeOnly = r.absolute ? 0 : 1;
    }
    // When rotating, X and Y hold the centre and the DX field takes the angle in degrees, so DY
    // has no use and is hidden.
    if (r.rotating) {
        setString(win, PTDLG_TITLE, RES_STR_TURN_POINTS);
        setString(win, PTDLG_POSITION_LABEL, RES_STR_CENTRE);
        for (int id : {PTDLG_DX_LABEL, PTDLG_DY_LABEL, PTDLG_DY})
            dlgkit::show(win, id, false);
    } else {
        dlgkit::show(win, PTDLG_ANGLE_LABEL, false);
    }
    if (s.relativeOnly) {
        for (int id : {PTDLG_X, PTDLG_Y}) {
            // Dashes in place of numbers show that there is no common position.
            if (WINDOW c = control(win, id)) xvt_vobj_set_title(c, kUnusable);
            dlgkit::enable(win, id, false);
        }
    } else {
        showNumber(win, PTDLG_X, s.x);
        showNumber(win, PTDLG_Y, s.y);
    }
    showNumber(win, PTDLG_DX, s.dx);
    showNumber(win, PTDLG_DY, s.dy);
    if (types) dlgkit::checkRadio(win, PTDLG_TYPE_FIRST, 4, s.typeIndex);
    // The first tick finishes the setup in point_dlg_cb.
    s.timer = sys_startTimer(win);
}

// Keeps position and offset in step around the start point in the record. A case that returns is
// finished; one that breaks goes on to the focus handling at the end.
void onControl(WINDOW win, const EVENT* ep, PointDialogRecord& r, PointDialogState& s) {
    const int id = ep->v.ctl.id;
    switch (id) {
        case PTDLG_X:
        case PTDLG_Y:
            if (!isEdit(ep) || s.relativeOnly) break;
            if (id == PTDLG_X) {
                s.x = ui_getDoubleField(win, id);
                // With a start of 10, typing 12.5 in X shows 2.5 in DX. When rotating the two
                // aren't linked, since DX is an angle.
                if (!r.rotating) showNumber(win, PTDLG_DX, s.dx = s.x - r.x);
            } else {
                s.y = ui_getDoubleField(win, id);
                if (!r.rotating) showNumber(win, PTDLG_DY, s.dy = s.y - r.y);
            }
            return;
        case PTDLG_DX:
        case PTDLG_DY:
            if (!isEdit(ep)) break;
            if (id == PTDLG_DX) {
                s.dx = ui_getDoubleField(win, id);
                // The reverse link, left out when X shows dashes, which a number would overwrite.
                if (!r.rotating && !s.relativeOnly) showNumber(win, PTDLG_X, s.x = r.x + s.dx);
            } else {
                s.dy = ui_getDoubleField(win, id);
                if (!r.rotating && !s.relativeOnly) showNumber(win, PTDLG_Y, s.y = r.y + s.dy);
            }
            return;
        case PTDLG_TYPE_FIRST:
        case PTDLG_TYPE_FIRST + 1:
        case PTDLG_TYPE_FIRST + 2:
        case PTDLG_TYPE_FIRST + 3:
            s.typeIndex = id - PTDLG_TYPE_FIRST;
            dlgkit::checkRadio(win, PTDLG_TYPE_FIRST, 4, s.typeIndex);
            return;
        case dlgkit::OK:
            // A new point on top of the last one is refused: the form beeps and stays open with
            // the offset field selected. An offset on one axis is enough to pass.
            if (r.capturing && !r.absolute && std::fabs(s.dx) < 0.001 && std::fabs(s.dy) < 0.001) {
                xvt_scr_beep();
                dlgkit::selectField(win, PTDLG_DX);
                return;
            }
            r.pointCode = s.typeIndex + 2;
            // The record changes here and not while typing, so the caller sees new values only
            // after OK.
            r.x = s.x, r.y = s.y, r.dx = s.dx, r.dy = s.dy;
            ui_dialogResult() = 1;
            close(win, s);
            return;
        case dlgkit::CANCEL:
            close(win, s);
            return;
        default:
            return;
    }
    // A field that loses the focus shows its value in the dialog's form again.
    const bool position = id == PTDLG_X || id == PTDLG_Y;
    // The dashes must stay; showing s.x or s.y would replace them with a meaningless number.
    if (position && s.relativeOnly) return;
    if (ui_isFieldLeaveEvent(ep, id))
        showNumber(win, id,
                   id == PTDLG_X    ? s.x
                   : id == PTDLG_Y  ? s.y
                   : id == PTDLG_DX ? s.dx
                                    : s.dy);
}

// The capturing form: the next point of the loop being drawn, at a typed place or offset.
int16_t capturePoint(Document* doc, NodeEditState* st) {
    PointDialogRecord r;
    r.capturing = 1;
    // Without a loop in progress there is no point to measure from, so the form starts at the
    // cursor and takes an absolute place.
    if (st->drawLoop < 0 || !st->lockedPoints) {
        r.pointCode = PT_LINE;
        r.x = doc->cursorX, r.y = doc->cursorY;
        r.absolute = 1;
    } else {
        r.pointCode = st->drawCode;
        const int32_t live = st->drawLive;
        // When the last record is a filler, the point to measure from lies four records before the
        // end: live 8 gives index 4, against 7 without a filler.
        const bool filler =
            live >= 4 && (st->lockedPoints[live - 1].code & 0xF) == NODE_CODE_FILLER;
        const int32_t last = std::max(filler ? live - 4 : live - 1, 0);
        r.x = st->lockedPoints[last].x * 0.001, r.y = st->lockedPoints[last].y * 0.001;
    }
    const double f = ui_unitFactor(doc->unit);
    r.x *= f, r.y *= f;
    // The draw tool is suspended for as long as the form is open and resumed on cancel too, before
    // the result is looked at.
    node_suspendDrawTool(doc);
    const int result = dlgkit::runModal(RES_DLG_POINT, point_dlg_cb, &r, doc);
    node_resumeDrawTool(doc);
    if (!result) return 0;
    node_drawSetCode(doc, r.pointCode);
    // The typed place reaches node_drawAddPoint through the document's cursor, which is in mm, so
    // the unit factor is divided out again.
    doc->cursorX = r.x / f, doc->cursorY = r.y / f;
    const int16_t control = doc->controlDown;
    doc->controlDown = 0;  // the typed place is taken as it is
    const int added = node_drawAddPoint(doc, 1);
    // The control state is put back whether or not the point was added.
    doc->controlDown = control;
    return int16_t(added);
}

}  // namespace

// The first function given to handleWithState builds the form; the second handles the events that
// follow. Without a record, 0 is returned at once.
long point_dlg_cb(WINDOW win, EVENT* ep) {
    auto* r = reinterpret_cast<PointDialogRecord*>(xvt_vobj_get_data(win));
    if (!r) return 0;
    return dlgkit::handleWithState(
        win, ep, r->state,
        [&](PointDialogState* s) {
            create(win, *r, *s);
            return true;
        },
        [&](PointDialogState* s) {
            switch (ep->type) {
                case E_TIMER:
                    // Acts once: the timer is destroyed on its first tick, then the type pictures
                    // are drawn and the starting field is selected.
                    if (s->timer) {
                        xvt_timer_destroy(s->timer);
                        s->timer = 0;
                        if (r->capturing && r->pointCode != 1)
                            for (int i = 0; i < 4; ++i)
                                ui_drawItemBitmap(win, PTDLG_TYPE_PICTURE + i,
                                                  PTDLG_TYPE_BITMAP + i, 0);
                        // The first field the user needs is the angle when rotating, the offset
                        // when positions are unusable, and X otherwise.
                        dlgkit::selectField(win,
                                            r->rotating || s->relativeOnly ? PTDLG_DX : PTDLG_X);
                    }
                    break;
                case E_CONTROL:
                    onControl(win, ep, *r, *s);
                    break;
                case E_CLOSE:
                    close(win, *s);
                    break;
                default:
                    break;
            }
        });
}

// Returns 1 once the typed change has been applied, and 0 if there was nothing to edit, the user
// cancelled or the drag couldn't start.
int16_t node_pointDialog(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeEditState* st = obj ? obj->nodeEdit : nullptr;
    if (!st) return 0;
    if (doc->tool == NODE_TOOL_DRAW) return capturePoint(doc, st);
    NodeStore& store = obj->kindData.pointData.nodeStore;
    node_buildGroups(doc);
    const NodeGroupModule& m = node_groupModule();
    if (m.groupCount == 0) return 0;
    PointDialogRecord r;
    r.rotating = doc->tool == NODE_TOOL_CENTRE ? 1 : 0;
    if (r.rotating) {
        r.x = st->centreX, r.y = st->centreY;
        r.absolute = 1;
    } else if (m.groupCount == 1 && m.groups[0].first == m.groups[0].last) {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(&store, m.groups[0].loop, &p);
        if (slot >= 0) {
            const NodePoint& q = p[m.groups[0].first];
            r.x = q.x * 0.001, r.y = q.y * 0.001;
            r.pointCode = q.code & 0xF;
            r.absolute = 1;
            dc_unlockLoop(&store, slot, 0);
        }
    }
    // The form needs nothing from the groups, as the values were copied into the record.
    node_freeGroups();
    text_copy(r.countText, sizeof r.countText,
              objdlg_pointCountText(st->totals.selectedTotal).c_str());
    const double f = ui_unitFactor(doc->unit);
    r.x *= f, r.y *= f;
    // An angle isn't a length and must not be scaled by the unit.
    if (!r.rotating) r.dx *= f, r.dy *= f;
    if (!dlgkit::runModal(RES_DLG_POINT, point_dlg_cb, &r, doc)) return 0;
    r.x /= f, r.y /= f;
    if (!r.rotating) r.dx /= f, r.dy /= f;

    // The change runs through the same begin and end steps as a drag, with the typed values
    // standing in for the mouse.
    if (!node_beginDrag(doc, r.rotating, 1)) return 0;
    if (r.rotating) {
        // The marker calls bracket the change: the first still sees the old centre, the second the
        // new one.
        node_drawCentreMarker(doc);
        st->centreX = r.x, st->centreY = r.y;
        // Converts degrees to radians and reverses the sign: 90 becomes about -1.5708.
        st->dragAngle = -(r.dx * kDegree);
        node_drawCentreMarker(doc);
    } else {
        // An anchor at 20 and an offset of 5 put the cursor at 25. The offset is enough even if X
        // was typed, because onControl has already updated it.
        doc->cursorX = st->dragAnchor[0][0] + r.dx;
        doc->cursorY = st->dragAnchor[0][1] + r.dy;
    }
    node_endPointDrag(doc);
    return 1;
}
