/*
 * Lets the user pick files by type in the platform's file dialog, preview them and delete them.
 * fdlg_deleteFilesCmd must run first, because it builds the state in gModule that the other steps
 * share; fdlg_deleteFilesDialogInit then turns its rows into the dialog's type list and posts the
 * dialog. From there fdlg_deleteHook receives the panel's events and hands them to the helpers: a
 * selection leads to a preview, OK to fdlg_deleteSelected and the per-file deletion. The current
 * row decides how a file is drawn and which way it is deleted. Image previews run in the
 * background and are polled by a timer.
 */
#include "shell/ui/delete_files.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "core/app_identity.h"
#include "core/array.h"
#include "core/debug_trace.h"
#include "core/settings_access.h"
#include "core/ui/ui_messages.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "exchange/bitmap.h"
#include "fonts/font_manager.h"
#include "fonts/ui/font_choosers.h"
#include "platform/text.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"
#include "exchange/ui/file_dialog.h"
#include "exchange/ui/file_preview.h"

namespace {

enum : int {
    RES_STR_TITLE = 2347,
    RES_STR_CONFIRM = 2348,
    RES_STR_CAPTION = 2349,
    RES_STR_DELETE = 2350,
    RES_STR_NO_WARNING = 2351,
    RES_STR_QUIT = 2352,
    RES_STR_NAME_LABEL = 2353,
    RES_STR_TYPE_LABEL = 2354,
    RES_STR_LOOK_IN = 2355,
    RES_STR_PREVIEW = 2359,
    RES_STR_DOCUMENTS = 2360,
    RES_STR_BITMAPS = 2362,
    RES_STR_PATH = 2364,
};

// Settings section holding "Type" and "SHOWPREVIEW", written in destroyed() and read back by
// fdlg_deleteFilesCmd.
constexpr char kSection[] = "DelFiles";
constexpr long kPollMs = 100;

// The panel, in pixels: the path line, the switches, the preview pane and its bar.
constexpr short kPanelWidth = 240;
constexpr short kPanelHeight = 240;
// The rectangles are in the order top, left, bottom, right, so this label is 16 high and 44 wide.
constexpr RCT kPathLabel{0, 0, 16, 44};
constexpr RCT kPath{0, 46, 16, 240};
constexpr RCT kNoWarning{22, 0, 38, 160};
constexpr RCT kCheck{44, 0, 60, 117};
constexpr RCT kPane{66, 0, 200, 142};
constexpr RCT kBar{208, 0, 230, 142};

DeleteFilesModule gModule;

// A string missing from the resources gives an empty text, so callers need no failure path of
// their own.
std::string resText(int id) {
    char buf[256];
    return res_getString(id, buf, sizeof buf) ? std::string(buf) : std::string();
}

DeleteFilesState* stateOf() {
    return gModule.state;
}

// currentRow counts from 1, so 1 gives rows[0]; 0 or a number beyond the rows gives null, which
// callers must test. The pointer goes into s.rows and holds only while no row is appended.
const DeleteFilesRow* currentRow(const DeleteFilesState& s) {
    const int32_t i = s.currentRow - 1;
    return i >= 0 && size_t(i) < s.rows.size() ? &s.rows[size_t(i)] : nullptr;
}

// A directory setting of the program section as text ("" when there is none).
void readDirectory(const char* key, char* out, size_t size) {
    // The output is emptied first, so a missing setting or a failed conversion leaves "" and the
    // dialog then sets no start folder for that row.
    DirRecord dir{};
    out[0] = 0;
    if (ini_getDirectory(cfg_iniSection(), key, &dir, nullptr) != 0) return;
    char text[SZ_PATH + 1];
    if (xvt_fsys_convert_dir_to_str(&dir, text, sizeof text)) text_copy(out, size, text);
}

DeleteFilesRow makeRow(const char* description, const char* pattern, const char* directory,
                       int32_t kind) {
    DeleteFilesRow row{};
    text_copy(row.description, sizeof row.description, description);
    text_copy(row.pattern, sizeof row.pattern, pattern);
    text_copy(row.directory, sizeof row.directory, directory);
    row.kind = kind;
    return row;
}

// Only the font kind maps to the font list; any other kind gives the logo list, so callers pass
// just the font and logo kinds.
int32_t listOf(int32_t kind) {
    return kind == DELETE_KIND_FONT ? FONT_LIST_FONTS : FONT_LIST_LOGOS;
}

// The type list: each row's description and pattern, the last blanks dropped.
std::string typeList(const DeleteFilesState& s) {
    // Each row's text ends with the '|' of its pattern, which is why the lines can be joined
    // without a separator: "Text" with "(*.FNT)|*.FNT|" gives "Text (*.FNT)|*.FNT|". The image row
    // carries its whole filter in the description and has an empty pattern, so the blank added
    // between the two is what gets dropped there. The order of the rows must stay as it is, since
    // the dialog's filter index is currentRow - 1.
    std::string out;
    for (const DeleteFilesRow& row : s.rows) {
        std::string line = std::string(row.description) + " " + row.pattern;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
    }
    return out;
}

// A relative name is looked up in the shown folder, an absolute one is taken as it stands. The
// error code overload makes a path that does not exist answer false instead of throwing.
bool isDirectoryOf(const std::string& folder, const std::string& name) {
    std::error_code ec;
    std::filesystem::path p(name);
    if (p.is_relative()) p = std::filesystem::path(folder) / p;
    return std::filesystem::is_directory(p, ec);
}

std::string folderOf(WINDOW panel) {
    char folder[SZ_PATH + 1];
    xvt_fdlg_get_directory(panel, folder, sizeof folder);
    return folder;
}

// --- preview -----------------------------------------------------------------------------------

WINDOW pane() {
    // The pane belongs to the preview module's record; a handle that is no longer valid becomes
    // NULL_WIN, which drawPreview and showPreview take as nothing to do.
    WINDOW p = fdlg_previewModule().previewPane;
    return xvt_vobj_is_valid(p) ? p : NULL_WIN;
}

// Zero means that no timer runs, so a second call does nothing and drawPreview can tell whether it
// has to create one.
void stopTimer(DeleteFilesState& s) {
    if (s.timer) xvt_timer_destroy(s.timer);
    s.timer = 0;
}

// A font or a logo drawn from its name ("Stern.LGO" -> "Stern").
void drawFontPreview(const DeleteFilesRow& row, std::string name) {
    const int32_t list = listOf(row.kind);
    const char* ext = row.kind == DELETE_KIND_FONT ? ".FNT" : ".LGO";
    // The extension is searched in an upper-case copy so that "Stern.lgo" matches too; the
    // position found also fits the name itself, because the copy has the same length and the name
    // keeps its own case.
    std::string upper = name;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (size_t at = upper.rfind(ext); at != std::string::npos) name.resize(at);
    // Fonts use kind 1, logos ask the font manager; an answer of 0 or less falls back to
    // FONT_PREVIEW_SYMBOL in the drawing call below.
    const int kind = row.kind == DELETE_KIND_FONT ? 1 : font_probeFile(list, name.c_str(), "");
    char text[64];
    text_copy(text, sizeof text, name.c_str());
    WINDOW p = pane();
    // The pane is reset before the font is opened, so a font that cannot be opened does not leave
    // the previous file's picture standing.
    fdlg_drawPreview(p, nullptr);
    FontHandle* font = font_open(list, text, row.description, 0);
    if (!font) return;
    font_drawPreview(p, 1, FDLG_ID_PANE, font, row.kind == DELETE_KIND_FONT ? "Aa" : "a",
                     kind > 0 ? kind : FONT_PREVIEW_SYMBOL);
    font_close(font);
}

void drawPreview(WINDOW panel, DeleteFilesState& s, const std::vector<std::string>& names) {
    const DeleteFilesRow* row = currentRow(s);
    WINDOW p = pane();
    if (!row || !p || !s.preview || names.empty()) return;
    // A background preview still running is finished first, so that it cannot mix with the one
    // about to be drawn.
    if (fdlg_previewBusy()) fdlg_finishPreview();
    if (names.size() > 1) {
        fdlg_drawPreview(p, nullptr);  // the cross: several files
        return;
    }
    const std::string path = folderOf(panel) + "/" + names.front();
    switch (row->kind) {
        case DELETE_KIND_FONT:
        case DELETE_KIND_LOGO:
            drawFontPreview(*row, names.front());
            break;
        case DELETE_KIND_DOCUMENT: {
            // The returned bitmap is owned here and freed once drawn; null is passed on to the
            // drawing call like an empty preview.
            auto* bmp = static_cast<BitmapHandle*>(doc_previewHook(path.c_str(), 0));
            fdlg_drawPreview(p, bmp);
            if (bmp) bmp_free(bmp);
            break;
        }
        default: {
            PreviewRequest request{};
            if (!fdlg_requestFromPath(path.c_str(), panel, &request)) {
                fdlg_drawPreview(p, nullptr);
                break;
            }
            // Images are only started here; the result is fetched by the E_TIMER case of
            // fdlg_deleteHook. One timer serves successive requests, so a running one is kept and
            // not created twice.
            fdlg_startPreview(&request);
            if (!s.timer) s.timer = xvt_timer_create(panel, kPollMs);
            break;
        }
    }
}

void showPreview(WINDOW panel, DeleteFilesState& s, bool on) {
    // The switch is stored even when there is no pane, since destroyed() saves it. Switching off
    // also hides the progress bar; switching on leaves the bar as it is.
    s.preview = on ? 1 : 0;
    if (WINDOW p = pane()) xvt_vobj_set_visible(p, on);
    if (!on)
        if (WINDOW bar = xvt_win_get_ctl(panel, FDLG_ID_PROGRESS)) xvt_vobj_set_visible(bar, false);
}

void makeControls(WINDOW panel, DeleteFilesState& s) {
    std::string path = resText(RES_STR_PATH);
    xvt_ctl_create(WC_TEXT, &kPathLabel, path.empty() ? "Pfad" : path.c_str(), panel, 0, 0,
                   FDLG_ID_PATH_LABEL);
    xvt_ctl_create(WC_TEXT, &kPath, "", panel, 0, 0, FDLG_ID_PATH);
    xvt_ctl_create(WC_CHECKBOX, &kNoWarning, resText(RES_STR_NO_WARNING).c_str(), panel, 0, 0,
                   FDLG_ID_NO_WARNING);
    WINDOW check = xvt_ctl_create(WC_CHECKBOX, &kCheck, resText(RES_STR_PREVIEW).c_str(), panel, 0,
                                  0, FDLG_ID_PREVIEW_CHECK);
    xvt_ctl_set_checked(check, s.preview != 0);
    FilePreviewModule& m = fdlg_previewModule();
    // The pane starts invisible and is shown by showPreview further down if the stored switch says
    // so. It has to exist before the frame, which is created inside it.
    m.previewPane =
        xvt_win_create(W_PLAIN, &kPane, "", 0, panel, WSF_INVISIBLE, EM_ALL, nullptr, 0);
    // Fonts and logos draw into the pane at this frame.
    RCT whole{0, 0, short(kPane.bottom - kPane.top), short(kPane.right - kPane.left)};
    if (m.previewPane) xvt_ctl_create(WC_FRAME, &whole, "", m.previewPane, 0, 0, FDLG_ID_PANE);
    xvt_ctl_create(WC_PROGRESS, &kBar, "", panel, CTL_FLAG_INVISIBLE, 0, FDLG_ID_PROGRESS);
    showPreview(panel, s, s.preview != 0);
    const DeleteFilesRow* row = currentRow(s);
    xvt_fdlg_set_look_in_enabled(panel, row && row->kind == DELETE_KIND_DOCUMENT);
    // previewDialog is written under the module's lock, here and in destroyed(), and only after
    // the controls exist.
    std::lock_guard<std::mutex> hold(m.lock);
    m.previewDialog = panel;
}

// The row's folder shown, the name box empty, OK disabled.
void changeType(WINDOW panel, DeleteFilesState& s) {
    // While this is set, selection events raised by the calls below only refresh the path line,
    // and OK deletes nothing; otherwise clearing the name or changing the folder would be taken
    // for a choice by the user.
    s.typeChanging = true;
    const int index = xvt_fdlg_get_filter(panel);
    // The dialog counts its types from 0, the state from 1: index 2 becomes row 3. A negative
    // index keeps the row as it was.
    if (index >= 0) s.currentRow = index + 1;
    const DeleteFilesRow* row = currentRow(s);
    if (!row) return;
    xvt_fdlg_set_look_in_enabled(panel, row->kind == DELETE_KIND_DOCUMENT);
    if (row->directory[0]) xvt_fdlg_set_directory(panel, row->directory);
    xvt_fdlg_set_name(panel, "");
    xvt_fdlg_set_ok_enabled(panel, false);
    s.typeChanging = false;
}

void selectionChanged(WINDOW panel, DeleteFilesState& s) {
    fdlg_showPath(panel);
    if (s.typeChanging) return;
    const std::vector<std::string> names = fdlg_selectedNames(panel);
    drawPreview(panel, s, names);
    // The first selection change after a deletion only uses up this flag. fdlg_confirmAndDelete
    // has disabled OK by then, and it stays disabled until the user selects something again.
    if (s.justDeleted)
        s.justDeleted = false;
    else
        xvt_fdlg_set_ok_enabled(panel, !names.empty());
}

// OK: a typed folder is opened by the dialog itself; files are deleted and the dialog stays.
long accept(WINDOW panel, DeleteFilesState& s) {
    // The background preview is ended before anything is deleted, as it may be working on a file
    // in the selection.
    if (fdlg_previewBusy()) fdlg_finishPreview();
    const std::vector<std::string> names = fdlg_selectedNames(panel);
    // Returning 0 leaves the event to the dialog, which opens the folder; the 1 below keeps the
    // dialog from closing.
    if (names.size() == 1 && isDirectoryOf(folderOf(panel), names.front())) return 0;
    if (!s.typeChanging) fdlg_deleteSelected(panel);
    return 1;
}

void destroyed(DeleteFilesState& s) {
    // The running preview and its timer are ended before the pane and dialog handles are cleared,
    // because both still refer to them. The state itself is not freed here; fdlg_freeDeleteState
    // does that.
    fdlg_finishPreview();
    stopTimer(s);
    ini_putInt(kSection, "Type", s.currentRow);
    ini_putInt(kSection, "SHOWPREVIEW", s.preview);
    FilePreviewModule& m = fdlg_previewModule();
    m.previewPane = NULL_WIN;
    std::lock_guard<std::mutex> hold(m.lock);
    m.previewDialog = NULL_WIN;
}

}  // namespace

DeleteFilesModule& fdlg_deleteModule() {
    return gModule;
}

int fdlg_countFilterPatterns(const char* text) {
    int n = 0;
    for (const char* p = text; p && *p; ++p)
        n += *p == '(';
    return n;
}

bool fdlg_buildAllFormatsFilter(char* dest, size_t size, const char* text, int n) {
    std::string patterns;
    const char* p = text;
    // Each round moves p behind the next '(' and takes the text up to ')', or the rest if none
    // follows. With n = 2, "A (*.X)|*.X|B (*.Y;*.Z)|" gives "*.X;*.Y;*.Z". Fewer than n
    // parentheses end the loop early.
    for (int i = 0; i < n && p && (p = std::strchr(p, '(')); ++i) {
        const char* end = std::strchr(++p, ')');
        const std::string one = end ? std::string(p, end) : std::string(p);
        if (!patterns.empty()) patterns += ';';
        patterns += one;
    }
    const std::string out = resText(RES_STR_BITMAPS) + " (" + patterns + ")|" + patterns + "|";
    // The 1 is for the terminating zero; a result that does not fit leaves dest untouched.
    if (!dest || out.size() + 1 > size) return false;
    text_copy(dest, size, out.c_str());
    return true;
}

int fdlg_driverFilterToPattern(char* dest, size_t size, const char* driverFilter) {
    if (!dest || !driverFilter) return -10;
    std::string collected;
    const char* p = driverFilter;
    // Entries are split at ';' and cut at the comma, and those without a '.' are skipped:
    // "*.FNT,0x000F;ABC,1;*.PFB,2" collects "*.FNT;*.PFB" and gives "(*.FNT;*.PFB)|*.FNT;*.PFB|".
    // An entry without a comma ends the scan, and what was collected before it is kept.
    while (*p) {
        const char* semi = std::strchr(p, ';');
        const std::string entry = semi ? std::string(p, semi) : std::string(p);
        const size_t comma = entry.find(',');
        if (comma == std::string::npos) break;
        const std::string pattern = entry.substr(0, comma);
        if (pattern.find('.') != std::string::npos) {
            if (!collected.empty()) collected += ';';
            collected += pattern;
        }
        if (!semi) break;
        p = semi + 1;
    }
    const std::string out = "(" + collected + ")|" + collected + "|";
    if (out.size() + 1 > size) return -10;
    text_copy(dest, size, out.c_str());
    return 0;
}

int fdlg_addDirectoryRows(const DynArray* dirs, DeleteFilesState* state, const char* pattern,
                          int32_t kind) {
    if (!dirs || !state) return 0;
    int added = 0;
    for (int32_t i = 0; i < dirs->count; ++i) {
        FontDirEntry e{};
        // The entry is read before its flags are tested; one that cannot be read is skipped and
        // not counted.
        if (arr_get(dirs, i, &e) != 0 || (e.flags & FONT_DIR_PSEUDO)) continue;
        state->rows.push_back(makeRow(e.displayName, pattern, e.path, kind));
        ++added;
    }
    return added;
}

int fdlg_deleteFilesCmd() {
    // A state left from an earlier run is freed first, so at most one exists and pointers into the
    // old one must not be kept.
    fdlg_freeDeleteState();
    auto* s = new (std::nothrow) DeleteFilesState;
    if (!s) return -10;
    gModule.state = s;
    int32_t value = 0;
    ini_getInt(kSection, "SHOWPREVIEW", &value, 0);
    s->preview = value ? 1 : 0;

    char filters[BMP_FILTER_TEXT_SIZE];
    bmp_getFilterText(filters);
    // The last byte is forced to zero because the text is scanned as a C string next.
    filters[sizeof filters - 1] = 0;
    s->imagePatterns = fdlg_countFilterPatterns(filters);

    // The rows are built in a fixed order: fonts, logos, documents, images. "Type" stores a
    // position in this order, so changing it would make a stored value select another type.
    const int32_t kinds[2] = {DELETE_KIND_FONT, DELETE_KIND_LOGO};
    for (int32_t kind : kinds) {
        char driverFilter[256] = {};
        font_appendFileFilter(listOf(kind), driverFilter);
        driverFilter[sizeof driverFilter - 1] = 0;
        char pattern[255] = "";
        fdlg_driverFilterToPattern(pattern, sizeof pattern, driverFilter);
        // One pattern per kind is shared by the rows of that list; they differ in name and
        // directory.
        const int n = fdlg_addDirectoryRows(font_getDirList(listOf(kind)), s, pattern, kind);
        (kind == DELETE_KIND_FONT ? s->fontRows : s->logoRows) = n;
    }

    readDirectory("DOCDIR", s->documentDir, sizeof s->documentDir);
    char pattern[64];
    const std::string ext = cfg_documentExtension();
    snprintf(pattern, sizeof pattern, "(*.%s)|*.%s|", ext.c_str(), ext.c_str());
    s->rows.push_back(
        makeRow(resText(RES_STR_DOCUMENTS).c_str(), pattern, s->documentDir, DELETE_KIND_DOCUMENT));
    readDirectory("BMPDIR", s->imageDir, sizeof s->imageDir);
    char images[255] = "";
    fdlg_buildAllFormatsFilter(images, sizeof images, filters, s->imagePatterns);
    // The description already holds the complete filter with its patterns, hence the empty
    // pattern.
    s->rows.push_back(makeRow(images, "", s->imageDir, DELETE_KIND_IMAGE));

    ini_getInt(kSection, "Type", &value, 0);
    s->currentRow = value == 0 ? 1 : value;
    // The number of directories can differ between runs: with 3 font and 2 logo directories there
    // are 7 rows, so a stored 8 falls back to 1, and the stored value is corrected as well.
    if (s->currentRow < 1 || size_t(s->currentRow) > s->rows.size()) {
        s->currentRow = 1;
        ini_putInt(kSection, "Type", 1);
    }
    text_copy(s->confirmText, sizeof s->confirmText, resText(RES_STR_CONFIRM).c_str());
    text_copy(s->confirmCaption, sizeof s->confirmCaption, resText(RES_STR_CAPTION).c_str());
    return 0;
}

int fdlg_deleteFilesDialogInit() {
    DeleteFilesState* s = stateOf();
    if (!s) return 0;
    // The listener is registered just for the time the dialog runs and is removed right after the
    // call that posts it.
    fdlg_registerProgressListener();
    const std::string types = typeList(*s);
    const DeleteFilesRow* row = currentRow(*s);
    FileSpec start{};
    if (row && row->directory[0]) xvt_fsys_convert_str_to_dir(row->directory, &start.dir);
    // These strings are locals because the dialog record holds only pointers into them; they must
    // live until xvt_dm_post_file_open returns.
    const std::string title = resText(RES_STR_TITLE), ok = resText(RES_STR_DELETE),
                      quit = resText(RES_STR_QUIT), name = resText(RES_STR_NAME_LABEL),
                      type = resText(RES_STR_TYPE_LABEL), lookIn = resText(RES_STR_LOOK_IN);
    XVT_FILE_DLG d{};
    d.title = title.c_str();
    d.filter = types.empty() ? nullptr : types.c_str();
    d.filter_index = s->currentRow - 1;
    d.ok_text = ok.c_str();
    d.cancel_text = quit.c_str();
    d.name_label = name.c_str();
    d.type_label = type.c_str();
    d.look_in_label = lookIn.c_str();
    // From here on the panel's events reach fdlg_deleteHook, which finds the state through gModule
    // and not through panel_data.
    d.panel_eh = fdlg_deleteHook;
    d.panel_data = 0;
    d.panel_width = kPanelWidth;
    d.panel_height = kPanelHeight;
    d.multi_select = true;
    xvt_dm_post_file_open(&start, &d);
    fdlg_unregisterProgressListener();
    return 0;
}

// Deleting null is allowed, so this may be called without a state or twice; the pointer is cleared
// so that the hook and the dialog start find nothing.
int fdlg_freeDeleteState() {
    delete gModule.state;
    gModule.state = nullptr;
    return 0;
}

std::vector<std::string> fdlg_selectedNames(WINDOW panel) {
    char text[4096];
    xvt_fdlg_get_name(panel, text, sizeof text);
    // Quotation marks separate the names; a piece that is empty or one blank is none.
    for (char* p = text; *p; ++p)
        if (*p == '"') *p = '*';
    std::vector<std::string> names;
    if (!text[0]) return names;
    std::string all = text;
    size_t from = 0;
    while (from <= all.size()) {
        size_t star = all.find('*', from);
        if (star == std::string::npos) star = all.size();
        std::string piece = all.substr(from, star - from);
        if (!piece.empty() && piece != " ") names.push_back(piece);
        // After the last piece this lies one beyond the text's length, which ends the loop.
        from = star + 1;
    }
    return names;
}

int fdlg_countSelected(WINDOW panel) {
    char text[4096];
    xvt_fdlg_get_name(panel, text, sizeof text);
    if (!text[0]) return 0;
    const size_t n = fdlg_selectedNames(panel).size();
    // A text that yields no names, such as a single blank, still counts as 1; only an empty box
    // gives 0.
    return n ? int(n) : 1;
}

int fdlg_confirmAndDelete(WINDOW panel, int noWarning, int count) {
    DeleteFilesState* s = stateOf();
    if (!s) return 0;
    bool yes = true;
    if (!noWarning) {
        std::string question = s->confirmText;
        // With a count of 3, "%i" is replaced by "3" here; the finished question is then passed as
        // an argument to "%s", so other percent signs in it are not read as formats.
        if (size_t at = question.find("%i"); at != std::string::npos)
            question.replace(at, 2, std::to_string(count));
        yes = ui_askYesNo(0, "%s", question.c_str()) == 1;
    }
    // OK is disabled whatever the answer; a later selection change enables it again.
    xvt_fdlg_set_ok_enabled(panel, false);
    if (!yes) return 0;
    const DeleteFilesRow* row = currentRow(*s);
    const std::string folder = folderOf(panel);
    // The names are read from the box again, so it must not be emptied before this loop;
    // fdlg_deleteSelected does that afterwards.
    for (const std::string& name : fdlg_selectedNames(panel)) {
        if (!row) break;
        if (row->kind == DELETE_KIND_FONT || row->kind == DELETE_KIND_LOGO) {
            // The font manager takes the name without its extension: "Stern.LGO" is deleted as
            // "Stern", with the row's description naming the directory entry.
            const std::string base = name.substr(0, name.find('.'));
            const int deleted =
                font_deleteFile(listOf(row->kind), base.c_str(), row->description, 0);
            // A failure is shown to the user and the loop goes on with the next name.
            if (const std::string why = font_deleteFailureText(deleted); !why.empty())
                docsvc_showText(why.c_str());
        } else {
            // The folder the dialog shows: the user may have gone to another one.
            fdlg_recycleFile(panel, name.c_str(), folder.c_str());
        }
    }
    // Set before fdlg_deleteSelected empties the name box, so the selection change this may raise
    // is already covered.
    s->justDeleted = true;
    return 1;
}

int fdlg_deleteSelected(WINDOW panel) {
    const int noWarning = xvt_ctl_is_checked(xvt_win_get_ctl(panel, FDLG_ID_NO_WARNING)) ? 1 : 0;
    const int count = fdlg_countSelected(panel);
    if (count > 0) fdlg_confirmAndDelete(panel, noWarning, count);
    xvt_fdlg_set_name(panel, "");
    return 0;
}

int fdlg_recycleFile(WINDOW, const char* name, const char* directory) {
    if (!name || !*name) return -10;
    std::string path = directory ? directory : "";
    // The separator is added only where the folder lacks it: "C:/x" and "C:/x/" both lead to
    // "C:/x/name".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    fdlg_deleteToRecycleBin(path.c_str());
    return 0;
}

int fdlg_deleteToRecycleBin(const char* path) {
    if (!path || !*path) return FDLG_E_EMPTY_PATH;
    if (xvt_fsys_move_to_trash(path)) return 0;
    dbg_trace("fdlg_deleteToRecycleBin : %s not moved to the trash", path);
    return FDLG_E_NOT_DELETED;
}

long fdlg_deleteHook(WINDOW panel, EVENT* ep) {
    // Without a state the event is left to the dialog, as the handlers below need one.
    DeleteFilesState* s = stateOf();
    if (!s) return 0;
    switch (ep->type) {
        case E_CREATE:
            makeControls(panel, *s);
            break;
        case E_USER:
            switch (ep->v.user.id) {
                case XVT_FDLG_SELECTION:
                    selectionChanged(panel, *s);
                    break;
                case XVT_FDLG_TYPE_CHANGE:
                    changeType(panel, *s);
                    break;
                case XVT_FDLG_ACCEPT:
                    return accept(panel, *s);
                case XVT_FDLG_CANCEL:
                    if (fdlg_previewBusy()) fdlg_finishPreview();
                    break;
                default:
                    break;
            }
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == FDLG_ID_NO_WARNING) {
                // The handler toggles the boxes itself by setting the opposite of the current
                // mark; fdlg_deleteSelected reads this one straight from the control, so it is not
                // kept in the state.
                WINDOW box = ep->v.ctl.ci.win;
                xvt_ctl_set_checked(box, !xvt_ctl_is_checked(box));
            } else if (ep->v.ctl.id == FDLG_ID_PREVIEW_CHECK) {
                WINDOW box = ep->v.ctl.ci.win;
                const bool on = !xvt_ctl_is_checked(box);
                xvt_ctl_set_checked(box, on);
                showPreview(panel, *s, on);
                // Files selected while the preview was off have not been drawn, so the current
                // selection is drawn now.
                if (on) drawPreview(panel, *s, fdlg_selectedNames(panel));
            }
            break;
        case E_TIMER:
            // The timer keeps ticking every 100 ms until a finished preview has been taken, then
            // it is stopped; the next image creates a new one.
            if (ep->v.timer.id == s->timer && fdlg_takePreviewMail()) stopTimer(*s);
            break;
        case E_DESTROY:
            destroyed(*s);
            break;
        default:
            break;
    }
    return 0;
}
