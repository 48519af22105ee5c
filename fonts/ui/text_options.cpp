/*
 * Runs two modal dialogs for a text: one picks the anchor and a compatibility flag, the other
 * shapes the arc the text runs on. Each caller passes a call record through the window's data; the
 * callback copies the values into a state object, works on that while controls change, and writes
 * back on OK, so Cancel leaves the caller's values alone. In the arc dialog arcControl takes each
 * input, refreshAngles and couple bring the dependent values into line, showFields displays them
 * and confirmArc stores them in the object.
 */
#include "fonts/ui/text_options.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/undo.h"
#include "document/undo_records.h"

namespace {

using namespace dlgkit;

enum : int { kFirstAnchorBitmap = 220 };

constexpr double kToRadians = 0.017453292519;
constexpr double kToDegrees = 57.2957795131;
constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.5707963268;
// Threshold below which a radius or span is not divided by, and an arc angle counts as no arc.
constexpr double kSmall = 0.001;
// The sections of a text that the arc's undo step records.
constexpr int32_t kArcUndoMask = 24;

// An edit control reports typing and focus changes through the same event; this picks out the
// typing, isFieldLeave the loss of focus.
bool isFieldEdit(const EVENT* ep) {
    return ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change;
}

bool isFieldLeave(const EVENT* ep) {
    return ep->v.ctl.ci.type == WC_EDIT && ep->v.ctl.ci.v.edit.focus_change &&
           !ep->v.ctl.ci.v.edit.active;
}

// --- text options ------------------------------------------------------------------------------

struct OptionsCall {
    // Points at the caller's variables, written on OK. A null compatibility hides the check box
    // and is skipped when writing back.
    int32_t* anchor;
    int16_t* compatibility;
};

struct OptionsState {
    OptionsCall* call = nullptr;
    int32_t anchor = 0;
    int16_t compatibility = 0;
    long timer = 0;
    // Covers a dialog closed before its first tick, when the timer is still running.
    ~OptionsState() {
        if (timer) xvt_timer_destroy(timer);
    }
};

// One static pointer for the dialog procedure, handed out by reference so that handleWithState can
// set it; it holds the state of one open dialog at a time.
OptionsState*& optionsState() {
    static OptionsState* state = nullptr;
    return state;
}

}  // namespace

long textopt_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](OptionsState* s) {
        s->call = reinterpret_cast<OptionsCall*>(xvt_vobj_get_data(win));
        // An anchor outside 0 to 2 is brought to the nearest choice: 5 selects 2, and OK then
        // writes 2 back.
        s->anchor = std::clamp(*s->call->anchor, 0, 2);
        checkRadio(win, TEXTOPT_BOTTOM, 3, s->anchor);
        if (s->call->compatibility) {
            s->compatibility = *s->call->compatibility ? 1 : 0;
            xvt_ctl_set_checked(control(win, TEXTOPT_COMPAT), s->compatibility != 0);
        } else {
            xvt_vobj_set_visible(control(win, TEXTOPT_COMPAT), false);
        }
        // Used once: the first tick after 200 ms draws the three anchor pictures and ends the
        // timer.
        s->timer = xvt_timer_create(win, 200);
        return true;
    };
    auto handle = [&](OptionsState* s) {
        if (ep->type == E_TIMER) {
            xvt_timer_destroy(s->timer);
            // Zeroed so that the destructor does not destroy the timer a second time.
            s->timer = 0;
            for (int i = 0; i < 3; ++i)
                ui_drawItemBitmap(win, TEXTOPT_PICTURE + i, kFirstAnchorBitmap + i, 0);
            return;
        }
        if (ep->type == E_CLOSE) xvt_vobj_destroy(win);
        if (ep->type != E_CONTROL) return;
        const int id = ep->v.ctl.id;
        if (id >= TEXTOPT_BOTTOM && id <= TEXTOPT_FIRST_LINE) {
            // The three radio buttons must have consecutive ids in the order of the anchor values,
            // as the id's offset is the anchor.
            s->anchor = id - TEXTOPT_BOTTOM;
            checkRadio(win, TEXTOPT_BOTTOM, 3, s->anchor);
        } else if (id == TEXTOPT_COMPAT) {
            s->compatibility = s->compatibility ? 0 : 1;
            xvt_ctl_set_checked(control(win, id), s->compatibility != 0);
        } else if (id == OK) {
            *s->call->anchor = s->anchor;
            if (s->call->compatibility) *s->call->compatibility = s->compatibility;
            ui_dialogResult() = 1;
            xvt_vobj_destroy(win);
        } else if (id == CANCEL) {
            xvt_vobj_destroy(win);
        }
    };
    return handleWithState(win, ep, optionsState(), start, handle);
}

int text_runOptionsDialog(Document* doc, int32_t* anchor, int16_t* compatibility) {
    if (!anchor) return 0;
    OptionsCall call{anchor, compatibility};
    return runModal(RES_DLG_TEXT_OPTIONS, textopt_dlg_cb, &call, doc);
}

// --- arc ---------------------------------------------------------------------------------------

namespace {

struct ArcCall {
    Document* doc;
    DocObject* obj;
};

// The dialog's working copy, with lengths in millimetres and angles in radians; conversion happens
// at the fields. The middle and span are the leading values, from which start and end are derived,
// and centre and position are tied together by couple.
struct ArcState {
    ArcCall* call = nullptr;
    int16_t above = 1;
    int16_t bent = 0;
    double radius = 0;
    double span = 0;  // radians: the whole arc the text covers
    int16_t fixed = 1;
    double centreY = 0, centreX = 0;
    double posY = 0, posX = 0;
    double middle = 0;
    double start = 0, shownMiddle = 0, end = 0;
    int16_t guard = 0;
    double boxWidth = 0;
    double unit = 1;
};

ArcState*& arcState() {
    static ArcState* state = nullptr;
    return state;
}

// Text above the arc runs from the larger angle to the smaller, text below the other way. With
// middle 0 and span 60 degrees, above gives start 30 and end -30, below gives start -30 and end
// 30.
void refreshAngles(ArcState* s) {
    s->shownMiddle = s->middle;
    const double half = s->span / 2;
    s->start = s->above ? s->shownMiddle + half : s->shownMiddle - half;
    s->end = s->above ? s->shownMiddle - half : s->shownMiddle + half;
}

// The centre and the text's position lie c apart in the direction phi.
void couple(ArcState* s, bool positionFollows) {
    const DocObject* o = s->call->obj;
    // Below the arc the position lies farther out by the ascent, which is a fraction of the
    // height: radius 50, ascent 0.8 and height 10 give 58.
    const double c = s->above ? s->radius : s->radius + o->kindData.text.ascent * o->height;
    // The start angle plus a quarter turn, because angle 0 points to the top of the circle. Above,
    // with middle 0, span 60 degrees and radius 50, phi is 120 degrees and the position lies at
    // -25, 43.3 from the centre.
    const double phi = (s->above ? s->middle + s->span / 2 : s->middle - s->span / 2) + kHalfPi;
    if (positionFollows) {
        s->posX = s->centreX + c * std::cos(phi);
        s->posY = s->centreY + c * std::sin(phi);
    } else {
        s->centreX = s->posX - c * std::cos(phi);
        s->centreY = s->posY - c * std::sin(phi);
    }
}

// Fills the fields from the state, leaving out the one with the id except, so that typing is not
// overwritten; 0 fills them all.
void showFields(WINDOW win, ArcState* s, int except) {
    const struct {
        int id;
        double value;
    } fields[] = {
        {ARCDLG_RADIUS, s->radius * s->unit},    {ARCDLG_SPAN, s->span * kToDegrees},
        {ARCDLG_CENTRE_X, s->centreX * s->unit}, {ARCDLG_CENTRE_Y, s->centreY * s->unit},
        {ARCDLG_START, s->start * kToDegrees},   {ARCDLG_MIDDLE, s->shownMiddle * kToDegrees},
        {ARCDLG_END, s->end * kToDegrees},
    };
    for (const auto& f : fields)
        if (f.id != except) ui_setDoubleField(win, f.id, f.value);
    checkRadio(win, ARCDLG_ABOVE, 2, s->above ? 0 : 1);
    xvt_ctl_set_checked(control(win, ARCDLG_FIXED), s->fixed != 0);
    xvt_ctl_set_checked(control(win, ARCDLG_DISTORTED), s->bent != 0);
}

void confirmArc(ArcState* s) {
    Document* doc = s->call->doc;
    DocObject* o = s->call->obj;
    TextPart& t = o->kindData.text;
    // Must run before the half turn is added to middle below, since couple works with the dialog's
    // own angle.
    couple(s, true);
    // Reverses the half turn that get_arc_cb takes off for text below the arc: a middle of -180
    // degrees becomes rotation 0.
    if (!s->above) s->middle += kPi;
    const bool withUndo = doc && doc->undo;
    // Opened before the first write to the object and closed after the last, so that one undo step
    // spans the whole change. Without an undo store the values are written directly.
    if (withUndo) undo_beginObjectStep(doc, o, kArcUndoMask, UNDO_ARC_TEXT);
    // The object keeps half the span, with the sign telling the side: 60 degrees is stored as
    // about 0.524 above and -0.524 below.
    t.arcAngle = std::fabs(s->span) / 2 * (s->above ? 1 : -1);
    t.arcRadius = s->radius;
    o->rotation = s->middle * kToDegrees;
    t.arcCentreX = s->centreX;
    t.arcCentreY = s->centreY;
    o->posX = s->posX;
    o->posY = s->posY;
    if (s->bent)
        o->flags |= OBJ_F_DISTORTED_ARC;
    else
        o->flags &= ~OBJ_F_DISTORTED_ARC;
    if (std::fabs(t.arcAngle) > kSmall) o->slant = 0;
    if (withUndo) undo_endObjectStep(doc, nullptr);
    ui_dialogResult() = 1;
}

void arcControl(WINDOW win, ArcState* s, EVENT* ep) {
    const int id = ep->v.ctl.id;
    const double v = ui_getDoubleField(win, id);
    bool angles = false;  // the angles and the coupling follow
    switch (id) {
        case ARCDLG_RADIUS:
            if (!isFieldEdit(ep)) break;
            s->radius = v / s->unit;
            // The box width serves as the arc length, so width 100 on radius 50 spans 2 radians,
            // about 114.6 degrees. A radius near zero, as while typing, keeps the previous span.
            if (std::fabs(s->radius) > kSmall) s->span = s->boxWidth / s->radius;
            angles = true;
            break;
        case ARCDLG_SPAN:
            if (!isFieldEdit(ep)) break;
            // The sign is dropped, as the side comes from the radio buttons. With width 100, a
            // span of 90 degrees gives a radius of about 63.7.
            s->span = std::fabs(v) * kToRadians;
            if (std::fabs(s->span) > kSmall) s->radius = s->boxWidth / s->span;
            angles = true;
            break;
        case ARCDLG_CENTRE_X:
        case ARCDLG_CENTRE_Y:
            if (!isFieldEdit(ep)) break;
            (id == ARCDLG_CENTRE_X ? s->centreX : s->centreY) = v / s->unit;
            // The position follows here whatever the fixed box says; the other direction would
            // compute the typed centre away again.
            couple(s, true);
            break;
        case ARCDLG_START:
            if (!isFieldEdit(ep)) break;
            // The inverse of refreshAngles: above, a start of 30 degrees with a span of 60 gives
            // middle 0. The end field does the same with the signs swapped.
            s->middle = v * kToRadians + (s->above ? -s->span / 2 : s->span / 2);
            angles = true;
            break;
        case ARCDLG_MIDDLE:
            if (!isFieldEdit(ep)) break;
            s->middle = v * kToRadians;
            angles = true;
            break;
        case ARCDLG_END:
            if (!isFieldEdit(ep)) break;
            s->middle = v * kToRadians + (s->above ? s->span / 2 : -s->span / 2);
            angles = true;
            break;
        case ARCDLG_ABOVE:
        case ARCDLG_BELOW:
            s->above = id == ARCDLG_ABOVE ? 1 : 0;
            angles = true;
            break;
        case ARCDLG_FIXED:
            // Takes effect at the next change of an angle, radius, span or side; nothing moves
            // now.
            s->fixed = s->fixed ? 0 : 1;
            break;
        case ARCDLG_DISTORTED:
            s->bent = s->bent ? 0 : 1;
            break;
        case OK:
            confirmArc(s);
            xvt_vobj_destroy(win);
            // Returns at once, because the window and the state may be gone and showFields below
            // would use both.
            return;
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    if (angles) {
        refreshAngles(s);
        // With fixed set the centre stays and the text moves; otherwise the text stays and the
        // centre moves.
        couple(s, s->fixed != 0);
    }
    // The field being typed in keeps its text until the focus leaves it.
    showFields(win, s, isFieldLeave(ep) ? 0 : id);
}

}  // namespace

long get_arc_cb(WINDOW win, EVENT* ep) {
    auto start = [&](ArcState* s) {
        s->call = reinterpret_cast<ArcCall*>(xvt_vobj_get_data(win));
        const DocObject* o = s->call->obj;
        const TextPart& t = o->kindData.text;
        s->unit = ui_unitFactor(s->call->doc ? s->call->doc->unit : UNIT_MM);
        s->above = t.arcAngle >= 0 ? 1 : 0;
        s->span = std::fabs(2 * t.arcAngle);
        s->centreX = t.arcCentreX;
        s->centreY = t.arcCentreY;
        // For text below the arc the dialog's middle is half a turn off the object's rotation;
        // confirmArc adds it back.
        s->middle = o->rotation * kToRadians - (s->above ? 0 : kPi);
        s->radius = t.arcRadius;
        s->posX = o->posX;
        s->posY = o->posY;
        s->bent = (o->flags & OBJ_F_DISTORTED_ARC) ? 1 : 0;
        s->boxWidth = o->rawBounds.right - o->rawBounds.left;
        refreshAngles(s);
        showFields(win, s, 0);
        return true;
    };
    auto handle = [&](ArcState* s) {
        if (ep->type == E_CLOSE) xvt_vobj_destroy(win);
        // Events that arrive while arcControl is filling the fields are dropped, otherwise a
        // displayed value would be handled as if typed.
        if (ep->type != E_CONTROL || s->guard) return;
        s->guard = 1;
        arcControl(win, s, ep);
        // OK and Cancel destroy the window and may take the state with it, so the pointer is
        // fetched again rather than using s.
        if (ArcState* still = arcState()) still->guard = 0;
    };
    return handleWithState(win, ep, arcState(), start, handle);
}

int text_arcDialogCmd(Document* doc) {
    if (!doc || !doc->selection || doc->selection->kind != OBJ_KIND_TEXT) return 0;
    // The record lives on this stack frame, which is enough because the dialog is modal and
    // runModal returns after it has closed.
    ArcCall call{doc, doc->selection};
    return runModal(RES_DLG_ARC, get_arc_cb, &call, doc, true);
}
