/*
 * Formats a text, shows it in a box and turns the chosen button into a number. The message and
 * yes/no boxes pass their callback a pointer to a local of the calling function as window data, so
 * that local has to live until the modal call returns. Both run between ui_beforeModal and
 * ui_afterModal. Questions with two or three buttons go to the toolkit's own ask boxes, and the
 * modeless wait box stays up until ui_closeWaitBox.
 */
#include "core/ui/ui_messages.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/ui/ui_screen.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// Control ids count within one dialog resource, so the same number can stand for different
// controls: 4 is a button of the message box but the text of the yes/no box.
enum : int {
    kMsgOk = 1,
    kMsgCancel = 2,
    kMsgNo = 4,
    kMsgText = 5,
    kYesButton1 = 1,
    kYesButton2 = 2,
    kYesText = 4,
    kWaitText = 1,
};

__attribute__((format(printf, 2, 0))) std::string vformat(int limit, const char* format,
                                                          va_list ap) {
    // One byte more than limit holds the terminator, so a limit of 259 gives a 260-byte buffer;
    // the resize then drops what the text left unused. The caller still owns ap and has to end it.
    std::string out(size_t(limit) + 1, '\0');
    num_vsnprintf(out.data(), out.size(), format ? format : "", ap);
    out.resize(std::strlen(out.c_str()));
    return out;
}

long message_dlg_cb(WINDOW win, EVENT* ep) {
    const auto* text = reinterpret_cast<const std::string*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            xvt_vobj_set_title(xvt_win_get_ctl(win, kMsgText), text->c_str());
            // Only OK closes the box: the other buttons are not offered.
            xvt_vobj_set_visible(xvt_win_get_ctl(win, kMsgCancel), false);
            xvt_vobj_set_visible(xvt_win_get_ctl(win, kMsgNo), false);
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == kMsgOk) xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

// Shared by ui_askYesNo and its callback: the first two fields go in, answer[0] comes back as 'Y'
// or 'N'.
struct YesNo {
    int defaultYes;
    const std::string* text;
    char answer[2];
};

long yesno_dlg_cb(WINDOW win, EVENT* ep) {
    auto* q = reinterpret_cast<YesNo*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            xvt_vobj_set_title(xvt_win_get_ctl(win, kYesText), q->text->c_str());
            if (!q->defaultYes) {
                // Button 1 stays the default button; it now reads "Nein".
                char t1[64], t2[64];
                WINDOW b1 = xvt_win_get_ctl(win, kYesButton1),
                       b2 = xvt_win_get_ctl(win, kYesButton2);
                xvt_vobj_get_title(b1, t1, sizeof t1);
                xvt_vobj_get_title(b2, t2, sizeof t2);
                xvt_vobj_set_title(b1, t2);
                xvt_vobj_set_title(b2, t1);
            }
            break;
        case E_CONTROL:
            // Button 1 gives the default answer and button 2 the opposite, matching the titles
            // swapped at creation. With defaultYes 0, button 1 gives 'N' and button 2 'Y'.
            if (ep->v.ctl.id == kYesButton1)
                q->answer[0] = q->defaultYes ? 'Y' : 'N';
            else if (ep->v.ctl.id == kYesButton2)
                q->answer[0] = q->defaultYes ? 'N' : 'Y';
            else
                break;
            xvt_vobj_destroy(win);
            break;
        case E_CHAR:
            // Escape would press button 2, which reads "Ja" when no is the default.
            if (ep->v.chr.ch != K_ESC) break;
            [[fallthrough]];
        case E_CLOSE:
            q->answer[0] = 'N';
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

// Ignores its events, so the box does not close itself; its opener has to keep the handle and pass
// it to ui_closeWaitBox.
long wait_dlg_cb(WINDOW, EVENT*) {
    return 0;
}

}  // namespace

void ui_message(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(259, format, ap);
    va_end(ap);
    // The attribute is set for as long as the modal call runs and has to be cleared on the way
    // out, before the after-modal hook.
    xvt_vobj_set_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP, 1);
    int hook = ui_beforeModal(RES_DLG_MESSAGE, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_MESSAGE, EM_ALL, message_dlg_cb,
                       reinterpret_cast<long>(&text));
    xvt_vobj_set_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP, 0);
    ui_afterModal(nullptr, hook, 0);
}

void ui_messageText(const char* text) {
    // Going through "%s" keeps a percent sign in the text from being read as a format.
    ui_message("%s", text ? text : "");
}

void ui_noteText(const char* text) {
    xvt_dm_post_note("%s", text ? text : "");
}

void ui_messageId(int id) {
    char text[254];
    if (xvt_res_get_str(id, text, sizeof text))
        ui_message("%s", text);
    else
        ui_message("# %i", id);
}

WINDOW ui_openWaitBox(const char* text) {
    WINDOW box = xvt_dlg_create_res(WD_MODELESS, RES_DLG_WAIT, EM_ALL, wait_dlg_cb, 0);
    // A null text leaves the box with the text of its resource; a box that could not be created is
    // returned as null.
    if (box && text) {
        char cut[128];
        text_copy(cut, sizeof cut, text);
        xvt_vobj_set_title(xvt_win_get_ctl(box, kWaitText), cut);
    }
    return box;
}

WINDOW ui_openWaitBox(int id) {
    char text[128];
    if (id >= 1 && id <= 32766 && xvt_res_get_str(id, text, sizeof text))
        return ui_openWaitBox(text);
    return ui_openWaitBox(static_cast<const char*>(nullptr));
}

void ui_closeWaitBox(WINDOW box) {
    if (box && xvt_vobj_is_valid(box)) xvt_vobj_destroy(box);
    // Handlers of waiting events run inside this call, even when box is null, so callers must
    // expect state to change before it returns.
    xvt_app_process_pending_events();
}

int ui_askThree(const char* b1, const char* b2, const char* b3, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(1023, format, ap);
    va_end(ap);
    // The text is already formatted, so it goes through "%s" and percent signs that came in with
    // the arguments are not expanded again.
    return xvt_dm_post_ask(b1, b2, b3, "%s", text.c_str());
}

int ui_askThreeTitled(const char* caption, const char* b1, const char* b2, const char* b3,
                      const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(1023, format, ap);
    va_end(ap);
    return xvt_dm_post_ask_titled(caption, b1, b2, b3, "%s", text.c_str());
}

int ui_askYesNo(int defaultYes, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(255, format, ap);
    va_end(ap);
    // The answer starts as 'N', so a box that ends without a button press counts as no.
    YesNo q{defaultYes, &text, {'N', 0}};
    int hook = ui_beforeModal(RES_DLG_YES_NO, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_YES_NO, EM_ALL, yesno_dlg_cb, reinterpret_cast<long>(&q));
    ui_afterModal(nullptr, hook, 0);
    return q.answer[0] == 'Y' ? 1 : 0;
}

int ui_askStop(int) {
    char text[256], cont[32], stop[32];
    if (!xvt_res_get_str(RES_STR_TRANSFER_FAILED, text, sizeof text)) text[0] = 0;
    if (!xvt_res_get_str(RES_STR_CONTINUE, cont, sizeof cont))
        num_snprintf(cont, sizeof cont, "OK");
    if (!xvt_res_get_str(RES_STR_INTERRUPT, stop, sizeof stop))
        num_snprintf(stop, sizeof stop, "Stop");
    // Buttons count from 0: continue is 0 and stop is 1, so an answer of 1 means interrupt.
    // Missing button texts were replaced above, while a missing question text is shown empty.
    int answer = ui_askThree(cont, stop, nullptr, "%s", text);
    xvt_app_process_pending_events();
    return answer == 1 ? 1 : 0;
}
