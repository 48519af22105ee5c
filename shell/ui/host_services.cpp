// The service groups that reach the user interface, the settings file and the documents.
#include "shell/ui/host_services.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/flatten.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/progress.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/contour_object.h"
#include "document/info_export.h"
#include "document/selection.h"
#include "document/ui/documents.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/ui/bitmap_object.h"
#include "exchange/ui/colour_choice.h"
#include "exchange/ui/file_dialog.h"
#include "fonts/font_list_file.h"
#include "fonts/font_manager.h"
#include "platform/text.h"
#include "platform/xvt/xvt.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/language.h"
#include "shell/ui/menus.h"
#include "shell/ui/plug_toolkit.h"
#include "shell/ui/port_dialogs.h"
#include "shell/ui/value_dialogs.h"

namespace {

// Resource ids end here; larger text arguments are the plug-in's own texts.
constexpr intptr_t kLastResourceId = 32766;

// Size of the path buffers shared with plug-ins, terminator included, so a path read from one is
// cut to 255 characters.
constexpr int kPathRoom = 256;
// This and the next two are limits in characters without a terminator; the Room constants are
// buffer sizes.
constexpr size_t kButtonChars = 19;
constexpr size_t kMessageChars = 255;
constexpr size_t kInsertChars = 99;
constexpr int kResourceRoom = 254;
constexpr int kClockTextRoom = 64;

WINDOW windowOf(intptr_t p) {
    return reinterpret_cast<WINDOW>(p);
}

// A text of at most n characters.
std::string cut(const char* text, size_t n) {
    // The result is a copy, so it stays valid when the source buffer is used again.
    return std::string(text_view(text, n));
}

// The current directory, given back when the object goes: a plug-in's file dialog never moves
// where the host looks for files.
class KeepCurrentDirectory {
  public:
    // If the directory cannot be read, saved_ stays false and the destructor changes nothing.
    KeepCurrentDirectory() { saved_ = ::getcwd(dir_, sizeof dir_) != nullptr; }
    ~KeepCurrentDirectory() {
        // A destructor cannot report a failed change; the flag merely takes up the result.
        if (saved_ && ::chdir(dir_) != 0) saved_ = false;
    }
    // A copy would set the directory a second time, at the end of its own life.
    KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
    KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

  private:
    char dir_[PATH_MAX];
    bool saved_;
};

FdlgText dialogText(intptr_t value) {
    // Values of 0 and below mean no text; positive ones pass on unchanged.
    return value <= 0 ? FDLG_NO_TEXT : FdlgText(value);
}

// Serves the open and the save dialog. The record's path is both the suggestion and the result,
// and it is rewritten only when a file was chosen and its path could be joined; otherwise the
// answer is 0.
int32_t fileDialog(int32_t code, SvcFileRecord* r, intptr_t p2) {
    if (!r || !r->path) return SVC_UNSERVED;
    // Stands before the dialog so that every return below restores the directory.
    KeepCurrentDirectory keep;
    FileSpec spec{};
    if (r->path[0]) ui_splitPath(cut(r->path, kPathRoom - 1).c_str(), &spec);
    // A local copy: what the dialog changes in the flags does not go back to the plug-in. The
    // filter index and option selection do, since the dialog gets their addresses in the record.
    uint32_t flags = uint32_t(p2);
    FdlgText filter = r->filter ? fdlg_text(r->filter) : FDLG_NO_TEXT;
    int result = code == SVC_DLG_OPEN_FILE
                     ? fdlg_openDialog(&spec, dialogText(r->title), filter, &r->filterIndex,
                                       dialogText(r->optionLabel), dialogText(r->optionItems),
                                       &r->optionSelection, &flags, nullptr)
                     : fdlg_saveDialog(&spec, dialogText(r->title), filter, &r->filterIndex,
                                       dialogText(r->optionLabel), dialogText(r->optionItems),
                                       &r->optionSelection, &flags);
    if (result != 2) return 0;
    // Joined in a buffer of its own, so a failed join leaves the plug-in's path as it was.
    char joined[kPathRoom];
    if (ui_joinPath(&spec, joined, sizeof joined, 0) != 0) return 0;
    text_copy(r->path, kPathRoom, joined);
    return result;
}

// The image files the import filters read, then every file (the bitmap objects' dialog).
int32_t imageOpenDialog(SvcImageRecord* r) {
    // For this dialog the extra field carries the address of the filter index.
    auto* filterIndex = svc_ptr<int32_t>(r->extra);
    if (!r->path || !filterIndex) return SVC_UNSERVED;
    KeepCurrentDirectory keep;
    FileSpec spec{};
    if (r->path[0]) ui_splitPath(cut(r->path, kPathRoom - 1).c_str(), &spec);
    const int result = bmp_openFileDialog(&spec, filterIndex);
    // The dialog's result goes into the record even when nothing was chosen. The 0 returned below
    // only says that the request was served, so the caller has to look at value.
    r->value = result;
    char joined[kPathRoom];
    if (result == FDLG_CHOSEN && ui_joinPath(&spec, joined, sizeof joined, 0) == 0)
        text_copy(r->path, kPathRoom, joined);
    return 0;
}

int32_t directoryDialog(SvcDirRecord* r) {
    if (!r || !r->directory) return SVC_UNSERVED;
    KeepCurrentDirectory keep;
    DirRecord dir{};
    xvtk_fsys_convert_str_to_dir(cut(r->directory, kPathRoom - 1).c_str(), &dir);
    // Filled apart from the record, so a cancelled dialog leaves the plug-in's directory
    // unchanged.
    char chosen[kPathRoom] = {};
    int result = fdlg_chooseDirectoryDialog(&dir, dialogText(r->title), 0, chosen, sizeof chosen);
    if (result != 2) return 0;
    text_copy(r->directory, kPathRoom, chosen);
    return result;
}

// The question of 0x107: the message with its first "%s" replaced by the insert, shown as text.
int32_t askButtons(const SvcButtonsRecord* r) {
    if (!r) return SVC_UNSERVED;
    // svc_text may return a pointer into the buffer it is given, so each text has its own. The
    // message buffer has 254 + 2 = 256 bytes, enough for the 255 characters allowed and the
    // terminator.
    char b[3][kResourceRoom], m[kResourceRoom + 2], in[kResourceRoom];
    std::string first = cut(svc_text(r->first, b[0], sizeof b[0]), kButtonChars);
    std::string second = cut(svc_text(r->second, b[1], sizeof b[1]), kButtonChars);
    std::string third = cut(svc_text(r->third, b[2], sizeof b[2]), kButtonChars);
    std::string message = cut(svc_text(r->message, m, sizeof m), kMessageChars);
    // Only the first "%s" is replaced: "Delete %s?" with the insert "A" becomes "Delete A?". The
    // finished message is later passed as an argument and not as a format, so any other percent
    // sign in it is shown as it stands.
    if (size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, cut(svc_text(r->insert, in, sizeof in), kInsertChars));
    char c[kResourceRoom];
    // The caption is read only if the size given by the caller covers the whole record. A caller
    // with a shorter record gets an empty caption, and no memory beyond its record is read.
    const std::string caption = r->header.size >= int32_t(sizeof(SvcButtonsRecord))
                                    ? cut(svc_text(r->caption, c, sizeof c), kMessageChars)
                                    : std::string();
    // The second and third labels are optional: a value of 0 or below is passed as null. The first
    // is passed even when empty.
    return ui_askThreeTitled(caption.c_str(), first.c_str(),
                             r->second > 0 ? second.c_str() : nullptr,
                             r->third > 0 ? third.c_str() : nullptr, "%s", message.c_str());
}

int32_t askNumber(SvcNumberRecord* r) {
    if (!r) return SVC_UNSERVED;
    // A missing prompt or unit becomes an empty text. NUMBER_F_TEXTS is added to the plug-in's
    // flags because both are given as texts, and the dialog works directly on the record's value.
    return app_askNumberDialog(r->document, value_text(r->prompt ? r->prompt : ""),
                               value_text(r->unitLabel ? r->unitLabel : ""), &r->value, r->minimum,
                               r->maximum, r->flags | NUMBER_F_TEXTS);
}

int32_t chooseColour(SvcColourRecord* r) {
    if (!r) return SVC_UNSERVED;
    // Chosen in a local copy, so the record's colour changes only if the dialog succeeds. The
    // entry is handed over directly.
    uint32_t colour = uint32_t(r->colour);
    if (!col_choose(r->document, &colour, &r->entry)) return 0;
    r->colour = int32_t(colour);
    return 1;
}

// The popups of placements 1 to 8.
constexpr int32_t kPlacementPopups[8] = {MENU_FILE,   MENU_EDIT,     MENU_MANIPULATE, MENU_VIEW,
                                         MENU_OUTPUT, MENU_DIGITIZE, MENU_TEXT,       MENU_HELP};

// Turns a placement number into a place in the menu. 1 to 8 pick a popup from the table, 9 to 30
// become anchors 1 to 22, and 31 to 37 become anchors 25 to 31. Any other number except 0 is taken
// as a menu id. So 1 adds to MENU_FILE, 9 goes to anchor 1 and 31 to anchor 25, while 0 adds
// nothing.
int32_t addMenuItem(WINDOW win, int32_t where, const char* text) {
    if (where == 0) return 0;
    if (where >= 1 && where <= 8) return menu_insertItem(win, kPlacementPopups[where - 1], text, 0);
    if (where >= 9 && where <= 30) return menu_insertAtAnchor(win, where - 8, text, 0);
    if (where >= 31 && where <= 37) return menu_insertAtAnchor(win, where - 6, text, 0);
    return menu_insertItem(win, where, text, 0);
}

void setMenuState(WINDOW win, const MenuItemRequest& r) {
    // Here the field holds the item's id and no longer a placement; 0 means there is no item to
    // change.
    if (r.where == 0) return;
    xvt_menu_set_item_enabled(win, r.where, r.enabled != 0);
    xvt_menu_set_item_checked(win, r.where, r.checked != 0);
}

int32_t settings(int32_t code, ServiceSettingsBlock* b) {
    if (!b) return SVC_UNSERVED;
    // Both fields have a fixed size, which limits the copy. The copies also supply the terminated
    // strings that the ini functions take.
    std::string section = cut(b->section, sizeof b->section);
    std::string key = cut(b->key, sizeof b->key);
    const char* s = section.c_str();
    const char* k = key.c_str();
    switch (code) {
        case SVC_SETTINGS_GET_STRING:
            // The service code alone decides which member of value is used, so the caller must
            // read or fill the one that matches. The get calls pass an empty text, 0 or 0.0 as the
            // fall-back.
            ini_getString(s, k, b->value.text, sizeof b->value.text, "");
            return 0;
        case SVC_SETTINGS_SET_STRING:
            ini_putString(s, k, cut(b->value.text, sizeof b->value.text).c_str());
            return 0;
        case SVC_SETTINGS_GET_INT:
            ini_getInt(s, k, &b->value.i32, 0);
            return 0;
        case SVC_SETTINGS_SET_INT:
            ini_putInt(s, k, b->value.i32);
            return 0;
        case SVC_SETTINGS_GET_DOUBLE:
            ini_getDouble(s, k, &b->value.d, 0.0);
            return 0;
        case SVC_SETTINGS_SET_DOUBLE:
            ini_putDouble(s, k, b->value.d);
            return 0;
        case SVC_SETTINGS_GET_LONG:
            ini_getLong(s, k, &b->value.i32, 0);
            return 0;
        // Can stand for a single code because svc_sys_dispatch sends only the eight settings codes
        // here. A new code routed to this function needs its own case, or it would write a long.
        default:  // SVC_SETTINGS_SET_LONG
            ini_putLong(s, k, b->value.i32);
            return 0;
    }
}

int32_t hostInfo(HostInfoRecord* r) {
    if (!r) return SVC_UNSERVED;
    r->languageSet = lang_currentSet();
    sys_programVersion(&r->versionMajor, &r->versionMinor, &r->versionBuild);
    // Each text is limited to the size of its field in the caller's record.
    text_copy(r->section, sizeof r->section, cfg_iniSection());
    text_copy(r->product, sizeof r->product, cfg_productName());
    return 0;
}

// p2 changes its meaning with the code: a yes or no value when opening, a text address when
// setting the text, and unused otherwise.
int32_t progress(int32_t code, ProgressBox* box, intptr_t p2) {
    if (!box) return SVC_UNSERVED;
    switch (code) {
        case SVC_PROGRESS_OPEN:
            ui_openProgress(box, p2 != 0);
            break;
        case SVC_PROGRESS_CLOSE:
            ui_closeProgress(box);
            break;
        case SVC_PROGRESS_SET:
            ui_updateProgress(box);
            break;
        default:  // SVC_PROGRESS_TEXT
            // A missing text clears the shown one instead of passing null.
            ui_setProgressText(box, p2 ? svc_ptr<const char>(p2) : "");
            break;
    }
    return 0;
}

int32_t saveDocument(SvcSaveRecord* r) {
    if (!r || !r->document) return SVC_UNSERVED;
    FileSpec spec{};
    std::string path = cut(r->path, sizeof r->path);
    // Stays null for an empty path, so doc_save is called without a target file. A path that
    // cannot be split ends the request before doc_save is reached.
    const FileSpec* target = nullptr;
    if (!path.empty()) {
        if (ui_splitPath(path.c_str(), &spec) != 0) return DOC_SAVE_NOT_DONE;
        target = &spec;
    }
    // The format is given by address and may be missing, in which case 0 is passed.
    return doc_save(r->document, r->askName, target, r->flags, r->format ? *r->format : 0);
}

}  // namespace

// One value carries either a resource id or an address. 0 and below give an empty text, 1 to 32766
// load a resource into the buffer, and anything larger is returned as a pointer without copying.
// So 120 needs the buffer and a plug-in's own text does not; callers must keep both alive while
// they use the result.
const char* svc_text(intptr_t value, char* buffer, int size) {
    if (value <= 0) return "";
    if (value <= kLastResourceId) return res_getString(int(value), buffer, size);
    return svc_ptr<const char>(value);
}

int32_t svc_imageOpenDialog(SvcImageRecord* r) {
    // Tested here because imageOpenDialog reads the record at once.
    return r ? imageOpenDialog(r) : SVC_UNSERVED;
}

// What p1 and p2 hold depends on the code. An unknown code or a missing record answers
// SVC_UNSERVED; the file and directory dialogs answer 0 when nothing was chosen.
int32_t svc_dlg_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    switch (code) {
        case SVC_DLG_COLOUR:
            return chooseColour(svc_ptr<SvcColourRecord>(p1));
        case SVC_DLG_ASK_NUMBER:
            return askNumber(svc_ptr<SvcNumberRecord>(p1));
        case SVC_DLG_OPEN_FILE:
            return fileDialog(code, svc_ptr<SvcFileRecord>(p1), p2);
        case SVC_DLG_SAVE_FILE:
            // p2 is not read for saving, so the dialog starts without flags.
            return fileDialog(code, svc_ptr<SvcFileRecord>(p1), 0);
        case SVC_DLG_CHOOSE_DIR:
            return directoryDialog(svc_ptr<SvcDirRecord>(p1));
        case SVC_DLG_ASK_YES_NO: {
            // Goes both ways: whether it comes in as 1 is passed to ui_askYesNo, and the reply
            // then replaces it. The question is shown through "%s", so percent signs in a
            // plug-in's text do no formatting.
            auto* answer = svc_ptr<int16_t>(p2);
            if (!p1 || !answer) return SVC_UNSERVED;
            *answer = int16_t(ui_askYesNo(*answer == 1, "%s", svc_ptr<const char>(p1)));
            return 0;
        }
        case SVC_DLG_ASK_BUTTONS:
            return askButtons(svc_ptr<const SvcButtonsRecord>(p1));
        case SVC_DLG_PORT_SETTINGS: {
            auto* r = svc_ptr<SvcPortRecord>(p1);
            if (!r || !r->port) return SVC_UNSERVED;
            return app_portSettingsDialog(r->port, r->kinds, r->title, nullptr) ? 1 : 0;
        }
        case SVC_DLG_MARKERS: {
            auto* r = svc_ptr<SvcMarkerRecord>(p1);
            if (!r || !r->markers) return SVC_UNSERVED;
            app_markerSettingsDialog(r->markers);
            // The outcome is read from ui_dialogResult, so this has to follow the dialog directly,
            // before another one can change it.
            return ui_dialogResult() ? 1 : 0;
        }
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_menu_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    // The requests below all read a record or an id through p2, so it is tested once. The window
    // may be 0.
    if (!p2) return SVC_UNSERVED;
    WINDOW win = windowOf(p1);
    switch (code) {
        case SVC_MENU_ADD_ITEM: {
            auto* r = svc_ptr<MenuItemRequest>(p2);
            std::string text = cut(r->text, sizeof r->text);
            // The field comes in as a placement and goes back as the new item's id, which the
            // plug-in needs to change or remove the item. setMenuState reads the same field, so it
            // must run after this.
            r->where = int16_t(addMenuItem(win, r->where, text.c_str()));
            // A window of 0 stands for the task window when the state is set; the insert above
            // gets the value as given.
            setMenuState(win ? win : TASK_WIN, *r);
            return 0;
        }
        case SVC_MENU_REMOVE_ITEM:
            // The menu function takes a list of ids; p2 points to a single one, hence the count of
            // 1.
            menu_removeItems(win, svc_ptr<const int32_t>(p2), 1);
            return 0;
        case SVC_MENU_SET_STATE:
            setMenuState(win ? win : TASK_WIN, *svc_ptr<const MenuItemRequest>(p2));
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_bar_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    auto* r = svc_ptr<SvcBarRecord>(p1);
    if (!r || !r->bar) return SVC_UNSERVED;
    switch (code) {
        case SVC_BAR_ADD_ITEM:
            if (!p2) return SVC_UNSERVED;
            // The new item's id goes back through the record, ready for the requests that follow.
            r->id = bar_addItem(r->bar, svc_ptr<const BarItem>(p2));
            return 0;
        case SVC_BAR_SET_ENABLED:
            // Any nonzero value counts as on. The pressed state further down is handed on
            // unchanged, as a 16-bit value.
            bar_setEnabled(r->bar, r->id, int16_t(r->value.i32 != 0));
            return 0;
        case SVC_BAR_SET_HIDDEN:
            bar_setHidden(r->bar, r->id, int16_t(r->value.i32 != 0));
            return 0;
        case SVC_BAR_SET_HIDDEN2:
            bar_setHidden2(r->bar, r->id, int16_t(r->value.i32 != 0));
            return 0;
        case SVC_BAR_SET_PRESSED:
            bar_setPressed(r->bar, r->id, r->value.i16);
            return 0;
        case SVC_BAR_FIND_ITEM:
            if (!p2) return SVC_UNSERVED;
            *svc_ptr<int32_t>(p2) = bar_findItem(r->bar, r->id);
            return 0;
        case SVC_BAR_GET_PRESSED:
            // In 16 signed bits 0x8000 is -32768, so a caller has to test for nonzero and not for
            // a positive value.
            r->value.i16 =
                int16_t((bar_getItemFlags(r->bar, r->id) & BAR_ITEM_PRESSED) ? 0x8000 : 0);
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_win_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    switch (code) {
        case SVC_WIN_GET_ATTR:
        case SVC_WIN_SET_ATTR: {
            // The attribute requests have the record in p2 and the attribute in p1, while the
            // event request has its record in p1.
            auto* r = svc_ptr<SvcWinRecord>(p2);
            if (!r) return SVC_UNSERVED;
            if (code == SVC_WIN_GET_ATTR)
                r->value = xvt_vobj_get_attr(static_cast<WINDOW>(r->window), long(p1));
            else
                xvt_vobj_set_attr(static_cast<WINDOW>(r->window), long(p1), long(r->value));
            return 0;
        }
        case SVC_WIN_BEEP:
            xvt_scr_beep();
            return 0;
        case SVC_WIN_DISPATCH_EVENT: {
            auto* r = svc_ptr<SvcWinRecord>(p1);
            if (!r) return SVC_UNSERVED;
            // The event lies in the same memory block, SVC_EVENT_OFFSET bytes from the start of
            // the record. The caller must have put a complete EVENT there.
            xvt_win_dispatch_event(
                static_cast<WINDOW>(r->window),
                reinterpret_cast<EVENT*>(reinterpret_cast<char*>(r) + SVC_EVENT_OFFSET));
            return 0;
        }
        case SVC_WIN_RESOURCE_STRING:
            if (!p2) return SVC_UNSERVED;
            // The caller's buffer must hold 254 bytes, as its size is not passed.
            xvt_res_get_str(int(p1), svc_ptr<char>(p2), kResourceRoom);
            return 0;
        case SVC_WIN_SET_DIR:
            // Answers 1 for success and 0 for failure, a missing path included. The change applies
            // to the whole process, so the host's relative paths follow it too.
            return p1 && ::chdir(svc_ptr<const char>(p1)) == 0 ? 1 : 0;
        case SVC_WIN_GET_DIR:
            return p1 && p2 > 0 && ::getcwd(svc_ptr<char>(p1), size_t(p2)) ? 1 : 0;
        case SVC_WIN_YIELD:
            xvt_app_process_pending_events();
            return 0;
        case SVC_WIN_TOOLKIT:
            // The caller gets the address of the toolkit table and not a copy of it.
            if (!p1) return SVC_UNSERVED;
            *svc_ptr<const PlugToolkit*>(p1) = plug_toolkit();
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_sys_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    switch (code) {
        case SVC_SETTINGS_GET_STRING:
        case SVC_SETTINGS_SET_STRING:
        case SVC_SETTINGS_GET_INT:
        case SVC_SETTINGS_SET_INT:
        case SVC_SETTINGS_GET_DOUBLE:
        case SVC_SETTINGS_SET_DOUBLE:
        case SVC_SETTINGS_GET_LONG:
        case SVC_SETTINGS_SET_LONG:
            return settings(code, svc_ptr<ServiceSettingsBlock>(p1));
        case SVC_CONTOUR_FLATTEN:
            if (!p1) return SVC_UNSERVED;
            contour_flatten(svc_ptr<FlattenRequest>(p1));
            return 0;
        case SVC_CONTOUR_DROP_MARKERS: {
            // p1 is the address of the caller's contour pointer, which is replaced by the returned
            // one, so the caller goes on with the result.
            auto* contour = svc_ptr<Contour*>(p1);
            if (!contour) return SVC_UNSERVED;
            *contour = contour_dropMarkers(*contour, uint32_t(p2));
            return 0;
        }
        case SVC_PROGRESS_OPEN:
        case SVC_PROGRESS_CLOSE:
        case SVC_PROGRESS_SET:
        case SVC_PROGRESS_TEXT:
            return progress(code, svc_ptr<ProgressBox>(p1), p2);
        case SVC_SYS_HOST_INFO:
            return hostInfo(svc_ptr<HostInfoRecord>(p1));
        case SVC_COL_ENTRY_TO_RGB:
            if (!p1 || !p2) return SVC_UNSERVED;
            // Both colour requests keep the entry in p1 and the RGB value in p2; only the
            // direction differs.
            col_cmykToRgb(svc_ptr<const ColourEntry>(p1), svc_ptr<uint32_t>(p2));
            return 0;
        case SVC_COL_RGB_TO_ENTRY:
            if (!p1 || !p2) return SVC_UNSERVED;
            col_rgbToCmyk(svc_ptr<const uint32_t>(p2), svc_ptr<ColourEntry>(p1));
            return 0;
        case SVC_SYS_BUILD_PATH: {
            auto* r = svc_ptr<PathJoinRecord>(p1);
            if (!r) return SVC_UNSERVED;
            // Every failure of the join becomes -1, whereas the split below returns its own result
            // code.
            return ui_joinPath(&r->file, r->path, sizeof r->path, r->shorten) == 0 ? 0 : -1;
        }
        case SVC_SYS_SPLIT_PATH:
            if (!p1 || !p2) return SVC_UNSERVED;
            return ui_splitPath(svc_ptr<const char>(p1), svc_ptr<FileSpec>(p2));
        case SVC_SYS_WAIT_CURSOR:
            sys_beginWait();
            return 0;
        case SVC_SYS_RESTORE_CURSOR:
            sys_endWait();
            return 0;
        case SVC_SYS_DATE_TEXT:
        case SVC_SYS_TIME_TEXT:
            if (!p1) return SVC_UNSERVED;
            // Either way the caller's buffer must have room for 64 bytes.
            if (code == SVC_SYS_DATE_TEXT)
                sys_formatDate(svc_ptr<char>(p1), kClockTextRoom);
            else
                sys_formatTime(svc_ptr<char>(p1), kClockTextRoom);
            return 0;
        case SVC_SYS_INVALIDATE:
            // A p2 of 0 gives a null rectangle, which for XVT means the whole window. Without a
            // window nothing happens, and the answer is still 0.
            if (p1) xvt_dwin_invalidate_rect(windowOf(p1), svc_ptr<const RCT>(p2));
            return 0;
        case SVC_FONT_WRITE_DIR_LIST:
            if (!p2) return SVC_UNSERVED;
            // Only a p1 of exactly 1 is passed as 1; any other value counts as 0.
            return font_writeDirListFile(p1 == 1 ? 1 : 0, svc_ptr<const char>(p2));
        case SVC_FILE_COPY: {
            if (!p1 || !p2) return SVC_UNSERVED;
            long copied = file_copy(svc_ptr<const char>(p1), svc_ptr<const char>(p2));
            // The count is a long but the answer has 32 bits: 3,000,000,000 comes back as
            // 2,147,483,647, and any negative result as -1.
            return copied < 0 ? -1 : copied > INT32_MAX ? INT32_MAX : int32_t(copied);
        }
        case SVC_SYS_PROGRAM_DIR:
            if (!p1) return SVC_UNSERVED;
            // The buffer at p1 must have room for 256 bytes.
            text_copy(svc_ptr<char>(p1), kPathRoom, sys_programDir());
            return 0;
        case SVC_CONTOUR_WRITE_RAW: {
            auto* r = svc_ptr<SvcRawContourRecord>(p1);
            if (!r || !r->path) return SVC_UNSERVED;
            return contour_writeRawFile(r->path, static_cast<const PointStreamHeader*>(r->header2),
                                        static_cast<Path*>(r->loops), uint32_t(r->flags));
        }
        case SVC_FONT_SCAN_DIRS: {
            auto* r = svc_ptr<SvcListRecord>(p1);
            if (!r) return SVC_UNSERVED;
            font_scanDirList(r->list);
            return 0;
        }
        case SVC_FONT_GET_DIR_LIST:
            if (!p1) return SVC_UNSERVED;
            *svc_ptr<DynArray*>(p1) = font_getDirList(int32_t(p2));
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

int32_t svc_doc_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    // Served first because its record has a different type; the test below would read it as an
    // SvcDocRecord.
    if (code == SVC_DOC_SAVE) return saveDocument(svc_ptr<SvcSaveRecord>(p1));
    auto* r = svc_ptr<SvcDocRecord>(p1);
    if (!r || !r->document) return SVC_UNSERVED;
    switch (code) {
        case SVC_DOC_DESELECT_ALL:
            sel_clear(r->document);
            return 0;
        case SVC_DOC_SELECT:
            // A request without an object changes nothing and still answers 0. The record's value
            // is reduced to 0 or 1.
            if (r->object) sel_add(r->document, r->object, int16_t(r->value != 0));
            return 0;
        case SVC_DOC_UNSELECT:
            if (r->object) sel_remove(r->document, r->object);
            return 0;
        case SVC_DOC_SET_MODIFIED:
            // Can only mark the document as modified: the record's value is not looked at, so a 0
            // there does not clear the mark.
            doc_setModified(r->document, 1);
            return 0;
        case SVC_DOC_OBJECT_INFO:
            if (!p2) return SVC_UNSERVED;
            return obj_exportInfo(r->document, svc_ptr<const char>(p2));
        default:
            return SVC_UNSERVED;
    }
}
