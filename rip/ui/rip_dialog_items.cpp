/*
 * Reaches dialog items through the host's toolkit and runs the editing cycle shared by the ink
 * dialogs. An event enters through dialog_cb, which finds the object in the dialog's init value
 * and passes it to start or handle. Those move values between the edits and the record with
 * storeValues and show, which the derived class fills in. ink_ is the ink wanted and shown_ the
 * one whose values are in the edits, so storing has to come before ink_ changes.
 */
#include "rip/ui/rip_dialog_items.h"

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip_settings_files.h"

namespace {

constexpr int32_t HOST_STR_NO_NAME = 2107;
constexpr int32_t ID_OK = 1;
constexpr int32_t ID_CANCEL = 2;

// The answers of rip_askSaveChanges. Anything but the first two keeps the dialog open.
enum : int32_t { ANSWER_SAVE = 0, ANSWER_DISCARD = 1, ANSWER_CANCEL = 2 };

}  // namespace

// Gives null without a toolkit, dialog or item; the helpers below that go through it then do
// nothing or return an empty result.
WINDOW rdlg_item(WINDOW dlg, int32_t id) {
    const PlugToolkit* tk = pf_toolkit();
    return tk && dlg ? tk->getCtl(dlg, id) : nullptr;
}

void rdlg_setText(WINDOW dlg, int32_t id, const char* text) {
    if (WINDOW c = rdlg_item(dlg, id)) pf_toolkit()->setTitle(c, text);
}

std::string rdlg_text(WINDOW dlg, int32_t id, int32_t room) {
    WINDOW c = rdlg_item(dlg, id);
    if (!c) return {};
    // room includes the closing zero, so at most room - 1 characters come back; the string is then
    // cut at the first zero.
    std::string buffer(size_t(room), '\0');
    pf_toolkit()->getTitle(c, buffer.data(), room);
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

void rdlg_setChecked(WINDOW dlg, int32_t id, bool checked) {
    if (WINDOW c = rdlg_item(dlg, id)) pf_toolkit()->setChecked(c, checked);
}

bool rdlg_isChecked(WINDOW dlg, int32_t id) {
    WINDOW c = rdlg_item(dlg, id);
    return c && pf_toolkit()->isChecked(c);
}

bool rdlg_toggle(WINDOW dlg, int32_t id) {
    const bool on = !rdlg_isChecked(dlg, id);
    rdlg_setChecked(dlg, id, on);
    return on;
}

void rdlg_enable(WINDOW dlg, int32_t id, bool enabled) {
    pf_enableItem(dlg, id, enabled ? 1 : 0);
}

void rdlg_showFileName(WINDOW dlg, int32_t id, const char* name) {
    char text[PF_STRING_ROOM] = {};
    if (name && *name)
        text_copy(text, sizeof text, name);
    else
        pf_host(SVC_WIN_RESOURCE_STRING, HOST_STR_NO_NAME, intptr_t(text));
    text[sizeof text - 1] = 0;
    rdlg_setText(dlg, id, text);
}

void rdlg_refuseEdit(WINDOW dlg, int32_t id) {
    if (WINDOW c = rdlg_item(dlg, id)) {
        pf_toolkit()->setFocus(c);
        pf_toolkit()->setTextSel(c, 0, -1);
    }
    pf_host(SVC_WIN_BEEP, 0, 0);
}

void rdlg_fillList(WINDOW dlg, int32_t id, const std::vector<std::string>& entries) {
    WINDOW c = rdlg_item(dlg, id);
    if (!c) return;
    pf_toolkit()->listClear(c);
    for (const std::string& e : entries)
        pf_toolkit()->listAdd(c, -1, e.c_str());
}

// Each row is cleared first, so no earlier selection remains beside the new one. An index outside
// the list leaves nothing selected.
void rdlg_select(WINDOW dlg, int32_t id, int32_t index) {
    WINDOW c = rdlg_item(dlg, id);
    if (!c) return;
    const PlugToolkit* tk = pf_toolkit();
    const int32_t count = tk->listCount(c);
    for (int32_t i = 0; i < count; ++i)
        tk->listSetSel(c, i, false);
    if (index >= 0 && index < count) tk->listSetSel(c, index, true);
}

int32_t rdlg_selected(WINDOW dlg, int32_t id) {
    WINDOW c = rdlg_item(dlg, id);
    return c ? pf_toolkit()->listGetSelIndex(c) : -1;
}

std::string rdlg_selectedText(WINDOW dlg, int32_t id) {
    WINDOW c = rdlg_item(dlg, id);
    const int32_t index = rdlg_selected(dlg, id);
    if (!c || index < 0) return {};
    char text[256] = {};
    pf_toolkit()->listGetElt(c, index, text, sizeof text);
    return text;
}

// ---- the ink dialogs ----

int32_t InkDialog::run(WINDOW owner, int32_t dialogId) {
    // A dialog that could not be opened counts as cancelled.
    return pf_dialogBox(owner, dialogId, dialog_cb, reinterpret_cast<intptr_t>(this)) == 1 ? 1 : 0;
}

long InkDialog::dialog_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* self = tk ? reinterpret_cast<InkDialog*>(tk->dialogInit(dlg)) : nullptr;
    // What arrives while one event is handled (a change the dialog makes itself) is left alone.
    if (!self || self->busy_) return 0;
    self->busy_ = true;
    if (ep->type == E_CREATE)
        self->start(dlg);
    else if (ep->type == E_CONTROL)
        self->handle(dlg, ep->v.ctl.id);
    else if (ep->type == E_CLOSE)
        tk->dialogEnd(dlg, 0);
    self->busy_ = false;
    return 0;
}

// The starting copy is taken before anything can be stored, and started fills the lists before
// show selects in them.
void InkDialog::start(WINDOW dlg) {
    ink_ = allFlag() ? -1 : 0;
    rdlg_showFileName(dlg, ids_.name, name_);
    keepAsStart();
    started(dlg);
    show(dlg);
}

void InkDialog::show(WINDOW dlg) {
    shown_ = ink_;
    setAllFlag(ink_ < 0);
    showValues(dlg);
    rdlg_setChecked(dlg, ids_.all, ink_ < 0);
    for (int32_t i = 0; i < 4; ++i) {
        rdlg_setChecked(dlg, ids_.firstRadio + i, ink_ == i);
        // The radios work only when inks are edited singly and the record allows that.
        rdlg_enable(dlg, ids_.firstRadio + i, ink_ >= 0 && inksSingly());
    }
    followFlags(dlg);
}

void InkDialog::switchInk(WINDOW dlg, int32_t ink) {
    storeValues(dlg);
    ink_ = ink;
    show(dlg);
}

bool InkDialog::storeAndCheck(WINDOW dlg) {
    storeValues(dlg);
    int32_t ink = -1, edit = 0;
    if (!findBadValue(&ink, &edit)) return true;
    // The bad value may belong to an ink not on screen: with ink 0 shown and ink 2 bad, the dialog
    // moves to ink 2 first, so the edit that gets the focus holds the refused value.
    if (ink >= 0 && ink_ >= 0 && ink != ink_) switchInk(dlg, ink);
    rdlg_refuseEdit(dlg, edit);
    return false;
}

void InkDialog::ok(WINDOW dlg) {
    if (!storeAndCheck(dlg)) return;
    if (changedSinceStart()) {
        switch (rip_askSaveChanges(name_)) {
            case ANSWER_SAVE:
                // A named file is written directly, an unnamed one goes through the file dialog.
                // If either fails the dialog stays open. Discarding skips just the file; the
                // edited values are still accepted with result 1.
                if (*name_ ? writeFile(name_) != 0 : fileDialog(0) != 0) return;
                break;
            case ANSWER_DISCARD:
                break;
            default:
                return;
        }
    }
    pf_toolkit()->dialogEnd(dlg, 1);
}

void InkDialog::handle(WINDOW dlg, int32_t id) {
    if (id == ID_OK) return ok(dlg);
    if (id == ID_CANCEL) return pf_toolkit()->dialogEnd(dlg, 0);
    if (id >= ids_.firstRadio && id < ids_.firstRadio + 4)
        return switchInk(dlg, id - ids_.firstRadio);
    if (id == ids_.all) {
        // The values shown go into all four inks, whichever way the box turns.
        const bool all = !rdlg_isChecked(dlg, ids_.all);
        // Setting shown_ to -1 makes storeValues treat the edits as belonging to all inks.
        shown_ = -1;
        storeValues(dlg);
        ink_ = all ? -1 : 0;
        return show(dlg);
    }
    if (id == ids_.reset) {
        resetInks(ink_);
        return show(dlg);
    }
    if (id == ids_.load) {
        if (fileDialog(1) != 0) return;
        // The loaded values become the new starting copy, so OK does not ask to save them again
        // unless they are changed.
        keepAsStart();
        ink_ = allFlag() ? -1 : 0;
        rdlg_showFileName(dlg, ids_.name, name_);
        return show(dlg);
    }
    if (id == ids_.save) {
        // Values are checked before the file dialog opens, so a refused value is not written.
        if (!storeAndCheck(dlg) || fileDialog(0) != 0) return;
        keepAsStart();
        return rdlg_showFileName(dlg, ids_.name, name_);
    }
    control(dlg, id);
}
