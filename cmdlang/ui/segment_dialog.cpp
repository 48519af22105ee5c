/*
 * Asks the user what to do with a segment and turns the button pressed into an answer code.
 * Creation loads the texts from the resources, and the buttons end through finish(), which stores
 * the answer for dev_askSegment to return. The mark box works differently: a click changes the
 * caller's options at once, so the change remains whichever way the dialog ends.
 */
#include "cmdlang/ui/segment_dialog.h"

#include <string>

#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "output/ui/output_reports.h"
#include "resources/res_set.h"

namespace {

struct Session {
    int32_t column, row;
    // Nonzero hides the "next" button and the mark box.
    int16_t betweenElements;
    int32_t* options;
    int answer;
};

// A text that cannot be loaded shows as its number, such as "# 2124", so the control is not left
// blank.
std::string resourceText(int id) {
    char text[256];
    return res_getString(id, text, sizeof text) ? std::string(text) : "# " + std::to_string(id);
}

void setText(WINDOW win, int id, int textId) {
    if (WINDOW ctl = xvt_win_get_ctl(win, id))
        xvt_vobj_set_title(ctl, resourceText(textId).c_str());
}

// The answer must be in the session before the window goes, since the modal call returns after
// that.
void finish(WINDOW win, Session* s, int answer) {
    s->answer = answer;
    xvt_vobj_destroy(win);
}

}  // namespace

long segment_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE: {
            // The question comes from a language set: its numbers are put in, not formatted.
            std::string question = cmdl_formatDeviceString(
                cmdl_formatDeviceString(resourceText(RES_STR_SEGMENT_QUESTION).c_str(), s->column)
                    .c_str(),
                s->row);
            // The question was built in two passes: the column went into the resource text, then
            // the row into the result.
            if (WINDOW ctl = xvt_win_get_ctl(win, SEGMENT_TEXT))
                xvt_vobj_set_title(ctl, question.c_str());
            setText(win, SEGMENT_PLOT, RES_STR_SEGMENT_OK);
            setText(win, SEGMENT_STOP, RES_STR_CANCEL);
            setText(win, SEGMENT_NEXT, RES_STR_SEGMENT_NEXT);
            setText(win, SEGMENT_MARK, RES_STR_SEGMENT_MARK);
            // The box starts from the caller's option bit, so it shows what an earlier question
            // left there.
            if (WINDOW mark = xvt_win_get_ctl(win, SEGMENT_MARK))
                xvt_ctl_set_checked(mark, *s->options & DEV_OPT_MARK_SEGMENTS);
            if (s->betweenElements) {
                xvt_vobj_set_visible(xvt_win_get_ctl(win, SEGMENT_NEXT), false);
                xvt_vobj_set_visible(xvt_win_get_ctl(win, SEGMENT_MARK), false);
            }
            break;
        }
        case E_CONTROL:
            switch (ep->v.ctl.id) {
                // The answers do not follow the control ids: stop has id 2 but answers 3, and next
                // has id 4 but answers 2.
                case SEGMENT_PLOT:
                    finish(win, s, 1);
                    break;
                case SEGMENT_STOP:
                    finish(win, s, 3);
                    break;
                case SEGMENT_NEXT:
                    finish(win, s, 2);
                    break;
                case SEGMENT_MARK:
                    *s->options ^= DEV_OPT_MARK_SEGMENTS;
                    // The box is set from the bit just flipped, so the two cannot drift apart. The
                    // dialog stays open.
                    xvt_ctl_set_checked(xvt_win_get_ctl(win, SEGMENT_MARK),
                                        *s->options & DEV_OPT_MARK_SEGMENTS);
                    break;
                default:
                    break;
            }
            break;
        case E_CLOSE:
            finish(win, s, 0);
            break;
        default:
            break;
    }
    return 0;
}

int dev_askSegment(int32_t column, int32_t row, int16_t betweenElements, int32_t* options) {
    // Without options there is no question, and the answer equals that of a dialog closed without
    // a button. The report is not told then either.
    if (!options) return 0;
    // What the segments before this one kept is told before the question about this one.
    output_tellReport();
    Session s{column, row, betweenElements, options, 0};
    int hook = ui_beforeModal(RES_DLG_SEGMENT, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_SEGMENT, EM_ALL, segment_dlg_cb,
                       reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
