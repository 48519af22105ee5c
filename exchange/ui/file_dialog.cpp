/*
 * Runs the open, save and directory dialogs and fills them with the caller's texts, filter and
 * options. runFileDialog keeps a DialogRun on its stack and hands its address to the toolkit;
 * fdlg_fileDialogHook gets it back with each panel event, and after a choice the results go out
 * through the caller's pointers. Pictures may be loaded by the worker of file_preview.cpp, whose
 * module state is shared here: a timer on the panel collects the worker's mail. OK, Cancel and a
 * newer threaded preview wait until a running load has ended, and destroying the panel ends the
 * worker before the shared handles are cleared.
 */
#include "exchange/ui/file_dialog.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/system.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "exchange/bitmap.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "exchange/ui/file_preview.h"

namespace {

enum : int {
    RES_STR_OPEN = 2101,
    RES_STR_CANCEL = 2106,
    RES_STR_OK = 2120,
    RES_STR_EXPORT = 2129,
    RES_STR_NAME_LABEL = 2353,
    RES_STR_TYPE_LABEL = 2354,
    RES_STR_LOOK_IN = 2355,
    RES_STR_SAVE_IN = 2356,
    RES_STR_SAVE = 2357,
    RES_STR_PREVIEW = 2359,
    RES_STR_PATH = 2364,
    RES_STR_REPLACE = 2367,
};

constexpr intptr_t kFirstTextPointer = 32767;
constexpr size_t kResourceChars = 256;
// Limits for textOf, in characters without the NUL. A longer title or label behind a pointer is
// cut, not refused.
constexpr size_t kTitleChars = 64;
constexpr size_t kLabelChars = 255;
constexpr size_t kTypeChars = 5;
// The pane and the bar follow the running load at this pace.
constexpr long kPollMs = 100;
// How long one tick waits for a load asked to stop before it tries again at the next.
constexpr int kTickWaitMs = 100;

// The panel, in pixels: the path line over the preview column, the option row at the bottom.
constexpr short kPanelWidth = 240;
constexpr short kPanelHeight = 262;
// The corners are top, left, bottom, right, measured in the panel: kPane runs from 24 to 158
// downwards and from 0 to 142 across, so it is 134 high and 142 wide.
constexpr RCT kPathLabel{0, 0, 16, 44};
constexpr RCT kPath{0, 46, 16, 240};
constexpr RCT kPane{24, 0, 158, 142};
constexpr RCT kCheck{166, 0, 182, 117};
constexpr RCT kBar{190, 0, 212, 142};
constexpr RCT kOptionLabel{226, 0, 242, 70};
constexpr RCT kOptions{222, 74, 246, 240};

// One dialog's run: the caller's options and what the panel keeps between its events.
struct DialogRun {
    // The hook changes flags and selection in here while the dialog is up; runFileDialog copies
    // both back to the caller, but only on a choice.
    FileDlgOptions options;
    PreviewRequest latest{};  // the selection's request, handed to the next worker
    bool due = false;         // a preview for the selection is to be made after this event
    bool restart = false;     // a preview waits for the running load to end
    bool holdOk = false;      // OK waits for it
    bool holdCancel = false;  // Cancel waits for it
    bool save = false;        // a save dialog: OK asks before a file is replaced
};

// Values from kFirstTextPointer up are read as an address, smaller ones as a resource id, so 2129
// fetches a string from the resources. No text, a negative value and a resource that cannot be
// fetched all give an empty string, and a caller cannot tell them apart.
std::string textOf(FdlgText v, size_t most) {
    if (v == FDLG_NO_TEXT || v < 0) return {};
    if (v >= kFirstTextPointer) {
        const char* t = reinterpret_cast<const char*>(v);
        // strnlen looks at no more than the limit, so a text that long needs no NUL within it.
        return std::string(t, strnlen(t, most));
    }
    char buf[kResourceChars + 1];
    // One byte more than the limit is passed, for the NUL: a title's 64 gives 65, and a filter's
    // 256 gives the whole buffer of 257.
    if (!xvt_res_get_str(int(v), buf, int(std::min(sizeof buf, most + 1)))) return {};
    return buf;
}

std::string resText(int id) {
    char buf[kResourceChars + 1];
    return xvt_res_get_str(id, buf, sizeof buf) ? std::string(buf) : std::string();
}

// The filter text with its separator as the last character.
std::string filterText(FdlgText filter, const FileSpec* spec) {
    if (filter != FDLG_NO_TEXT) return textOf(filter, kResourceChars);
    // Type DXF gives "(*.DXF)|*.DXF|". The closing bar is needed, because fdlg_buildFilterList
    // takes the last character as the separator.
    if (spec && spec->type[0]) {
        std::string type(spec->type, strnlen(spec->type, sizeof spec->type));
        return "(*." + type + ")|*." + type + "|";
    }
    return "(*.*)|*.*|";
}

// The run lives on runFileDialog's stack, so the pointer holds only while the dialog is posted.
DialogRun* runOf(WINDOW panel) {
    return reinterpret_cast<DialogRun*>(xvt_vobj_get_data(panel));
}

void show(WINDOW panel, int id, bool on) {
    if (WINDOW c = xvt_win_get_ctl(panel, id)) xvt_vobj_set_visible(c, on);
}

// Goes by the caller's text flag, while run.save tells which dialog was posted. The two are set
// independently, so a test of one does not stand for the other.
bool saving(const DialogRun& run) {
    return run.options.flags & FDLG_SAVE_TEXTS;
}

void showPane(bool on) {
    WINDOW pane = fdlg_previewModule().previewPane;
    if (xvt_vobj_is_valid(pane)) xvt_vobj_set_visible(pane, on);
}

bool nameGiven(WINDOW panel) {
    char name[255];
    xvt_fdlg_get_name(panel, name, sizeof name);
    return name[0] != 0;
}

// One timer serves the module: a call while it runs changes nothing, so holdBack and makePreview
// may both ask for it.
void startTimer(WINDOW panel) {
    FilePreviewModule& m = fdlg_previewModule();
    if (!m.timer) m.timer = xvt_timer_create(panel, kPollMs);
}

void stopTimer() {
    FilePreviewModule& m = fdlg_previewModule();
    if (m.timer) xvt_timer_destroy(m.timer);
    // Without the 0 startTimer would take the destroyed timer for a running one and never make
    // another.
    m.timer = 0;
}

// A running load is asked to stop once; the command waits for the timer.
void holdBack(WINDOW panel) {
    if (!fdlg_previewModule().stop) fdlg_requestStop();
    startTimer(panel);
}

// Answers E_CREATE. The check box, the bar and the pane start hidden, the path line and the option
// row visible, and the branches below correct that from the options. An option list takes the
// place of the preview controls: with items given, the check box and the pane are hidden whatever
// the preview flags say.
void makeControls(WINDOW panel, DialogRun& run) {
    std::string path = resText(RES_STR_PATH);
    xvt_ctl_create(WC_TEXT, &kPathLabel, path.empty() ? "Pfad" : path.c_str(), panel, 0, 0,
                   FDLG_ID_PATH_LABEL);
    xvt_ctl_create(WC_TEXT, &kPath, "", panel, 0, 0, FDLG_ID_PATH);
    FilePreviewModule& m = fdlg_previewModule();
    m.previewPane =
        xvt_win_create(W_PLAIN, &kPane, "", 0, panel, WSF_INVISIBLE, EM_ALL, nullptr, 0);
    WINDOW check = xvt_ctl_create(WC_CHECKBOX, &kCheck, resText(RES_STR_PREVIEW).c_str(), panel,
                                  CTL_FLAG_INVISIBLE, 0, FDLG_ID_PREVIEW_CHECK);
    xvt_ctl_create(WC_PROGRESS, &kBar, "", panel, CTL_FLAG_INVISIBLE, 0, FDLG_ID_PROGRESS);
    xvt_ctl_create(WC_TEXT, &kOptionLabel, "", panel, 0, 0, FDLG_ID_OPTION_LABEL);
    WINDOW list = xvt_ctl_create(WC_LISTBUTTON, &kOptions, "", panel, 0, 0, FDLG_ID_OPTIONS);

    const FileDlgOptions& o = run.options;
    if (o.flags & FDLG_PREVIEW_ALLOWED) {
        xvt_vobj_set_visible(check, true);
        if (o.flags & FDLG_PREVIEW_ON) {
            xvt_ctl_set_checked(check, true);
            // No name is checked here. makePreview runs at the end of this same event and finds
            // out itself whether the path is a file's.
            run.due = true;
        }
    }
    if (o.items == FDLG_NO_TEXT) {
        show(panel, FDLG_ID_OPTIONS, false);
        show(panel, FDLG_ID_OPTION_LABEL, false);
        bool pane = (o.flags & FDLG_PREVIEW_ALLOWED) && xvt_ctl_is_checked(check) && !saving(run);
        showPane(pane);
    } else {
        xvt_vobj_set_visible(check, false);
        showPane(false);
        // Items without a label count as no list: the row is hidden and the items are not read.
        if (o.label == FDLG_NO_TEXT) {
            show(panel, FDLG_ID_OPTIONS, false);
            show(panel, FDLG_ID_OPTION_LABEL, false);
        } else {
            xvt_vobj_set_title(xvt_win_get_ctl(panel, FDLG_ID_OPTION_LABEL),
                               textOf(o.label, kLabelChars).c_str());
            std::string items = textOf(o.items, kResourceChars);
            size_t from = 0;
            // A closing bar adds no empty entry: "A|B" and "A|B|" both give two entries, while
            // "A||B" gives three, the middle one empty.
            while (from < items.size()) {
                size_t bar = items.find('|', from);
                if (bar == std::string::npos) bar = items.size();
                xvt_list_add(list, -1, items.substr(from, bar - from).c_str());
                from = bar + 1;
            }
            // An index outside the list selects nothing, but it stays in run.options and goes back
            // to the caller unless the user picks an entry.
            if (o.selection >= 0 && o.selection < xvt_list_count_all(list))
                xvt_list_set_sel(list, o.selection, true);
        }
    }
    // The progress listener reads previewDialog under this lock too, so it may not be set without
    // it.
    std::lock_guard<std::mutex> hold(m.lock);
    m.previewDialog = panel;
}

// The box does not change by itself here: the new state is worked out from the old one and set.
// The flag in run.options follows it, since makePreview goes by the flag and the caller gets it
// back.
void togglePreview(WINDOW panel, DialogRun& run) {
    WINDOW check = xvt_win_get_ctl(panel, FDLG_ID_PREVIEW_CHECK);
    bool on = !xvt_ctl_is_checked(check);
    xvt_ctl_set_checked(check, on);
    if (!saving(run)) showPane(on);
    if (on) {
        run.options.flags |= FDLG_PREVIEW_ON;
        // With a name already selected, the hook's makePreview shows its picture at the end of
        // this event, without a new selection.
        run.due = nameGiven(panel);
    } else {
        run.options.flags &= ~FDLG_PREVIEW_ON;
    }
}

// The preview for the selection, when one is due.
void makePreview(WINDOW panel, DialogRun& run) {
    if (!run.due) return;
    // Cleared before the checks below, so a selection that gets no preview is not looked at again
    // at the next event.
    run.due = false;
    const FileDlgOptions& o = run.options;
    if (!(o.flags & FDLG_PREVIEW_ON) || saving(run) || !o.routine) return;
    char path[255];
    xvt_fdlg_get_path(panel, path, sizeof path);
    // While the user types, the name is mostly not yet a file's: only a file is looked at.
    struct stat st {};
    const bool file = stat(path, &st) == 0 && S_ISREG(st.st_mode);
    // A path that is no regular file does not reach the routine. It goes on as a null answer, for
    // which the cross is drawn.
    BitmapHandle* answer = file ? o.routine(path, panel) : nullptr;
    // This answer is a marker and not a bitmap, so the branch has to return before the code below
    // would draw and free it.
    if (answer == FDLG_PREVIEW_BY_THREAD) {
        if (!fdlg_requestFromPath(path, panel, &run.latest)) return;
        // Only one load runs at a time. While one does, the new request waits in run.latest, where
        // a further selection overwrites it, so the restart loads just the newest.
        if (fdlg_previewBusy()) {
            run.restart = true;
            holdBack(panel);
        } else {
            fdlg_startPreview(&run.latest);
            startTimer(panel);
        }
        return;
    }
    // A load still running was for an older selection: its image must not cover this one.
    if (fdlg_previewBusy() && !fdlg_previewModule().stop) fdlg_requestStop();
    WINDOW pane = fdlg_previewModule().previewPane;
    if (xvt_vobj_is_valid(pane)) fdlg_drawPreview(pane, answer);
    if (answer) bmp_free(answer);
}

// While something waits, the tick blocks for up to kTickWaitMs to catch the end of the load early.
// fdlg_takePreviewMail then brings the bar and any result to the screen and tells whether the load
// is over. If not, the timer goes on and the next tick tries again; if so, the timer is stopped
// and the waiting preview or command follows.
void timerTick(WINDOW panel, DialogRun& run) {
    bool waiting = run.restart || run.holdOk || run.holdCancel;
    if (waiting) fdlg_waitForPreview(kTickWaitMs);
    if (!fdlg_takePreviewMail()) return;
    stopTimer();
    if (run.holdOk || run.holdCancel) run.restart = false;  // the dialog is closing
    if (run.restart) {
        run.restart = false;
        fdlg_startPreview(&run.latest);
        startTimer(panel);
    }
    if (run.holdOk) {
        // Cleared before the accept, so that an event raised by it does not find the command still
        // held.
        run.holdOk = false;
        show(panel, FDLG_ID_PROGRESS, false);
        xvt_fdlg_accept(panel);
    } else if (run.holdCancel) {
        run.holdCancel = false;
        xvt_fdlg_cancel(panel);
    }
}

// OK on a file that exists asks whether to replace it; no keeps the dialog open. The callers
// write extensions in capitals, so a name that differs only in case is the same file.
long confirmReplace(WINDOW panel) {
    char answer[SZ_PATH + SZ_FNAME];
    xvt_fdlg_get_answer(panel, answer, sizeof answer);
    const std::optional<std::string> found =
        answer[0] ? path_findInDirectory(path_dirName(answer), path_baseName(answer))
                  : std::nullopt;
    // With nothing found, or a folder of that name, OK passes without a question.
    if (!found || std::filesystem::is_directory(*found)) return 0;
    std::string question = resText(RES_STR_REPLACE);
    if (size_t at = question.find("%s"); at != std::string::npos)
        question.replace(at, 2, path_baseName(*found));
    // The finished question is an argument and not the format, so a percent sign in a file name
    // stays text. Only the answer 1 lets OK through; any other returns 1, which keeps the dialog
    // open.
    return ui_askYesNo(0, "%s", question.c_str()) == 1 ? 0 : 1;
}

// OK or Cancel while a load runs waits for it to end.
long command(WINDOW panel, bool& hold) {
    if (!fdlg_previewBusy()) return 0;
    // The load may have ended since the last tick. Taking its mail here lets the command pass at
    // once instead of waiting for the timer.
    if (fdlg_takePreviewMail()) return 0;
    // This is the run's holdOk or holdCancel. timerTick finds it set once the load is over and
    // then accepts or cancels in the user's place.
    hold = true;
    holdBack(panel);
    return 1;
}

// The worker is ended first, while there is still someone to collect its mail: without that wait
// it would run on after the panel, with no timer left to take its result and join it.
void destroyed() {
    fdlg_finishPreview();
    stopTimer();
    FilePreviewModule& m = fdlg_previewModule();
    m.previewPane = NULL_WIN;
    std::lock_guard<std::mutex> hold(m.lock);
    m.previewDialog = NULL_WIN;
}

// The flags are applied in a fixed order and a later one wins: FDLG_SAVE_TEXTS with
// FDLG_EXPORT_TEXT gives the save dialog's look-in label but the export text on OK. d keeps
// pointers into texts, so the array belongs to the caller and must stay unchanged until the dialog
// has closed.
void applyTexts(uint32_t flags, XVT_FILE_DLG& d, std::string (&texts)[5]) {
    std::string& ok = texts[0];
    std::string& lookIn = texts[1];
    if (flags & FDLG_SAVE_TEXTS) {
        lookIn = resText(RES_STR_SAVE_IN);
        ok = resText(RES_STR_SAVE);
    }
    if (flags & (FDLG_OPEN_TEXTS | FDLG_IMPORT_TEXTS)) {
        ok = resText(RES_STR_OPEN);
        lookIn = resText(RES_STR_LOOK_IN);
    }
    if (flags & FDLG_EXPORT_TEXT) ok = resText(RES_STR_EXPORT);
    if (flags & FDLG_OK_TEXT) ok = resText(RES_STR_OK);
    texts[2] = resText(RES_STR_NAME_LABEL);
    texts[3] = resText(RES_STR_TYPE_LABEL);
    texts[4] = resText(RES_STR_CANCEL);
    // OK and look-in go in as null when no flag chose them or the resource is missing; the other
    // three go in as they are, even empty.
    d.ok_text = ok.empty() ? nullptr : ok.c_str();
    d.look_in_label = lookIn.empty() ? nullptr : lookIn.c_str();
    d.name_label = texts[2].c_str();
    d.type_label = texts[3].c_str();
    d.cancel_text = texts[4].c_str();
}

// The list's strings joined again by one separator, as the toolkit takes it.
std::string toolkitFilter(const char* list) {
    std::string out;
    // Each step passes one string and its NUL, and the empty string at the end stops the loop.
    // "(*.DXF)" and "*.DXF" become "(*.DXF)|*.DXF|", whatever separator the caller's text used.
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        out.append(p).push_back('|');
    return out;
}

// A folder the caller remembered: not empty, there, and not the program's own folder, which
// holds what the program ships and is no place for the user's files.
bool keptFolder(const DirRecord& dir) {
    struct stat st {};
    if (!dir.path[0] || stat(dir.path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    struct stat program {};
    // Inode and device together identify a folder, so the program's own is recognised through a
    // link or another spelling as well. If it cannot be looked up, the remembered folder counts.
    return stat(sys_programDir(), &program) != 0 || program.st_ino != st.st_ino ||
           program.st_dev != st.st_dev;
}

// Where a save dialog starts without such a folder: the last folder a file was chosen in, else
// the user's documents folder.
DirRecord startFolder() {
    const DirRecord& last = fdlg_module().lastFolder;
    if (keptFolder(last)) return last;
    DirRecord documents{};
    // Without a documents folder the remembered record goes back although it failed the check; it
    // may be empty.
    return xvt_fsys_get_documents_dir(&documents) ? documents : last;
}

// The common body of open and save. The dialog works on a copy of the file record and the results
// are stored only on FL_OK, so a cancel leaves all the caller's values alone. d points into
// caption, types, ext and texts, and the panel into run; these locals must stay in place until the
// post call returns.
int runFileDialog(bool save, FileSpec* spec, FdlgText title, FdlgText filter, int32_t* filterIndex,
                  FdlgText optionLabel, FdlgText optionItems, int32_t* optionSelection,
                  uint32_t* flags, FdlgPreviewRoutine routine) {
    if (!spec) return FDLG_FAILED;
    // Only an open dialog loads previews, so only it listens to progress. The unregister near the
    // end has to match, so no return may be added in between.
    if (!save) fdlg_registerProgressListener();
    WINDOW focus = xvt_scr_get_focus_vobj();
    char list[kResourceChars * 2 + 8];
    // A filter that cannot be built leaves an empty list. d.filter is then null, and an open
    // dialog gets no default extension.
    if (!fdlg_buildFilterList(filter, list, sizeof list, spec)) list[0] = list[1] = 0;
    std::string types = toolkitFilter(list);
    std::string caption = textOf(title, kTitleChars);
    char ext[4] = "KAL";
    if (!save) fdlg_defaultExtension(list, ext);

    DialogRun run;
    run.save = save;
    run.options = FileDlgOptions{flags ? *flags : 0, optionLabel, optionItems,
                                 optionSelection ? *optionSelection : 0, routine};
    XVT_FILE_DLG d{};
    d.title = caption.empty() ? nullptr : caption.c_str();
    d.filter = types.empty() ? nullptr : types.c_str();
    d.filter_index = filterIndex ? *filterIndex : 0;
    d.default_ext = ext[0] ? ext : nullptr;
    std::string texts[5];
    applyTexts(run.options.flags, d, texts);
    d.panel_eh = fdlg_fileDialogHook;
    d.panel_data = reinterpret_cast<long>(&run);
    d.panel_width = kPanelWidth;
    d.panel_height = kPanelHeight;

    FileSpec chosen = *spec;
    // Only a save is moved to another folder; an open dialog starts with the caller's folder as it
    // is.
    if (save && !keptFolder(chosen.dir)) chosen.dir = startFolder();
    FL_STATUS st = save ? xvt_dm_post_file_save(&chosen, &d) : xvt_dm_post_file_open(&chosen, &d);
    int result = FDLG_CANCELLED;
    if (st == FL_OK) {
        fdlg_module().lastFolder = chosen.dir;
        spec->dir = chosen.dir;
        text_copy(spec->name, sizeof spec->name, chosen.name);
        if (!save) {
            const char* dot = std::strchr(spec->name, '.');
            std::string_view type = dot ? std::string_view(dot + 1) : std::string_view();
            text_copy(spec->type, sizeof spec->type, type.substr(0, kTypeChars));
        }
        if (filterIndex) *filterIndex = d.filter_index;
        if (optionSelection) *optionSelection = run.options.selection;
        if (flags) *flags = run.options.flags;
        result = FDLG_CHOSEN;
    } else if (st == FL_BAD) {
        xvt_dm_post_note("Fehler %lx", FDLG_ERR_CHOICE_TOO_LONG);
        result = FDLG_FAILED;
    }
    // The window that had the focus may have gone while the dialog was up, so it is checked before
    // it is activated.
    if (focus && xvt_vobj_is_valid(focus)) ui_activateWindow(focus);
    if (!save) fdlg_unregisterProgressListener();
    return result;
}

}  // namespace

FileDialogModule& fdlg_module() {
    static FileDialogModule module;
    return module;
}

void fdlg_resetModule() {
    fdlg_module() = FileDialogModule{};
}

size_t fdlg_buildFilterList(FdlgText filter, char* dest, size_t size, const FileSpec* spec) {
    std::string text = filterText(filter, spec);
    // The list ends with an empty string: two NULs after the last piece.
    if (!dest || text.empty() || text.size() + 1 > size) return 0;
    // The last character is replaced wherever it occurs, so a filter text must end in its
    // separator. "(*.DXF)|*.DXF|" has 14 characters: both bars become NULs, one more NUL follows,
    // and 15 is returned.
    char separator = text.back();
    for (size_t i = 0; i < text.size(); ++i)
        dest[i] = text[i] == separator ? '\0' : text[i];
    dest[text.size()] = '\0';
    return text.size() + 1;
}

void fdlg_defaultExtension(const char* list, char out[4]) {
    out[0] = 0;
    const char* dot = list ? std::strchr(list, '.') : nullptr;
    if (!dot) return;
    // A pattern's wildcard is no extension.
    int n = 0;
    // "(*.DXF)" gives DXF and "(*.JPEG)" gives JPE, while "(*.*)" gives nothing because the star
    // ends the loop at once. The string's NUL ends it too, so nothing behind it is read.
    while (n < 3 && std::isalnum(static_cast<unsigned char>(dot[1 + n]))) {
        out[n] = dot[1 + n];
        ++n;
    }
    out[n] = 0;
}

int fdlg_openDialog(FileSpec* spec, FdlgText title, FdlgText filter, int32_t* filterIndex,
                    FdlgText optionLabel, FdlgText optionItems, int32_t* optionSelection,
                    uint32_t* flags, FdlgPreviewRoutine routine) {
    return runFileDialog(false, spec, title, filter, filterIndex, optionLabel, optionItems,
                         optionSelection, flags, routine);
}

int fdlg_saveDialog(FileSpec* spec, FdlgText title, FdlgText filter, int32_t* filterIndex,
                    FdlgText optionLabel, FdlgText optionItems, int32_t* optionSelection,
                    uint32_t* flags) {
    return runFileDialog(true, spec, title, filter, filterIndex, optionLabel, optionItems,
                         optionSelection, flags, nullptr);
}

// Uses neither the panel nor a DialogRun, so the preview state is not touched. The choice is made
// on a copy, and dir and path change only on FL_OK; path may be null.
int fdlg_chooseDirectoryDialog(DirRecord* dir, FdlgText title, intptr_t, char* path,
                               size_t pathSize) {
    if (!dir) return FDLG_FAILED;
    WINDOW focus = xvt_scr_get_focus_vobj();
    std::string caption = textOf(title, kTitleChars);
    DirRecord chosen = *dir;
    FL_STATUS st = xvt_dm_post_dir_sel(&chosen, caption.empty() ? nullptr : caption.c_str());
    int result = FDLG_CANCELLED;
    if (st == FL_OK) {
        *dir = chosen;
        if (path && pathSize) text_copy(path, pathSize, chosen.path);
        result = FDLG_CHOSEN;
    } else if (st == FL_BAD) {
        xvt_dm_post_note("Fehler %lx", FDLG_ERR_CHOICE_TOO_LONG);
        result = FDLG_FAILED;
    }
    if (focus && xvt_vobj_is_valid(focus)) ui_activateWindow(focus);
    return result;
}

void fdlg_showPath(WINDOW panel) {
    char path[SZ_PATH + SZ_FNAME];
    xvt_fdlg_get_path(panel, path, sizeof path);
    if (std::strchr(path, '.'))
        if (char* slash = std::strrchr(path, '/')) *slash = 0;
    xvt_vobj_set_title(xvt_win_get_ctl(panel, FDLG_ID_PATH), path);
}

// The cases mostly note in the run what is wanted, and makePreview after the switch acts on it in
// one place. For accept and cancel a non-zero answer keeps the dialog open, either until a load
// has ended or because a file is not to be replaced.
long fdlg_fileDialogHook(WINDOW panel, EVENT* ep) {
    DialogRun* run = runOf(panel);
    if (!run) return 0;
    long answer = 0;
    switch (ep->type) {
        case E_CREATE:
            makeControls(panel, *run);
            break;
        case E_USER:
            if (ep->v.user.id == XVT_FDLG_SELECTION) {
                run->due = nameGiven(panel);
                fdlg_showPath(panel);
            } else if (ep->v.user.id == XVT_FDLG_ACCEPT) {
                // The load comes first: the question about replacing is put only when OK can
                // really go through, not while it is held back.
                answer = command(panel, run->holdOk);
                if (!answer && run->save) answer = confirmReplace(panel);
            } else if (ep->v.user.id == XVT_FDLG_CANCEL) {
                answer = command(panel, run->holdCancel);
            }
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == FDLG_ID_OPTIONS)
                run->options.selection = xvt_list_get_sel_index(ep->v.ctl.ci.win);
            else if (ep->v.ctl.id == FDLG_ID_PREVIEW_CHECK)
                togglePreview(panel, *run);
            break;
        case E_TIMER:
            // stopTimer sets the id to 0, so a late tick of a stopped timer no longer matches and
            // is dropped.
            if (ep->v.timer.id == fdlg_previewModule().timer) timerTick(panel, *run);
            break;
        case E_DESTROY:
            destroyed();
            // Returns past makePreview, which could otherwise start a load for a panel that is
            // going away.
            return 0;
        default:
            break;
    }
    makePreview(panel, *run);
    return answer;
}
