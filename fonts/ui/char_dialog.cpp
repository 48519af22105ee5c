/*
 * Runs dialog 170, in which the user picks a font, a character and its size, either to read the
 * character's outline into the document or to write one into a font. The callback turns each
 * window event into changes of one shared state and a set of Pending flags, and commonSteps then
 * works the flags off in a fixed order, ending with accept. The caller's request fills the state
 * at the start and is otherwise written only by accept, so a cancelled dialog leaves its values as
 * they were. Duplicating a font is also offered as a function of its own, which asks for the new
 * name, has a font driver copy the file and registers the result.
 */
#include "fonts/ui/char_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/message_bus.h"
#include "core/services_record.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "fonts/char_io.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "fonts/ui/font_choosers.h"
#include "platform/codepage.h"
#include "platform/text.h"

using namespace dlgkit;

namespace {

// Holds the state of the open dialog. The callback reaches the state through this one variable, so
// only one such dialog can be open at a time.
CharDialogModule gModule = {};

// What one event of dialog 170 asks of the common steps.
struct Pending {
    // Closes the open font and opens the one that fontName and directory name now.
    bool fontChanged = false;
    bool refillList = false;
    // Compares the name field with the list again; a refill sets it too, because the new list may
    // hold a match the old one lacked.
    bool matchTypedName = false;
    // The height leads and the width is computed from it. It wins when metricsFromWidth is set as
    // well, and neither has an effect in write mode.
    bool metricsFromHeight = false;
    bool metricsFromWidth = false;
    bool showHeight = false;
    bool showWidth = false;
    bool showCharacter = false;
    // Worked off last, since accept may destroy the window.
    bool accept = false;
};

// A text missing from the resources shows as its number, "# 123" for id 123, so callers always get
// something to display.
std::string resText(int id) {
    char text[256];
    if (!xvt_res_get_str(id, text, sizeof text)) return "# " + std::to_string(id);
    return text;
}

bool ask(int defaultYes, int id) {
    // The text goes in as an argument of "%s", not as the format, so a percent sign in it is
    // printed as it stands.
    return ui_askYesNo(defaultYes, "%s", resText(id).c_str()) == 1;
}

// A missing control reads as an empty text, the same as an empty field.
std::string controlText(WINDOW win, int id) {
    char text[256] = "";
    if (WINDOW c = control(win, id)) xvt_vobj_get_title(c, text, sizeof text);
    return text;
}

// Empty when nothing is selected or the control is missing; callers can't tell the two apart.
std::string listSelection(WINDOW win, int id) {
    char text[128] = "";
    WINDOW c = control(win, id);
    const int sel = c ? xvt_list_get_sel_index(c) : -1;
    if (sel >= 0) xvt_list_get_elt(c, sel, text, sizeof text);
    return text;
}

bool readMode(const CharDialogState* s) {
    return s->request->readMode != 0;
}

void setDouble(WINDOW win, int id, const CharDialogState* s, double mm) {
    dlgkit::setLength(win, id, mm, s->unit);
}

double getDouble(WINDOW win, int id, const CharDialogState* s) {
    return dlgkit::getLength(win, id, s->unit);
}

// The entry of the list that begins with the typed name becomes the font.
void matchName(WINDOW win, CharDialogState* s, Pending& p, const std::string& typed) {
    // A name that differs only in case is the current font already, so it isn't opened and drawn
    // again.
    if (xvt_str_compare_ignoring_case(typed.c_str(), s->fontName) == 0) return;
    char text[128];
    text_copy(text, sizeof text, typed);
    // The buffer goes in with the typed text and comes back with the list entry found, which is
    // why a copy is passed. With no match the previous font stays current.
    if (ui_selectListItem(control(win, CHARDLG_LIST), text, 0) < 0) return;
    text_copy(s->fontName, sizeof s->fontName, text);
    p.fontChanged = true;
}

// Clearing the pointer lets this be called again, with or without an open font.
void closeFont(CharDialogState* s) {
    if (s->font) font_close(s->font);
    s->font = nullptr;
}

bool start(WINDOW win, CharDialogState* s, CharWriteRequest* r) {
    *s = CharDialogState{};
    // Must follow the reset above and come before any call of readMode, which looks at the request
    // through the state.
    s->request = r;
    s->unit = r->document ? r->document->unit : 0;
    text_copy(s->fontName, sizeof s->fontName, r->fontName);
    text_copy(s->directory, sizeof s->directory, r->directory);
    // The font of the previous use shows in the name field, where write mode takes it from.
    xvt_vobj_set_title(control(win, CHARDLG_NAME), s->fontName);
    font_fillDirListBox(control(win, CHARDLG_DIRS), FONT_LIST_FONTS);
    char dir[128];
    text_copy(dir, sizeof dir, s->directory);
    if (ui_selectListItem(control(win, CHARDLG_DIRS), dir, 1) < 0) {
        // A first use names no directory: the first one is offered.
        if (WINDOW dirs = control(win, CHARDLG_DIRS); dirs && xvt_list_count_all(dirs) > 0) {
            xvt_list_set_sel(dirs, 0, true);
            text_copy(s->directory, sizeof s->directory, listSelection(win, CHARDLG_DIRS));
        }
    }
    s->kerningMode = int16_t(r->kerningMode);
    // No mode has the value -1, so the first commonSteps in write mode is sure to set a radio
    // button.
    s->kerningShown = -1;
    s->height = r->height;
    s->width = r->width;
    // Character code 0 stands for "none yet" and becomes 'A'.
    s->character[0] = char(r->character ? r->character : 'A');
    if (r->readMode) {
        DocObject* obj = cfile_editedObject(r->document);
        // Taking over the character's metrics is preselected when there is no edited object or it
        // has no node loops yet.
        const bool noLoops = !obj || obj->kindData.pointData.nodeStore.nodeLoopCount == 0;
        s->useMetrics = noLoops ? 1 : 0;
        // The opposite of the real value makes the first commonSteps set the check box, even when
        // it has to be cleared.
        s->useMetricsShown = int16_t(!s->useMetrics);
        xvt_vobj_set_title(control(win, CHARDLG_TITLE), resText(RES_STR_READ_CHARACTER).c_str());
        xvt_vobj_set_title(control(win, CHARDLG_SPACING_LABEL), resText(RES_STR_POSITION).c_str());
        show(win, CHARDLG_DUPLICATE, false);
        // Relies on the kerning buttons having consecutive ids, as do the radios array below and
        // the mode computed in handle.
        for (int id = CHARDLG_KERN_NONE; id <= CHARDLG_KERN_FONT; ++id) {
            enable(win, id, false);
            show(win, id, false);
        }
        show(win, CHARDLG_KERN_LABEL, false);
        // field10 and field11 have two meanings: the x and y position in read mode, the left and
        // right spacing in write mode. accept hands them back by the same rule.
        s->field10 = r->positionX;
        s->field11 = r->positionY;
    } else {
        s->useMetricsShown = s->useMetrics = 0;
        enable(win, CHARDLG_DUPLICATE, false);
        enable(win, CHARDLG_USE_METRICS, false);
        show(win, CHARDLG_USE_METRICS, false);
        s->field10 = r->leftSpacing;
        s->field11 = r->rightSpacing;
    }
    for (int i = 0; i < 3; ++i)
        s->radios[i] = control(win, CHARDLG_KERN_NONE + i);
    // The font is opened and its preview drawn only when this timer fires, not while the dialog is
    // being set up.
    s->timer = sys_startTimer(win);
    return true;
}

// OK: the checks, the questions, then the request takes the dialog's values.
void accept(WINDOW win, CharDialogState* s) {
    CharWriteRequest* r = s->request;
    const bool read = readMode(s);
    r->newFont = 0;
    // Reading needs a font that exists, so the list selection counts. Writing may name a new font,
    // so the typed text counts: with "Ari" typed and "Arial" highlighted, reading takes "Arial"
    // and writing offers to create "Ari".
    std::string name = read ? listSelection(win, CHARDLG_LIST) : controlText(win, CHARDLG_NAME);
    std::string dir = listSelection(win, CHARDLG_DIRS);
    char nameBuf[64];
    text_copy(nameBuf, sizeof nameBuf, name);
    // Opened separately from s->font, which may be another font: a typed name without a match in
    // the list leaves the state's font unchanged.
    FontHandle* font = nameBuf[0] ? font_open(FONT_LIST_FONTS, nameBuf, dir.c_str(), 0) : nullptr;
    bool hasChar = false;
    if (font) {
        GlyphMetrics m{};
        hasChar = font_getGlyphMetrics(font, s->character, &m) == 0;
        font_close(font);
    }
    const bool blank = uint8_t(s->character[0]) == FNT_BLANK;
    // Leaves the dialog open with the offending field selected. Nothing but newFont has been
    // written to the request at that point.
    auto refuse = [&](int message, int field) {
        ui_messageId(message);
        selectField(win, field);
    };
    if (read && !font) return refuse(RES_STR_NO_FONT_NAME, CHARDLG_NAME);
    // Written as a negated comparison so that a NaN is refused along with zero and negative sizes.
    if (!(s->height > 0)) return refuse(RES_STR_BAD_CHAR_HEIGHT, CHARDLG_HEIGHT);
    if (!(s->width > 0)) return refuse(RES_STR_BAD_CHAR_WIDTH, CHARDLG_WIDTH);
    if (read && (!hasChar || blank)) return refuse(RES_STR_NO_SUCH_CHAR, CHARDLG_CHAR);
    if (!read && !font) {
        if (!ask(1, RES_STR_ASK_NEW_FONT)) return;
        r->newFont = 1;
    }
    // A blank gets the question about its width in place of the overwrite question, even if the
    // font has one already. A new font has no characters, so there the overwrite question never
    // comes up.
    if (!read && blank) {
        if (!ask(1, RES_STR_ASK_BLANK_WIDTH)) return;
    } else if (!read && hasChar) {
        if (!ask(0, RES_STR_ASK_OVERWRITE_CHAR)) return;
    }
    r->character = uint8_t(s->character[0]);
    r->height = s->height;
    r->width = s->width;
    text_copy(r->fontName, sizeof r->fontName, name);
    text_copy(r->directory, sizeof r->directory, dir);
    r->kerningMode = s->kerningMode;
    r->useCharMetrics = s->useMetrics;
    if (read) {
        r->positionX = s->field10;
        r->positionY = s->field11;
    } else {
        r->leftSpacing = s->field10;
        r->rightSpacing = s->field11;
    }
    // The result has to be set before the window goes.
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
}

// The order matters: filling the list can lead to a name match, a match to a font change, and in
// read mode a font change to new metrics, which set the sizes shown further down. Each step may
// raise flags for later steps, never for earlier ones.
void commonSteps(WINDOW win, CharDialogState* s, Pending& p, EVENT* ep) {
    const bool read = readMode(s);
    if (p.refillList) {
        WINDOW dirs = control(win, CHARDLG_DIRS);
        font_fillFileListBox(control(win, CHARDLG_LIST), FONT_LIST_FONTS,
                             dirs ? xvt_list_get_sel_index(dirs) : 0,
                             read ? FONT_KIND_LISTED : FONT_KIND_WRITABLE);
        char text[128];
        text_copy(text, sizeof text, s->fontName);
        ui_selectListItem(control(win, CHARDLG_LIST), text, 1);
        p.matchTypedName = true;
    }
    if (p.matchTypedName) matchName(win, s, p, controlText(win, CHARDLG_NAME));
    if (p.fontChanged) {
        closeFont(s);
        char name[64];
        text_copy(name, sizeof name, s->fontName);
        s->font = name[0] ? font_open(FONT_LIST_FONTS, name, s->directory, 0) : nullptr;
        if (s->font) font_drawPreview(win, 0, CHARDLG_PREVIEW, s->font, nullptr, 1);
        // The height is kept when the font changes and the width follows the new font's
        // proportions.
        if (read)
            p.metricsFromHeight = true;
        else
            enable(win, CHARDLG_DUPLICATE, s->font != nullptr);
    }
    if (read && s->font && (p.metricsFromHeight || p.metricsFromWidth)) {
        GlyphMetrics m{};
        // A character the font lacks doesn't stop the calculation; the helpers are told so through
        // has and decide the size themselves.
        const int has = font_getGlyphMetrics(s->font, s->character, &m) == 0 ? 1 : 0;
        if (p.metricsFromHeight) {
            s->width = char_widthForHeight(has, m.advance, m.units, s->height);
            p.showWidth = true;
        } else {
            s->height = char_heightForWidth(has, m.advance, m.units, s->width);
            p.showHeight = true;
        }
    }
    if (s->kerningMode != s->kerningShown && !read) {
        // The clamp only protects the array index: a mode of 5 shows the third button, but the
        // state keeps 5 and accept returns it unless the user picks a button.
        xvt_ctl_check_radio_button(s->radios[std::clamp<int>(s->kerningMode, 0, 2)], s->radios, 3);
        s->kerningShown = s->kerningMode;
    }
    if (s->useMetrics != s->useMetricsShown) {
        if (WINDOW c = control(win, CHARDLG_USE_METRICS)) xvt_ctl_set_checked(c, s->useMetrics);
        s->useMetricsShown = s->useMetrics;
    }
    // Leaving a field writes its stored value back, so the text the user typed is replaced by the
    // value as it was understood.
    if (p.showHeight || ui_isFieldLeaveEvent(ep, CHARDLG_HEIGHT))
        setDouble(win, CHARDLG_HEIGHT, s, s->height);
    if (p.showWidth || ui_isFieldLeaveEvent(ep, CHARDLG_WIDTH))
        setDouble(win, CHARDLG_WIDTH, s, s->width);
    if (ui_isFieldLeaveEvent(ep, CHARDLG_FIELD10)) setDouble(win, CHARDLG_FIELD10, s, s->field10);
    if (ui_isFieldLeaveEvent(ep, CHARDLG_FIELD11)) setDouble(win, CHARDLG_FIELD11, s, s->field11);
    if (p.showCharacter) {
        // The state holds the character in the OEM code page, the field shows it in the window's,
        // so it is converted here and back again when typed.
        char text[2] = {char(cp_oemToChar(uint8_t(s->character[0]))), 0};
        if (WINDOW c = control(win, CHARDLG_CHAR)) {
            xvt_vobj_set_title(c, text);
            // With the whole text selected, the next key replaces the character instead of adding
            // to it.
            xvt_ctl_set_text_sel(c, 0, -1);
        }
    }
    if (p.accept) accept(win, s);
}

void handle(WINDOW win, EVENT* ep, CharDialogState* s) {
    Pending p;
    const bool read = readMode(s);
    switch (ep->type) {
        case E_TIMER:
            // The timer serves once. Zeroing the field keeps the callback from destroying it a
            // second time when the window goes.
            xvt_timer_destroy(s->timer);
            s->timer = 0;
            p.fontChanged = true;
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            return;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            const bool lostFocus = ep->v.ctl.ci.v.edit.focus_change && !ep->v.ctl.ci.v.edit.active;
            switch (id) {
                case OK:
                    p.accept = true;
                    break;
                case CANCEL:
                    ui_dialogResult() = 0;
                    xvt_vobj_destroy(win);
                    return;
                case CHARDLG_LIST: {
                    const std::string chosen = listSelection(win, CHARDLG_LIST);
                    xvt_vobj_set_title(control(win, CHARDLG_NAME), chosen.c_str());
                    // Choosing the current font again only restores the name field; the open font
                    // and its preview stay.
                    if (chosen != s->fontName) {
                        text_copy(s->fontName, sizeof s->fontName, chosen);
                        p.fontChanged = true;
                        xvt_ctl_set_text_sel(control(win, CHARDLG_NAME), 0, 0);
                        xvt_scr_set_focus_vobj(control(win, CHARDLG_LIST));
                    }
                    if (ep->v.ctl.ci.v.lbox.dbl_click) p.accept = true;
                    break;
                }
                case CHARDLG_NAME:
                    // Reacts to typing only, not to focus changes. The field itself isn't
                    // completed, so a new name that begins like an existing one can still be
                    // typed.
                    if (!ep->v.ctl.ci.v.edit.focus_change)
                        matchName(win, s, p, controlText(win, CHARDLG_NAME));
                    break;
                case CHARDLG_CHAR: {
                    char text[64];
                    text_copy(text, sizeof text, controlText(win, CHARDLG_CHAR));
                    const size_t n = std::strlen(text);
                    // The last character typed counts: "AB" gives 'B', and an emptied field gives
                    // a space.
                    s->character[0] = n ? char(cp_charToOem(uint8_t(text[n - 1]))) : ' ';
                    if (read) p.metricsFromHeight = true;
                    // Not on losing the focus, where rewriting and selecting the text would serve
                    // no further typing.
                    if (!lostFocus) p.showCharacter = true;
                    break;
                }
                case CHARDLG_HEIGHT:
                    s->height = getDouble(win, id, s);
                    if (read) p.metricsFromHeight = true;
                    break;
                case CHARDLG_WIDTH:
                    s->width = getDouble(win, id, s);
                    if (read) p.metricsFromWidth = true;
                    break;
                case CHARDLG_FIELD10:
                    s->field10 = getDouble(win, id, s);
                    break;
                case CHARDLG_FIELD11:
                    s->field11 = getDouble(win, id, s);
                    break;
                case CHARDLG_KERN_NONE:
                case CHARDLG_KERN_CHAR:
                case CHARDLG_KERN_FONT:
                case CHARDLG_USE_METRICS:
                    // start disables the kerning buttons in read mode and the check box in write
                    // mode, so the mode alone tells which control was used. In write mode the id's
                    // distance from the first button is the kerning mode, 0 to 2.
                    if (read)
                        s->useMetrics = int16_t(!s->useMetrics);
                    else
                        s->kerningMode = int16_t(id - CHARDLG_KERN_NONE);
                    break;
                case CHARDLG_DUPLICATE: {
                    char name[64], dir[32];
                    // Copies are passed because font_duplicateFont overwrites both names; the
                    // state changes only on success. Their sizes, 64 and 32, are the ones that
                    // function requires.
                    text_copy(name, sizeof name, s->fontName);
                    text_copy(dir, sizeof dir, s->directory);
                    if (font_duplicateFont(name, dir) == 0) {
                        text_copy(s->fontName, sizeof s->fontName, name);
                        text_copy(s->directory, sizeof s->directory, dir);
                        // The list is refilled as well, since the new font isn't in it yet.
                        p.fontChanged = p.refillList = true;
                        xvt_vobj_set_title(control(win, CHARDLG_NAME), name);
                        char text[128];
                        text_copy(text, sizeof text, dir);
                        ui_selectListItem(control(win, CHARDLG_DIRS), text, 1);
                    }
                    break;
                }
                case CHARDLG_DIRS: {
                    const std::string dir = listSelection(win, CHARDLG_DIRS);
                    if (dir != s->directory) {
                        text_copy(s->directory, sizeof s->directory, dir);
                        p.refillList = p.fontChanged = true;
                    }
                    break;
                }
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    commonSteps(win, s, p, ep);
}

}  // namespace

CharDialogModule& char_dialogModule() {
    return gModule;
}

long charwrite_dlg_cb(WINDOW win, EVENT* ep) {
    auto* request = reinterpret_cast<CharWriteRequest*>(xvt_vobj_get_data(win));
    // Releases the font and a timer that hasn't fired yet, before the event is passed on to
    // handleWithState. Without a state there is nothing to release.
    if (ep->type == E_DESTROY && gModule.state) {
        closeFont(gModule.state);
        if (gModule.state->timer) xvt_timer_destroy(gModule.state->timer);
    }
    return handleWithState(
        win, ep, gModule.state,
        [&](CharDialogState* s) {
            if (!start(win, s, request)) return false;
            Pending p;
            // Fills the list and shows the character. The name field already equals the stored
            // name, so no font change arises here and opening waits for the timer.
            p.refillList = p.showCharacter = true;
            commonSteps(win, s, p, ep);
            return true;
        },
        [&](CharDialogState* s) { handle(win, ep, s); });
}

// A null request answers 0 without opening the dialog.
int font_charDialog(CharWriteRequest* request) {
    if (!request) return 0;
    return runModal(RES_DLG_CHARACTER, charwrite_dlg_cb, request);
}

// Both buffers are input and output and must hold 64 and 32 bytes. Returns -1 when no name was
// given or the service is missing, -10 when a path can't be resolved, -20 when no driver made the
// copy, else the result of registering. The buffers are written only after a successful copy, but
// before registering.
int font_duplicateFont(char* fontName, char* dirName) {
    char name[64], dir[32];
    text_copy(name, sizeof name, fontName);
    text_copy(dir, sizeof dir, dirName);
    std::string prompt = resText(RES_STR_COPY_NAME);
    // Plain text replacement of the first "%s", so percent signs in the font's name do no harm.
    if (size_t at = prompt.find("%s"); at != std::string::npos) prompt.replace(at, 2, fontName);
    auto askName = font_services().askFontName;
    if (!askName) core_traceMissingService("askFontName");
    if (!askName || !askName(name, dir, prompt.c_str())) return -1;
    // If name and directory come back unchanged there is nothing to copy, and the existing file is
    // just registered.
    if (std::strcmp(name, fontName) != 0 || std::strcmp(dir, dirName) != 0) {
        std::string source, dest;
        if (font_resolvePath(FONT_LIST_FONTS, fontName, dirName, &source) != 0 ||
            font_resolvePath(FONT_LIST_FONTS, name, dir, &dest) != 0)
            return -10;
        // The request carries bare pointers into source and dest, so both strings must live until
        // message_send returns.
        FontDriverMessage request = font_newRequest();
        request.arg16 = reinterpret_cast<intptr_t>(source.c_str());
        request.arg24 = reinterpret_cast<intptr_t>(dest.c_str());
        message_send(FONT_DRV_COPY, reinterpret_cast<intptr_t>(&request),
                     MSG_SEND_STOP_AT_POSITIVE);
        // A driver that copied the file reports it with a positive arg32; zero means none took the
        // request.
        if (request.arg32 <= 0) return -20;
    }
    // Cut only now, because the paths above were resolved with the name as entered: "ROMAN.FNT" is
    // registered and returned as "ROMAN".
    if (char* dot = std::strchr(name, '.')) *dot = 0;
    text_copy(fontName, 64, name);
    text_copy(dirName, 32, dir);
    return font_registerFile(FONT_LIST_FONTS, name, dir, FNT_FILE_KINDS);
}
