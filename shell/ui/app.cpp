#include "shell/ui/app.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"
#include "output/plot_state.h"
#include "resources/res_set.h"
#include "shell/ui/icon_sheet.h"
#include "shell/ui/language.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/view.h"

namespace {

AppState gApp;

// Opens one named file as a document; a name that does not fit a file record is skipped.
void openNamed(std::string_view name, int32_t mode) {
    if (name.empty() || name.size() > size_t(APP_MAX_FILE_NAME) ||
        name.find('\0') != std::string_view::npos)
        return;
    const std::string path(name);
    FILE_SPEC spec{};
    if (ui_splitPath(path.c_str(), &spec) != 0) return;
    dbg_trace("handed over: %s", path.c_str());
    if (doc_create(&spec, mode)) xvt_app_process_pending_events();
}

void watchedInstance(int, void*) {
    app_instanceCalled();
}

std::string fullPath(const char* name, const std::string& dir) {
    std::filesystem::path p(name);
    if (p.is_absolute() || dir.empty()) return p.string();
    return (std::filesystem::path(dir) / p).lexically_normal().string();
}

std::string currentDirectory() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string() : dir.string();
}

}  // namespace

AppState& app_state() {
    return gApp;
}

std::vector<std::string> app_handOverTokens(int argc, char** argv, const std::string& dir) {
    // Each argument is one token, so that a path with blanks stays one path; a relative one is
    // made full here, where it was named.
    std::vector<std::string> tokens;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && *argv[i]) tokens.push_back(fullPath(argv[i], dir));
    return tokens;
}

void app_instanceCalled() {
    // The program comes to the front, then opens what it was given.
    RCT normal;
    int show = 0;
    if (xvt_vobj_get_placement(TASK_WIN, &normal, &show) && show == XVT_SHOW_MINIMIZED)
        xvt_vobj_set_placement(TASK_WIN, &normal, XVT_SHOW_NORMAL);
    xvt_vobj_raise(TASK_WIN);
    sys_pollInstanceServer();
}

int app_installNativeHook() {
    // A later instance is heard between events, as the native hook heard its messages.
    int fd = sys_startInstanceServer(app_instanceToken, nullptr);
    if (fd >= 0) xvt_app_watch_input(fd, watchedInstance, nullptr);
    gApp.instanceFd = fd;
    return 0;
}

void app_stopInstanceServer() {
    if (gApp.instanceFd >= 0) xvt_app_unwatch_input(gApp.instanceFd);
    gApp.instanceFd = -1;
    sys_stopInstanceServer();
}

void app_instanceToken(const std::string& token, void*) {
    AppCopyData data{0, uint32_t(token.size()), token.data()};
    EVENT e{};
    e.type = E_USER;
    e.v.user.id = USER_EVENT_OPEN_FILE;
    e.v.user.ptr = &data;
    xvt_win_dispatch_event(TASK_WIN, &e);
}

int app_main(int argc, char** argv) {
    return app_run(argc, argv, app_task_win_cb);
}

int app_run(int argc, char** argv, EVENT_HANDLER taskHandler) {
    // The German set is built in; the language chosen may replace it.
    res_useBuiltinSet();
    cfg_initIdentity();
    lang_chooseLibrary();
    xvt_app_set_language(lang_toolkitLanguage());
    XVT_CONFIG config{};
    config.menu_bar_ID = RES_MENU_DOCUMENT;
    config.about_box_ID = 0;
    config.base_appl_name = cfg_productName();
    config.appl_name = cfg_productName();
    config.taskwin_title = cfg_productName();

    std::vector<std::string> files = app_handOverTokens(argc, argv, currentDirectory());
    int peer = -1;
    // Two starts at the same moment: the one that does not get to listen hands over instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sys_findRunningInstance(&peer) == SYS_INSTANCE_FOUND) {
            sys_sendToRunningInstance(peer, files);
            cfg_freeIdentity();
            return 0;
        }
        if (sys_startInstanceServer(app_instanceToken, nullptr) >= 0) break;
    }
    gApp.commandLineFiles = std::move(files);
    xvt_app_create(argc, argv, 0, taskHandler, &config);
    app_stopInstanceServer();
    return 0;
}

long app_task_win_cb(WINDOW win, EVENT* ep) {
    if (doc_windowListEvent(win, ep)) return 0;
    switch (ep->type) {
        case E_CREATE:
            app_initAll();
            app_restorePlacement();
            xvt_win_accept_files(win, USER_EVENT_DROP_FILES);
            break;
        case E_DESTROY:
            app_cleanupAll();
            break;
        case E_CLOSE:
            if (app_mayQuit(doc_module().currentDocument)) xvt_vobj_destroy(win);
            break;
        case E_COMMAND:
            menu_dispatchCommand(win, int32_t(ep->v.cmd.tag), ep->v.cmd.shift, ep->v.cmd.control);
            break;
        case E_QUIT:
            if (!ep->v.quit.query)
                xvt_app_destroy();
            else if (app_mayQuit(doc_module().currentDocument))
                xvt_app_allow_quit();
            break;
        case E_USER:
            if (ep->v.user.id == USER_EVENT_DROP_FILES && ep->v.user.ptr) {
                const auto* files = static_cast<const XVT_DROPPED_FILES*>(ep->v.user.ptr);
                for (int i = 0; i < files->count; ++i)
                    if (files->names[i]) openNamed(files->names[i], DOC_CREATE_DROPPED);
            } else if (ep->v.user.id == USER_EVENT_OPEN_FILE && ep->v.user.ptr) {
                const auto* data = static_cast<const AppCopyData*>(ep->v.user.ptr);
                if (data->lpData) openNamed({data->lpData, data->cbData}, DOC_CREATE_OPEN);
            }
            break;
        default:
            break;
    }
    return 0;
}

int16_t app_mayQuit(Document* current) {
    BusRecordHeader quit{};
    quit.tag = BUSREC_QUIT;
    quit.size = 16;
    quit.document = current;
    if (!plot_askStopJob(current)) return 0;
    if (!doc_closeAll()) return 0;
    // The documents are closed first: a listener's refusal leaves the program without them.
    return message_send(MSG_APP_QUERY_QUIT, reinterpret_cast<intptr_t>(&quit), 0) >= 0 ? 1 : 0;
}

namespace {

const char* const kPlacementKeys[] = {"FENSTER_POS_LINKS", "FENSTER_POS_OBEN", "FENSTER_POS_RECHTS",
                                      "FENSTER_POS_UNTEN", "FENSTER_SHOW"};

bool screenSize(int* width, int* height) {
    *width = int(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WIDTH));
    *height = int(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HEIGHT));
    return *width > 0 && *height > 0;
}

// Without a stored placement the frame is made tall enough that a new document window, which
// takes two thirds of it, shows the whole column of the tallest tool set; the screen bounds it.
void defaultPlacement(int screenWidth, int screenHeight) {
    constexpr int kTallestToolSet = 15;  // the point-edit tools
    // A document window's title, bar and scroll bar; the frame's title and menu bar.
    constexpr int kDocumentExtra = 60, kFrameExtra = 60;
    const int document = kTallestToolSet * VIEW_TOOL_ROW + kDocumentExtra;
    const int height = std::min(screenHeight, document * 3 / 2 + kFrameExtra);
    const int width = std::min(screenWidth, std::max(800, height * 4 / 3));
    const RCT r{short((screenHeight - height) / 2), short((screenWidth - width) / 2),
                short((screenHeight + height) / 2), short((screenWidth + width) / 2)};
    xvt_vobj_set_placement(TASK_WIN, &r, XVT_SHOW_NORMAL);
}

}  // namespace

void app_savePlacement() {
    int width, height;
    if (!screenSize(&width, &height)) return;
    const char* section = cfg_iniSection();
    RCT r{};
    int show = 0;
    if (!xvt_vobj_get_placement(TASK_WIN, &r, &show)) {
        r.left = short(width * 0.1);
        r.top = short(height * 0.1);
        r.right = short(width * 0.9);
        r.bottom = short(height * 0.9);
    }
    const int32_t values[] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i)
        ini_putInt(section, kPlacementKeys[i], values[i]);
    if (show) ini_putInt(section, kPlacementKeys[4], show);
}

void app_restorePlacement() {
    int width, height;
    if (!screenSize(&width, &height)) return;
    const char* section = cfg_iniSection();
    int32_t values[5];
    for (int i = 0; i < 5; ++i)
        if (ini_getInt(section, kPlacementKeys[i], &values[i], 0) != 0)
            return defaultPlacement(width, height);
    RCT r{short(values[1]), short(values[0]), short(values[3]), short(values[2])};
    xvt_vobj_set_placement(TASK_WIN, &r, values[4]);
}

void ui_initHandleSize() {
    if (!gApp.globals) return;
    const int width = gApp.globals->screen.right;
    const int32_t half = width > 800 ? 4 : width > 640 ? 3 : 2;
    gApp.globals->handleX = half;
    gApp.globals->handleY = half;
}

void app_loadToolIcons() {
    app_freeToolIcons();
    gApp.toolIcons = ctl_newIconSheet(400, 28, 28);
}

void app_freeToolIcons() {
    ctl_freeIconSheet(gApp.toolIcons);
    gApp.toolIcons = nullptr;
}
