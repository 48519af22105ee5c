// Dialogs built from resources, modal and modeless, and the toolkit's message boxes.

#include <QFontMetrics>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/numtext.h"
#include "platform/xvt/xvt_hooks.h"
#include "platform/xvt/xvt_widgets.h"
#include "resources/res_set.h"

using namespace xvt;

namespace xvt {

// Builds dialogs from resources, runs the modal ones until they are done, and puts message boxes
// and a text prompt on top of that. xvt_dlg_create_def creates the window and its controls, sends
// E_CREATE and then either returns a modeless dialog's handle or blocks in runModal. The boxes
// pass a state struct on their own stack as the dialog's data; the handler writes the answer there
// and destroys the dialog, which ends the wait.
DialogUnits::DialogUnits(const QFont& font) {
    // The average width of the Latin letters, rounded, and the line height.
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average of the 52 letters; adding 1 before halving rounds it.
    // A width of 390 gives 15, then 16, then 8, for an average of 7.5.
    baseX = std::max(1, (letters / 26 + 1) / 2);
    baseY = std::max(1, fm.height());
}

void runModal(XvtWindow* dlg) {
    // An installed hook stands in for the event loop, and what it leaves undone is not waited for.
    if (const XvtHooks* h = hooks(); h && h->modal) {
        h->modal(dlg->handle);
        return;
    }
    // exec can return before the dialog is done, for instance when it was hidden, so it is started
    // again until the record is dead or marked done. The record is tested before the widget is
    // used again.
    auto* d = dynamic_cast<Dialog*>(dlg->widget.data());
    while (d && alive(dlg) && !dlg->modalDone)
        d->exec();
}

}  // namespace xvt

namespace {

// The top-level window of the window that had the focus, else the main window.
QWidget* ownerWindow(WINDOW focus) {
    if (XvtWindow* f = record(focus); alive(f) && f->widget && f->widget->window()->isVisible())
        return f->widget->window();
    XvtWindow* task = record(TASK_WIN);
    return alive(task) ? frameOf(task) : nullptr;
}

void centreOver(QWidget* w, const QWidget* owner) {
    // Without a visible owner the dialog keeps its place.
    if (!owner || !owner->isVisible()) return;
    QRect r = w->geometry();
    r.moveCenter(owner->geometry().center());
    w->setGeometry(r);
}

}  // namespace

WINDOW xvt_dlg_create_res(WIN_TYPE type, int rid, EVENT_MASK mask, EVENT_HANDLER eh,
                          long app_data) {
    return xvt_dlg_create_def(type, res_findDialog(rid), mask, eh, app_data);
}

// Returns a handle only for a modeless dialog that survives its E_CREATE. A modal one gives
// NULL_WIN after it has run, just as a failure does, so its result has to travel through app_data.
WINDOW xvt_dlg_create_def(WIN_TYPE type, const ResDialog* res, EVENT_MASK mask, EVENT_HANDLER eh,
                          long app_data) {
    ensureApp();
    if (type != WD_MODAL && type != WD_MODELESS) return NULL_WIN;
    if (!res) return NULL_WIN;
    const int rid = res->id;
    XvtWindow* parent = record(TASK_WIN);
    if (!alive(parent)) parent = record(SCREEN_WIN);
    // A modal dialog gives the focus back to the window that had it, as the desktop gives its
    // owner the activation back; the desktop may not.
    const WINDOW focusBefore = xvt_scr_get_focus_vobj();
    XvtWindow* d = newWindow(type, parent);
    d->id = rid;
    d->eh = eh;
    d->mask = mask;
    d->data = app_data;
    d->drawable = true;
    d->modal = type == WD_MODAL;
    auto* w = new Dialog(d, parent->widget ? parent->widget.data() : nullptr);
    w->setWindowTitle(toQt(res->title));
    w->setModal(d->modal);
    const DialogUnits du(w->font());
    w->setGeometry(du.x(res->x), du.y(res->y), du.x(res->width), du.y(res->height));
    attachCanvas(d, w);
    for (int i = 0; i < res->controlCount; ++i) {
        const ResControl& c = res->controls[i];
        // Both edges are converted, not the position and the size, so controls that touch in
        // dialog units also touch in pixels.
        RCT r{short(du.y(c.y)), short(du.x(c.x)), short(du.y(c.y + c.height)),
              short(du.x(c.x + c.width))};
        WINDOW ctl = xvt_ctl_create(WIN_TYPE(c.kind), &r, c.text, d->handle, c.flags, 0, c.id);
        if (ctl && c.limit > 0) xvt_ctl_set_text_limit(ctl, c.limit);
    }
    // Read back from the widget, so that the test after E_CREATE notices whether the handler moved
    // it. The controls exist by then, and the handler can look them up.
    const QPoint resourcePlace = w->pos();
    EVENT e{};
    e.type = E_CREATE;
    dispatch(d, &e);
    if (!alive(d)) return NULL_WIN;
    // A modal dialog that its handler does not place appears over the window it belongs to.
    if (d->modal && w->pos() == resourcePlace) {
        // The main window has to be visible first, or centreOver would have nothing to centre on.
        if (XvtWindow* task = record(TASK_WIN); alive(task) && frameOf(task)->isHidden())
            showMainWindow();
        centreOver(w, ownerWindow(focusBefore));
    }
    fitOnScreen(w);
    if (!d->modal) {
        showWindow(w);
        return d->handle;
    }
    // The handler normally destroys the dialog while runModal waits, yet runModal and its loop
    // still read the record afterwards; hold and release enclose that time.
    hold(d);
    runModal(d);
    release(d);
    // Steps in only if nothing has the focus, so a window that took it meanwhile keeps it.
    if (!xvt_scr_get_focus_vobj() && focusBefore) xvt_scr_set_focus_vobj(focusBefore);
    return NULL_WIN;
}

// --- message boxes ----------------------------------------------------------------------------

namespace {

enum : int { kAskDialog = 9051, kAskText = 5, kAskB1 = 1, kAskB2 = 2, kAskB3 = 4 };
// The language set's text of a cancel button.
enum : int { RES_STR_CANCEL = 2106 };
// Outside 0 to 2, the button indexes that cancelAnswer can return.
constexpr int kNoCancel = -1;

// Lives on the stack of ask, and its texts are borrowed from the callers; that works because the
// modal dialog is over before ask returns.
struct AskState {
    const char* b[3];
    const std::string* text;
    ASK_RESPONSE answer;
    int cancel;                     // the answer Escape and the close box give, or kNoCancel
    const char* caption = nullptr;  // the window's title; none: the dialog's own
};

// A question is cancelled by its only button, or by the button that reads as a cancel button.
// Without one, Escape and the close box leave it open: any other answer may lose work.
int cancelAnswer(const char* const b[3]) {
    if (!b[1] && !b[2]) return RESP_DEFAULT;
    char cancel[64];
    if (!res_getString(RES_STR_CANCEL, cancel, sizeof cancel) || !cancel[0]) return kNoCancel;
    // The texts must match exactly. With "Yes", "No", "Cancel" and "Cancel" as the language's text
    // the result is 2. E_CLOSE casts it to ASK_RESPONSE, so the three answers must keep the values
    // 0, 1 and 2 in button order.
    for (int i = 0; i < 3; ++i)
        if (b[i] && std::strcmp(b[i], cancel) == 0) return i;
    return kNoCancel;
}

long ask_dlg_cb(WINDOW win, EVENT* ep) {
    auto* st = reinterpret_cast<AskState*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE: {
            if (st->caption) xvt_vobj_set_title(win, st->caption);
            xvt_vobj_set_title(xvt_win_get_ctl(win, kAskText), st->text->c_str());
            const int ids[3] = {kAskB1, kAskB2, kAskB3};
            for (int i = 0; i < 3; ++i) {
                WINDOW b = xvt_win_get_ctl(win, ids[i]);
                if (st->b[i])
                    xvt_vobj_set_title(b, st->b[i]);
                else
                    xvt_vobj_set_visible(b, false);
            }
            XvtWindow* self = record(win);
            // Escape then arrives as a close request, and E_CLOSE below decides whether it counts.
            self->escapeCloses = true;
            // Takes the close box away when no button stands for cancel. Changing window flags
            // hides a visible window, so this belongs in E_CREATE, before the dialog is shown.
            if (st->cancel == kNoCancel && self->widget)
                self->widget->setWindowFlags(
                    (self->widget->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                    ~Qt::WindowCloseButtonHint);
            break;
        }
        case E_CONTROL:
            if (ep->v.ctl.id == kAskB1)
                st->answer = RESP_DEFAULT;
            else if (ep->v.ctl.id == kAskB2)
                st->answer = RESP_2;
            else if (ep->v.ctl.id == kAskB3)
                st->answer = RESP_3;
            else
                break;
            xvt_vobj_destroy(win);
            break;
        case E_CLOSE:
            // Leaving without a destroy keeps the question open.
            if (st->cancel == kNoCancel) break;
            st->answer = ASK_RESPONSE(st->cancel);
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

ASK_RESPONSE ask(const char* b1, const char* b2, const char* b3, const std::string& text,
                 const char* caption = nullptr) {
    // The answer starts as RESP_DEFAULT, which is also what the caller gets if the dialog cannot
    // be created. A missing first button becomes "OK".
    AskState st{{b1 ? b1 : "OK", b2, b3}, &text, RESP_DEFAULT, kNoCancel, caption};
    st.cancel = cancelAnswer(st.b);
    xvt_dlg_create_res(WD_MODAL, kAskDialog, EM_ALL, ask_dlg_cb, reinterpret_cast<long>(&st));
    return st.answer;
}

// The 0 in the attribute says that the arguments come as a va_list, so the compiler checks the
// format string alone. A null format gives an empty text.
__attribute__((format(printf, 1, 0))) std::string vformat(const char* fmt, va_list ap) {
    char buf[2048];
    num_vsnprintf(buf, sizeof buf, fmt ? fmt : "", ap);
    return buf;
}

}  // namespace

ASK_RESPONSE xvt_dm_post_ask(const char* b1, const char* b2, const char* b3, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    return ask(b1, b2, b3, text);
}

ASK_RESPONSE xvt_dm_post_ask_titled(const char* caption, const char* b1, const char* b2,
                                    const char* b3, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    // An empty caption counts as none, and the dialog keeps its own title.
    return ask(b1, b2, b3, text, caption && caption[0] ? caption : nullptr);
}

void xvt_dm_post_note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    // With a single button there is just one answer, so it is dropped; Escape and the close box
    // work like the button.
    ask("OK", nullptr, nullptr, text);
}

void xvt_dm_post_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    ask("OK", nullptr, nullptr, text);
}

void xvt_dm_post_fatal_exit(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    // The program goes on: ending here would lose the user's open documents.
    ask("OK", nullptr, nullptr, text);
}

// --- text prompt --------------------------------------------------------------------------------

namespace {

enum : int {
    kPromptDialog = 9054,
    kPromptText = 5,
    kPromptEdit = 6,
    kPromptOk = 1,
    kPromptCancel = 2
};

// response is both input and output: it holds the text offered at first and takes the entered text
// on OK.
struct PromptState {
    const char* message;
    char* response;
    int size;
    bool confirmed;
};

long prompt_dlg_cb(WINDOW win, EVENT* ep) {
    auto* st = reinterpret_cast<PromptState*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            xvt_vobj_set_title(xvt_win_get_ctl(win, kPromptText), st->message);
            xvt_vobj_set_title(xvt_win_get_ctl(win, kPromptEdit), st->response);
            xvt_scr_set_focus_vobj(xvt_win_get_ctl(win, kPromptEdit));
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == kPromptOk) {
                // Read before the dialog is destroyed, as the edit goes with it. Cancel and the
                // close box skip this, so response keeps its old text and confirmed stays false.
                xvt_vobj_get_title(xvt_win_get_ctl(win, kPromptEdit), st->response, st->size);
                st->confirmed = true;
            } else if (ep->v.ctl.id != kPromptCancel) {
                break;
            }
            xvt_vobj_destroy(win);
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

// The buffer must hold a zero-terminated text on entry, if only an empty one. Null means cancelled
// or not shown; a confirmed empty text returns the buffer.
char* xvt_dm_post_string_prompt(const char* message, char* response, int response_len) {
    if (!response || response_len <= 0) return nullptr;
    PromptState st{message ? message : "", response, response_len, false};
    xvt_dlg_create_res(WD_MODAL, kPromptDialog, EM_ALL, prompt_dlg_cb, reinterpret_cast<long>(&st));
    return st.confirmed ? response : nullptr;
}
