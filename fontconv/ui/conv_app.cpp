/*
 * Runs the converter's windows, from start-up to the conversion of a queue of font and logo files.
 * The task window's E_CREATE leads to conv_init, which prepares the modules and opens the main
 * dialog; that dialog's handler fills the queue, and the start command hands it to conv_runQueue.
 * The queue and its list box are kept in step by index: entry i belongs to line i, so a change to
 * one must be made to the other. The window state in gUi and the converter state from conv_state()
 * are shared by the handlers. Events are also processed in the middle of a run, so a handler can
 * be entered while conv_runQueue is still on the stack.
 */
#include "fontconv/ui/conv_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/list.h"
#include "core/system.h"
#include "exchange/ui/bitmap_picture.h"
#include "exchange/ui/file_dialog.h"
#include "fontconv/conv_queue.h"
#include "fontconv/converter.h"
#include "fontconv/type1.h"
#include "platform/dirs.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"

namespace {

// The windows' part of the program-wide state.
struct ConvUiModule {
    // NULL_WIN while there is no main dialog; conv_runQueue looks at it again between files to
    // notice that the program is being quit.
    WINDOW mainDialog = NULL_WIN;
    XVT_FNTID listFont = nullptr;
    // True from the start of conv_runQueue to its end. It refuses a second start and a language
    // change, both of which can arrive through the events processed during the run.
    bool running = false;
    bool placed = false;  // the main dialog was put in its place in the task window
};
ConvUiModule gUi;

// What the rename dialog shows and answers.
struct RenameRequest {
    char source[256];
    // Goes in as the suggested name and comes back as the edited one; it is written only when the
    // first button is pressed.
    char destination[256];
    int16_t type;
    // 1 after the first button, 0 after the second or after closing the dialog.
    int16_t result;
    char button1[256];
    char button2[256];
    char prompt[256];
};

struct YesNoRequest {
    std::string question;
    // Nonzero: button 1 means yes. Zero: the titles are swapped and button 1 means no.
    int yesFirst;
    int answer;
};

// The E_CLOSE branch of conv_main_dlg_cb compares with this value, so that taking down the dialog
// does not end the program from there.
constexpr int16_t kRebuilding = 4711;  // eventArgument while the dialog is rebuilt

// Accepts a null dialog, so callers can ask for a control after the dialog is gone and test the
// result once.
WINDOW ctl(WINDOW dlg, int id) {
    return dlg ? xvt_win_get_ctl(dlg, id) : NULL_WIN;
}

// A string that cannot be loaded comes back empty, so callers can use the result without a null
// check.
std::string loadString(int number) {
    char buf[256];
    return conv_loadString(number, buf, sizeof buf) ? buf : "";
}

// The converter's menu texts mark their mnemonic with '~'; the menus of the GUI layer with '&'.
std::string menuText(int number) {
    std::string s = loadString(number);
    for (char& c : s)
        if (c == '~') c = '&';
    return s;
}

bool hasSelection(WINDOW list) {
    return list && xvt_list_get_sel_index(list) >= 0;
}

void showCount(WINDOW dlg, int id, int n) {
    // Sixteen bytes are enough for every int: the longest, with its sign, takes 11 characters and
    // the terminator. Shorter counts are padded on the left to five places, 42 becoming three
    // blanks and "42".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5d", n);
    xvt_vobj_set_title(ctl(dlg, id), buf);
}

void enable(WINDOW dlg, int id, bool on) {
    if (WINDOW c = ctl(dlg, id)) xvt_vobj_set_enabled(c, on);
}

void refreshLabels(WINDOW dlg) {
    const ConverterState& st = conv_state();
    xvt_vobj_set_title(ctl(dlg, CONV_ID_SOURCE_LABEL), conv_dirLabel(st.sourceDirText).c_str());
    xvt_vobj_set_title(ctl(dlg, CONV_ID_FONTS_LABEL), conv_dirLabel(st.fontsDirText).c_str());
    xvt_vobj_set_title(ctl(dlg, CONV_ID_LOGOS_LABEL), conv_dirLabel(st.logosDirText).c_str());
}

// The buttons that depend on the lists, and the queue's count.
void refreshButtons(WINDOW dlg) {
    if (!dlg) return;
    const int n = conv_queueCount();
    showCount(dlg, CONV_ID_QUEUE_COUNT, n);
    enable(dlg, CONV_ID_CANCEL, n > 0);
    // During a run the selection marks the entry being converted. Going on from here would let it
    // enable Add Selected and Remove Selected again, which setRunning has locked.
    if (gUi.running) return;
    enable(dlg, CONV_ID_ADD_SELECTED, hasSelection(ctl(dlg, CONV_ID_SOURCE_LIST)));
    const bool queued = hasSelection(ctl(dlg, CONV_ID_QUEUE_LIST));
    enable(dlg, CONV_ID_REMOVE_SELECTED, queued);
    enable(dlg, CONV_ID_RENAME, queued);
}

void clearQueue(WINDOW dlg) {
    // Entries and lines go together; clearing one without the other would leave indexes that point
    // at the wrong file.
    conv_queueClear();
    if (WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST)) xvt_list_clear(q);
}

// Refills the source list, which empties the queue.
void refreshSourceList(WINDOW dlg) {
    WINDOW list = ctl(dlg, CONV_ID_SOURCE_LIST);
    if (!list) return;
    const std::vector<std::string> names =
        conv_listFiles(conv_state().sourceDirText, false, {".INX", ".SPT", ".AFM"});
    xvt_list_suspend(list);
    xvt_list_clear(list);
    for (const std::string& name : names)
        xvt_list_add(list, -1, name.c_str());
    xvt_list_resume(list);
    showCount(dlg, CONV_ID_SOURCE_COUNT, int(names.size()));
    // Queue entries were appended with their index in the old source list, and a run joins their
    // names with the current source directory. Neither fits once the list is refilled.
    clearQueue(dlg);
}

// The queue list has no replace: its lines are written anew, the line at index replaced by
// line, or left out when line is null; the selection stays with its lines.
void rewriteLines(WINDOW q, int index, const std::string* line) {
    std::vector<std::string> lines;
    std::vector<bool> sel;
    char buf[512];
    for (int i = 0; i < xvt_list_count_all(q); ++i) {
        // A line left out drops its selection flag too, since both vectors grow together. With A,
        // B and C, C selected and index 1 removed, the vectors hold A, C and false, true, so C is
        // selected again at its new index 1.
        if (i == index && !line) continue;
        lines.push_back(i == index ? *line : std::string(xvt_list_get_elt(q, i, buf, sizeof buf)));
        sel.push_back(xvt_list_is_sel(q, i));
    }
    xvt_list_suspend(q);
    xvt_list_clear(q);
    for (size_t i = 0; i < lines.size(); ++i) {
        xvt_list_add(q, -1, lines[i].c_str());
        if (sel[i]) xvt_list_set_sel(q, int(i), true);
    }
    xvt_list_resume(q);
}

void rebuildLine(WINDOW dlg, int index) {
    // Call this after the queue entry has been changed: the line is built from what the queue now
    // holds, not from what the user typed. The index must be the same in the queue and the list.
    QueueEntry e{};
    WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST);
    if (!q || !conv_queueGet(index, &e)) return;
    const std::string line = conv_queueLine(e.source, e.destination, conv_entryType(e));
    rewriteLines(q, index, &line);
}

// Later entries and lines move down by one. A loop that removes must therefore run backwards, or
// stay on the same index afterwards as conv_runQueue does.
void removeLine(WINDOW dlg, int index) {
    conv_queueRemove(index);
    if (WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST)) rewriteLines(q, index, nullptr);
}

// A run shows Cancel and locks the buttons that change the queue or the directories.
void setRunning(WINDOW dlg, bool running) {
    // The flag is changed even without a dialog, since a run can end after the dialog was
    // destroyed. It must also be changed before refreshButtons, which stops early while it is set.
    gUi.running = running;
    if (!dlg) return;
    xvt_vobj_set_visible(ctl(dlg, CONV_ID_CANCEL), running);
    for (int id : {CONV_ID_SET_SOURCE, CONV_ID_SET_FONTS, CONV_ID_DEFAULT_FONTS, CONV_ID_SET_LOGOS,
                   CONV_ID_DEFAULT_LOGOS, CONV_ID_ADD_ALL, CONV_ID_ADD_SELECTED, CONV_ID_REMOVE_ALL,
                   CONV_ID_REMOVE_SELECTED})
        enable(dlg, id, !running);
    if (!running) refreshButtons(dlg);
}

// The directory choice; true with the chosen directory (ending in '/') in text.
bool chooseDirectory(char* text, size_t size) {
    DirRecord dir{};
    // The text passed in is where the dialog starts; if it is no usable directory, the start
    // directory of the program is taken. The text stays as it was unless a directory is chosen.
    if (!xvt_fsys_convert_str_to_dir(text, &dir) &&
        !xvt_fsys_convert_str_to_dir(conv_state().startDir.c_str(), &dir))
        return false;
    const std::string title = loadString(10);
    char chosen[SZ_PATH];
    if (fdlg_chooseDirectoryDialog(&dir, fdlg_text(title.c_str()), 0, chosen, sizeof chosen) !=
        FDLG_CHOSEN)
        return false;
    text_copy(text, size, conv_withSeparator(chosen));
    return true;
}

// The AFM file of a Type 1 font that lies elsewhere: the open dialog on dir with "*.afm", titled
// and filtered with the converter's AFM texts; true with the chosen file's full path.
bool locateAfm(const std::string& dir, std::string* chosen) {
    // conv_init installs this as the locator of the Type 1 module, so it opens in the middle of a
    // conversion. A false result means that no file was chosen or that a directory could not be
    // converted.
    FileSpec spec{};
    if (!xvt_fsys_convert_str_to_dir(dir.c_str(), &spec.dir)) return false;
    // The name field carries the pattern into the dialog and the chosen file name out of it, which
    // is then appended to the folder.
    text_copy(spec.name, sizeof spec.name, "*.afm");
    const std::string title = loadString(5), filter = loadString(13);
    int32_t filterIndex = 0;
    const int rc =
        fdlg_openDialog(&spec, fdlg_text(title.c_str()), fdlg_text(filter.c_str()), &filterIndex,
                        FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, nullptr, nullptr);
    xvt_app_process_pending_events();
    if (rc != FDLG_CHOSEN) return false;
    char folder[SZ_PATH];
    if (!xvt_fsys_convert_dir_to_str(&spec.dir, folder, sizeof folder)) return false;
    *chosen = conv_withSeparator(folder) + spec.name;
    return true;
}

// The main dialog stands in the task window's client area, below its menu bar, and the task
// window is made to hold it: a dialog over the menu bar would hide "Start Conversion". The size
// is set when the dialog is made; the place once both show, when the menu bar has its height.
void placeInTaskWindow(WINDOW dlg, bool resizeTask) {
    if (!TASK_WIN || !xvt_vobj_is_valid(TASK_WIN)) return;
    RCT client{}, outer{};
    xvt_vobj_get_client_rect(dlg, &client);
    xvt_vobj_get_outer_rect(dlg, &outer);
    PNT corner{0, 0};
    xvt_vobj_translate_points(dlg, SCREEN_WIN, &corner, 1);
    // The frame is the distance from the outer rectangle to the client corner in screen
    // coordinates. A client corner at v 130, h 104 in an outer rectangle from 100, 100 gives a top
    // of 30 and a side of 4.
    const int frameTop = corner.v - outer.top, frameSide = corner.h - outer.left;
    constexpr int kMargin = 8;
    // Room for the menu bar, which may not have its height yet when the window first shows.
    constexpr int kMenuRoom = 30;
    // The two modes do different halves of the work: with resizeTask the task window is sized and
    // the dialog stays where it is; without it only the dialog moves.
    if (resizeTask) {
        RCT task{};
        xvt_vobj_get_client_rect(TASK_WIN, &task);
        PNT at{0, 0};
        xvt_vobj_translate_points(TASK_WIN, SCREEN_WIN, &at, 1);
        const int width = client.right + 2 * frameSide + 2 * kMargin;
        // For a client area of 600 by 400 with a frame top of 30 and sides of 4, the width is 600
        // + 8 + 16 = 624 and the height 400 + 30 + 4 + 16 + 30 = 480.
        const int height = client.bottom + frameTop + frameSide + 2 * kMargin + kMenuRoom;
        // The larger of the present and the needed size is taken, so a task window that is already
        // big enough does not shrink. Its client corner stays in place.
        RCT r{at.v, at.h, short(at.v + std::max<int>(task.bottom, height)),
              short(at.h + std::max<int>(task.right, width))};
        xvt_vobj_move(TASK_WIN, &r);
        return;
    }
    // The rectangle given to the move is that of the client area, so the frame is added to the
    // margin; otherwise title bar and border would reach into the space left for the menu.
    PNT at{short(kMargin + kMenuRoom + frameTop), short(kMargin + frameSide)};
    xvt_vobj_translate_points(TASK_WIN, SCREEN_WIN, &at, 1);
    // On a small screen the dialog keeps its size and moves left rather than being cut.
    const long screenWidth = xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WIDTH);
    // On a screen 800 wide, a client area of 600 at h 300 with sides of 4 would end at 904. It
    // moves to 800 - 600 - 4 = 196 and its frame ends at 800. If the dialog is wider than the
    // screen, the left side stays visible.
    if (screenWidth > 0 && at.h + client.right + frameSide > screenWidth)
        at.h = short(std::max<long>(frameSide, screenWidth - client.right - frameSide));
    RCT place{at.v, at.h, short(at.v + client.bottom), short(at.h + client.right)};
    xvt_vobj_move(dlg, &place);
}

// Handlers run inside this call and may destroy the main dialog. Window handles fetched before it
// must be checked again before they are used.
void processPending() {
    xvt_app_process_pending_events();
}

// The rename dialog on a request; its result.
int runRename(RenameRequest* req) {
    // The modal dialog is finished when the create call returns, so the request can live on the
    // caller's stack. Clearing the result first makes a dialog that never opened count as the
    // second button.
    req->result = 0;
    conv_createDialog(W_MODAL, CONV_DLG_RENAME, conv_rename_dlg_cb, reinterpret_cast<long>(req));
    return req->result;
}

// b1, b2 and prompt are string numbers for loadString, not control ids. The caller thereby gives
// the same dialog its meaning: a plain rename, or the question about an existing destination.
void fillRequest(RenameRequest* req, const QueueEntry& e, int b1, int b2, int prompt) {
    *req = RenameRequest{};
    text_copy(req->source, sizeof req->source, e.source);
    text_copy(req->destination, sizeof req->destination, e.destination);
    req->type = int16_t(conv_entryType(e));
    text_copy(req->button1, sizeof req->button1, loadString(b1));
    text_copy(req->button2, sizeof req->button2, loadString(b2));
    text_copy(req->prompt, sizeof req->prompt, loadString(prompt));
}

// Adapts conv_drawProgress to the callback of conv_convertFile; the unused pointer is the null
// that conv_runQueue passes along.
void progressOfRun(int percent, void*) {
    conv_drawProgress(percent);
}

}  // namespace

WINDOW conv_mainDialog() {
    return gUi.mainDialog;
}

char* conv_loadString(int number, char* buf, int size) {
    // The string at the current offset comes first, the one from 1000 on is the fallback. With an
    // offset of 2000, number 51 is looked up as 2051 and then as 1051. The result is null when
    // both are missing.
    if (res_getString(conv_state().stringOffset + number, buf, size)) return buf;
    return res_getString(number + 1000, buf, size);
}

WINDOW conv_createDialog(WIN_TYPE kind, int number, EVENT_HANDLER handler, long data) {
    // Like the strings, a dialog is looked up at the current offset first, and its plain number is
    // the fallback. The data value becomes the window data that the handlers read back as their
    // request pointer.
    int rid = conv_state().dialogOffset + number;
    if (!res_findDialog(rid)) rid = number;
    return xvt_dlg_create_res(kind, rid, EM_ALL, handler, data);
}

void conv_settings(WINDOW task, int language) {
    // -1 stands for the saved language: the settings are loaded and their language then takes the
    // same path as one chosen from the menu.
    if (language == -1) {
        conv_loadSettings();
        language = conv_state().language;
    }
    conv_setLanguage(language);
    const ConverterState& st = conv_state();
    // Without a task window there is no menu to update, but the language has been set by now.
    if (!task) return;
    const std::pair<long, int> titles[] = {{CONV_M_START, 51},
                                           {CONV_M_QUIT, 52},
                                           {CONV_M_FILE, 50},
                                           {CONV_M_EDIT, 60},
                                           {CONV_M_LANGUAGE, 70}};
    for (auto [tag, number] : titles)
        xvt_menu_set_item_title(task, tag, menuText(number).c_str());
    // The language menu tags must be consecutive and in the order of the language numbers, since a
    // tag is taken as CONV_M_ENGLISH plus the number. conv_doMenuCommand does the reverse.
    for (long tag = CONV_M_ENGLISH; tag <= CONV_M_DUTCH; ++tag)
        xvt_menu_set_item_checked(task, tag, tag == CONV_M_ENGLISH + st.language);
}

void conv_openMainDialog() {
    conv_createDialog(W_MODELESS, CONV_DLG_MAIN, conv_main_dlg_cb, 0);
}

void conv_init(WINDOW task) {
    ConverterState& st = conv_state();
    // Made before the main dialog, whose E_CREATE gives this font to its controls.
    gUi.listFont = xvt_font_create();
    xvt_font_set_family(gUi.listFont, "fixed");
    xvt_font_set_style(gUi.listFont, XVT_FS_NONE);
    xvt_font_set_size(gUi.listFont, 8);
    char cwd[CONV_DIR_CHARS];
    // If the working directory cannot be read, or is longer than the buffer, the program starts at
    // the root directory.
    st.startDir = conv_withSeparator(::getcwd(cwd, sizeof cwd) ? cwd : "/");
    text_copy(st.sourceDirText, sizeof st.sourceDirText, st.startDir);
    list_initModule();
    arr_initModule();
    // The converters' temp files lie in the private temp directory: holding its lock keeps a
    // starting main program from sweeping them.
    sys_initTempDirectory();
    dir_lockTemp([] {});
    // The queue must exist before the main dialog opens, because filling the source list in its
    // E_CREATE clears the queue.
    conv_queueCreate();
    conv_setAfmLocator(locateAfm);
    conv_setLogoPreview(bmp_writeLogoPreview);
    conv_settings(task, -1);
    // The target directories are read before the dialog opens, since its labels are written from
    // them on creation. 1 asks for the fonts directory and 2 for the logos directory.
    text_copy(st.fontsDirText, sizeof st.fontsDirText, conv_readTargetDir(1));
    text_copy(st.logosDirText, sizeof st.logosDirText, conv_readTargetDir(2));
    conv_openMainDialog();
}

void conv_cleanup() {
    if (gUi.mainDialog && xvt_vobj_is_valid(gUi.mainDialog)) {
        // The program is already ending here, so the dialog must not ask for that a second time
        // when it goes.
        conv_state().eventArgument = kRebuilding;
        xvt_vobj_destroy(gUi.mainDialog);
    }
    gUi.mainDialog = NULL_WIN;
    conv_queueDestroy();
    conv_resetType1();
    // Destroyed after the dialog, whose controls were using it.
    if (gUi.listFont) xvt_font_destroy(gUi.listFont);
    gUi.listFont = nullptr;
    // Must come before conv_resetState, which discards the state that is being saved.
    conv_saveSettings();
    arr_cleanupModule();
    list_cleanupModule();
    dir_unlockTemp();
    conv_resetState();
    gUi = ConvUiModule{};
}

void conv_doMenuCommand(WINDOW task, long command) {
    if (command == CONV_M_START) {
        conv_runQueue(task);
    } else if (command == CONV_M_QUIT) {
        if (gUi.mainDialog) {
            conv_state().eventArgument = kRebuilding;
            WINDOW dlg = gUi.mainDialog;
            // The handle is cleared before the window goes, so that a run still on the stack finds
            // no dialog and stops instead of starting the next file.
            gUi.mainDialog = NULL_WIN;
            xvt_vobj_destroy(dlg);
            conv_state().eventArgument = 0;
        }
        xvt_app_destroy();
    } else if (command >= CONV_M_ENGLISH && command <= CONV_M_DUTCH) {
        // Refused during a run, because conv_runQueue holds handles of this dialog's controls. The
        // dialog is built anew to get its texts in the other language, and that also empties the
        // queue.
        if (!gUi.mainDialog || gUi.running) return;
        conv_state().eventArgument = kRebuilding;
        WINDOW dlg = gUi.mainDialog;
        gUi.mainDialog = NULL_WIN;
        xvt_vobj_destroy(dlg);
        // Put back before the new dialog opens; otherwise closing that one would no longer end the
        // program.
        conv_state().eventArgument = 0;
        conv_settings(task, int(command - CONV_M_ENGLISH));
        conv_openMainDialog();
    }
}

long conv_task_win_cb(WINDOW win, EVENT* ep) {
    switch (ep->type) {
        case E_CREATE:
            conv_init(win);
            break;
        case E_DESTROY:
            // Cleaning up hangs on the destruction of the task window, so closing it and quitting
            // from the menu both pass through here.
            conv_cleanup();
            break;
        case E_CLOSE:
            xvt_app_destroy();
            break;
        case E_COMMAND:
            conv_doMenuCommand(win, ep->v.cmd.tag);
            break;
        default:
            break;
    }
    return 0;
}

int conv_main(int argc, char** argv) {
    return conv_run(argc, argv, conv_task_win_cb);
}

int conv_run(int argc, char** argv, EVENT_HANDLER taskHandler) {
    // The resources are chosen before the application starts: the menu bar is named by its
    // resource number, and the strings and dialogs are needed as soon as the task window is
    // created.
    res_useSet(&res_glyphmill);
    XVT_CONFIG config{};
    config.menu_bar_ID = CONV_MENU_BAR;
    config.about_box_ID = 0;
    config.base_appl_name = "GLYPHMILL";
    config.appl_name = "glyphmill";
    config.taskwin_title = "Kalvio Converter";
    xvt_app_create(argc, argv, 0, taskHandler, &config);
    return 0;
}

void conv_drawProgress(int percent) {
    ConverterState& st = conv_state();
    // -1 redraws the stored value instead of setting one. With 40 stored, a call with -1 shows 40
    // again; to hide the bar, a caller first stores -1 in the state and then calls with -1.
    if (percent != -1) st.progressPercent = int16_t(percent);
    WINDOW dlg = gUi.mainDialog;
    if (dlg) {
        const bool shown = st.progressPercent >= 0;
        xvt_vobj_set_visible(ctl(dlg, CONV_ID_PROGRESS_FRAME), shown);
        if (WINDOW bar = ctl(dlg, CONV_ID_PROGRESS)) {
            xvt_vobj_set_visible(bar, shown);
            if (shown) {
                xvt_pbar_set_range(bar, 0, 100);
                xvt_pbar_set_pos(bar, st.progressPercent);
            }
        }
    }
    // Keeps the window alive and lets Cancel and keys in during a conversion.
    processPending();
}

long conv_yesno_dlg_cb(WINDOW win, EVENT* ep) {
    auto* req = reinterpret_cast<YesNoRequest*>(xvt_vobj_get_data(win));
    if (!req) return 0;
    if (ep->type == E_CREATE) {
        xvt_vobj_set_title(ctl(win, CONV_ID_YESNO_TEXT), req->question.c_str());
        if (!req->yesFirst) {
            // The default button then answers no.
            char a[64], b[64];
            xvt_vobj_get_title(ctl(win, 1), a, sizeof a);
            xvt_vobj_get_title(ctl(win, 2), b, sizeof b);
            xvt_vobj_set_title(ctl(win, 1), b);
            xvt_vobj_set_title(ctl(win, 2), a);
        }
    } else if (ep->type == E_CONTROL && (ep->v.ctl.id == 1 || ep->v.ctl.id == 2)) {
        const bool first = ep->v.ctl.id == 1;
        // The answer is yes when the button's place agrees with yesFirst. With yesFirst 1, button
        // 1 gives 1 and button 2 gives 0; with yesFirst 0, button 1 gives 0 and button 2 gives 1.
        req->answer = first == bool(req->yesFirst) ? 1 : 0;
        xvt_vobj_destroy(win);
    } else if (ep->type == E_CLOSE) {
        // The answer keeps the 0 it started with, so closing the dialog means no.
        xvt_vobj_destroy(win);
    }
    return 0;
}

int conv_askYesNo(int yesFirst, const char* format, const char* argument) {
    YesNoRequest req{"", yesFirst, 0};
    const std::string f = format ? format : "";
    // Only the first %s takes the argument: the question is no format for anything else.
    const size_t at = f.find("%s");
    // "Replace %s?" with "a.fnt" finds the mark at 8 and gives "Replace a.fnt?". A percent sign
    // inside the argument stays plain text. Without a mark the argument is not used, and null
    // pointers count as empty text.
    req.question = at == std::string::npos
                       ? f
                       : f.substr(0, at) + (argument ? argument : "") + f.substr(at + 2);
    conv_createDialog(W_MODAL, CONV_DLG_YESNO, conv_yesno_dlg_cb, reinterpret_cast<long>(&req));
    return req.answer;
}

long conv_rename_dlg_cb(WINDOW win, EVENT* ep) {
    auto* req = reinterpret_cast<RenameRequest*>(xvt_vobj_get_data(win));
    if (!req) return 0;
    if (ep->type == E_CREATE) {
        req->result = 0;
        xvt_vobj_set_title(ctl(win, 1), req->button1);
        xvt_vobj_set_title(ctl(win, 2), req->button2);
        xvt_vobj_set_title(ctl(win, CONV_ID_RENAME_PROMPT), req->prompt);
        const ConverterType* t = conv_type(req->type);
        xvt_vobj_set_title(ctl(win, CONV_ID_RENAME_TYPE), t ? t->longName : "");
        xvt_vobj_set_title(ctl(win, CONV_ID_RENAME_SOURCE), req->source);
        xvt_vobj_set_title(ctl(win, CONV_ID_RENAME_EDIT), req->destination);
    } else if (ep->type == E_CONTROL && ep->v.ctl.id == 1) {
        // The edited name is read before the window is destroyed, as the control goes with it.
        xvt_vobj_get_title(ctl(win, CONV_ID_RENAME_EDIT), req->destination,
                           int(sizeof req->destination));
        req->result = 1;
        xvt_vobj_destroy(win);
    } else if ((ep->type == E_CONTROL && ep->v.ctl.id == 2) || ep->type == E_CLOSE) {
        // The caller decides what 0 means: conv_renameEntry leaves the entry as it is,
        // conv_runQueue takes it out of the queue.
        req->result = 0;
        xvt_vobj_destroy(win);
    }
    return 0;
}

void conv_queueAdd(WINDOW dlg, bool all) {
    WINDOW src = ctl(dlg, CONV_ID_SOURCE_LIST);
    WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST);
    if (!src || !q) return;
    const int n = xvt_list_count_all(src);
    if (n == 0 || (!all && !hasSelection(src))) return;
    const std::string dir = conv_withSeparator(conv_state().sourceDirText);
    xvt_list_suspend(q);
    char name[256];
    for (int i = 0; i < n; ++i) {
        if (!all && !xvt_list_is_sel(src, i)) continue;
        // While the files are examined the source count serves as a progress display, running from
        // 1 up to the number of lines; after the loop it shows the total again.
        showCount(dlg, CONV_ID_SOURCE_COUNT, i + 1);
        xvt_list_get_elt(src, i, name, sizeof name);
        const int type = conv_detectType((dir + name).c_str());
        if (type == CONV_TYPE_UNKNOWN) {
            // An unknown file is reported only when the user picked it; adding the whole directory
            // passes over such files silently.
            if (!all) xvt_dm_post_note("%s%s", loadString(11).c_str(), name);
            continue;
        }
        // No line is added when the queue does not take the file, which keeps both at the same
        // length. The entry is read back because its destination name is set by the queue, not
        // here.
        if (conv_queueAppend(i, name, type)) {
            QueueEntry e{};
            conv_queueGet(conv_queueCount() - 1, &e);
            xvt_list_add(q, -1, conv_queueLine(e.source, e.destination, type).c_str());
        }
    }
    xvt_list_resume(q);
    showCount(dlg, CONV_ID_SOURCE_COUNT, n);
}

void conv_queueRemoveLines(WINDOW dlg, bool all) {
    WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST);
    if (!q || conv_queueCount() == 0 || (!all && !hasSelection(q))) return;
    if (all) {
        clearQueue(dlg);
        return;
    }
    // Backwards, so that a removal does not shift lines still to be checked: with 1 and 3
    // selected, removing 3 leaves 1 where it was. rewriteLines keeps the remaining selection, on
    // which the next check depends.
    for (int i = xvt_list_count_all(q) - 1; i >= 0; --i)
        if (xvt_list_is_sel(q, i)) removeLine(dlg, i);
}

void conv_renameEntry(WINDOW dlg) {
    WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST);
    if (!q) return;
    // Each selected line gets its own dialog in turn. Rebuilding a line keeps its index and the
    // selection, so the loop can go on after a rename.
    for (int i = 0; i < xvt_list_count_all(q); ++i) {
        QueueEntry e{};
        if (!xvt_list_is_sel(q, i) || !conv_queueGet(i, &e)) continue;
        RenameRequest req;
        fillRequest(&req, e, 7, 2, 9);
        if (runRename(&req) == 1) {
            conv_queueSetDestination(i, req.destination);
            rebuildLine(dlg, i);
        }
    }
}

void conv_runQueue(WINDOW task) {
    ConverterState& st = conv_state();
    WINDOW dlg = gUi.mainDialog;
    // The start command can arrive again through the events handled during a run, so a second run
    // is refused here.
    if (gUi.running || !dlg) return;
    // Cleared at the start, because a key or the Cancel button also sets it outside a run, and the
    // conversions would then be skipped.
    st.cancelRequested = 0;
    setRunning(dlg, true);
    int n = conv_queueCount();
    if (task) xvt_menu_set_item_enabled(task, CONV_M_START, false);
    for (char* text : {st.sourceDirText, st.fontsDirText, st.logosDirText})
        text_copy(text, CONV_DIR_CHARS, conv_withSeparator(text));
    // The selection is used from here on to mark the entry being converted, so the user's own is
    // removed first.
    if (WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST))
        for (int i = 0; i < xvt_list_count_all(q); ++i)
            xvt_list_set_sel(q, i, false);

    // Pass 1: every destination that exists is renamed, skipped or kept to be overwritten.
    for (int i = 0; i < n;) {
        QueueEntry e{};
        if (!conv_queueGet(i, &e)) break;
        const int type = conv_entryType(e);
        const char* target = conv_typeIsFont(type) ? st.fontsDirText : st.logosDirText;
        UniqueFd existing(::open(conv_destinationPath(target, e.destination, type).c_str(),
                                 O_RDONLY | O_CLOEXEC));
        if (existing.valid()) {
            // The file was opened only to learn that it exists; it is closed before the dialog
            // waits for the user.
            existing.reset();
            RenameRequest req;
            fillRequest(&req, e, 1, 3, 8);
            if (runRename(&req) == 0) {
                removeLine(dlg, i);
                --n;
                // The index stays, as the next entry has moved into this place. With three entries
                // and the one at 1 skipped, n becomes 2 and the former entry 2 is examined at
                // index 1.
                continue;
            }
            // Accepting the name unchanged means that the existing file is to be overwritten, so
            // the entry stays as it is.
            if (std::strcmp(req.destination, e.destination) != 0) {
                conv_queueSetDestination(i, req.destination);
                rebuildLine(dlg, i);
            }
        }
        ++i;
    }

    // Pass 2: the conversions; a cancel is taken between files.
    WINDOW q = ctl(dlg, CONV_ID_QUEUE_LIST);
    // Quitting ends the run too: the dialog is gone.
    for (int i = 0; i < n && !st.cancelRequested && gUi.mainDialog; ++i) {
        if (q) xvt_list_set_sel(q, i, true);
        processPending();
        QueueEntry e{};
        if (!conv_queueGet(i, &e)) break;
        ConvCurrent& cur = st.current;
        text_copy(cur.source, sizeof cur.source, e.source);
        text_copy(cur.destination, sizeof cur.destination, e.destination);
        cur.type = int16_t(conv_entryType(e));
        const char* target = conv_typeIsFont(cur.type) ? st.fontsDirText : st.logosDirText;
        conv_convertFile(st.sourceDirText, target, cur.source, cur.destination, cur.type,
                         progressOfRun, nullptr);
        // The progress callback processes events, so the dialog and its list may have been
        // destroyed during the conversion.
        if (q && xvt_vobj_is_valid(q)) xvt_list_set_sel(q, i, false);
        processPending();
        // The stored value has to be reset first, since the call with -1 alone would draw the last
        // percentage again.
        st.progressPercent = -1;
        conv_drawProgress(-1);
    }
    // Uses the present handle rather than dlg, which may no longer exist; with a null handle only
    // the running flag is changed.
    setRunning(gUi.mainDialog, false);
    if (task) xvt_menu_set_item_enabled(task, CONV_M_START, true);
    processPending();
}

long conv_main_dlg_cb(WINDOW win, EVENT* ep) {
    ConverterState& st = conv_state();
    switch (ep->type) {
        case E_CREATE:
            // The handle is kept here rather than from the create call, so that events handled
            // while the dialog is being set up already find it.
            gUi.mainDialog = win;
            st.progressPercent = -1;
            st.dialogPresent = 1;
            if (gUi.listFont) {
                xvt_ctl_set_font(ctl(win, CONV_ID_QUEUE_LIST), gUi.listFont);
                xvt_ctl_set_font(ctl(win, CONV_ID_ADD_SELECTED), gUi.listFont);
            }
            xvt_vobj_set_visible(ctl(win, CONV_ID_PROGRESS_FRAME), false);
            xvt_vobj_set_visible(ctl(win, CONV_ID_PROGRESS), false);
            // A dialog rebuilt for another language takes the place of the one before.
            placeInTaskWindow(win, !gUi.placed);
            refreshLabels(win);
            refreshSourceList(win);
            refreshButtons(win);
            break;
        case E_FOCUS:
            if (ep->v.active.active) {
                // The first activation places the dialog, once. Later ones leave it where the user
                // has moved it.
                if (!gUi.placed) placeInTaskWindow(win, false);
                gUi.placed = true;
                conv_drawProgress(-1);
                st.dialogPresent = 1;
            }
            break;
        case E_CLOSE:
            st.dialogPresent = 0;
            if (st.eventArgument != kRebuilding) {
                // Cleared before the application is ended, so that conv_cleanup does not destroy
                // the same dialog again.
                gUi.mainDialog = NULL_WIN;
                xvt_vobj_destroy(win);
                xvt_app_destroy();
            }
            break;
        case E_DESTROY:
            st.dialogPresent = 0;
            if (gUi.mainDialog == win) gUi.mainDialog = NULL_WIN;
            break;
        case E_CHAR:
            st.cancelRequested = 1;
            break;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            // The list box part of the control data is read only after the type check, because it
            // is valid for list boxes alone.
            const bool dbl = ep->v.ctl.ci.type == WC_LBOX && ep->v.ctl.ci.v.lbox.dbl_click;
            switch (id) {
                case CONV_ID_CANCEL:
                    st.cancelRequested = 1;
                    break;
                case CONV_ID_ADD_SELECTED:
                case CONV_ID_ADD_ALL:
                    conv_queueAdd(win, id == CONV_ID_ADD_ALL);
                    break;
                case CONV_ID_REMOVE_SELECTED:
                case CONV_ID_REMOVE_ALL:
                    conv_queueRemoveLines(win, id == CONV_ID_REMOVE_ALL);
                    xvt_vobj_raise(win);
                    break;
                case CONV_ID_RENAME:
                    conv_renameEntry(win);
                    break;
                case CONV_ID_SOURCE_LIST:
                    if (dbl) conv_queueAdd(win, false);
                    break;
                case CONV_ID_QUEUE_LIST:
                    if (dbl) conv_queueRemoveLines(win, false);
                    break;
                case CONV_ID_SET_SOURCE:
                    if (chooseDirectory(st.sourceDirText, sizeof st.sourceDirText)) {
                        conv_settings(TASK_WIN, st.language);
                        refreshLabels(win);
                        // Choosing another source directory also empties the queue, because the
                        // refill of the list does.
                        refreshSourceList(win);
                    }
                    break;
                case CONV_ID_SET_FONTS:
                case CONV_ID_SET_LOGOS: {
                    char* text = id == CONV_ID_SET_FONTS ? st.fontsDirText : st.logosDirText;
                    if (chooseDirectory(text, CONV_DIR_CHARS)) refreshLabels(win);
                    break;
                }
                case CONV_ID_DEFAULT_FONTS:
                    text_copy(st.fontsDirText, sizeof st.fontsDirText, conv_readTargetDir(1));
                    refreshLabels(win);
                    break;
                case CONV_ID_DEFAULT_LOGOS:
                    text_copy(st.logosDirText, sizeof st.logosDirText, conv_readTargetDir(2));
                    refreshLabels(win);
                    break;
                default:
                    break;
            }
            // The action may have processed events in which this dialog was closed, so its buttons
            // are updated only while it is still the main dialog.
            if (gUi.mainDialog == win) refreshButtons(win);
            break;
        }
        default:
            break;
    }
    return 0;
}
