/*
 * Keeps one process-wide host record and, through it, finds, starts, serves and stops plug-in
 * libraries. Start-up fills the service table and then loads every candidate file; each library is
 * opened, asked to initialise, checked for admission and only then listed and given a bus
 * listener. From there control runs two ways: bus messages go through the listener to the
 * plug-in's entry function, and plug-in calls come back through the service function to a group
 * handler. Nearly every function here depends on the record's started flag, so it is set before
 * loading and cleared after unloading.
 */
#include "shell/plug_host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/ui_commands.h"
#include "document/plugin_object.h"
#include "output/ui/plot_services.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "shell/host_services.h"
#include "shell/plug_data.h"
#include "shell/ui/language.h"
#include "shell/ui/menus.h"
#include "shell/ui/plug_info.h"

namespace {

// The anchor of the Help menu's group, and the item's text.
constexpr int32_t kInfoAnchor = 23;
constexpr int RES_STR_MODULE_INFO = 2339;

PluginHost gModule{};

PluginEntry* entryOf(ListNode* node) {
    return static_cast<PluginEntry*>(list_payload(node));
}

// The directory of MODULEDIR, then modules/ beside the program. A MODULEDIR that is not an
// absolute path is left out: it would name a different place for every current directory.
std::vector<std::string> moduleDirectories() {
    // The order decides id conflicts: the first library admitted keeps the id, so one in MODULEDIR
    // wins over one with the same id in modules/.
    std::vector<std::string> dirs;
    char stored[255];
    ini_getString(cfg_iniSection(), "MODULEDIR", stored, sizeof stored, "");
    std::string dir = path_fromWindows(stored);
    if (!dir.empty() && dir[0] == '/')
        dirs.push_back(dir);
    else if (!dir.empty())
        dbg_trace("WIN_PLUG: MODULEDIR '%s' is not an absolute path", stored);
    std::string program = sys_programDir();
    if (!program.empty()) dirs.push_back(path_join(program, "modules"));
    return dirs;
}

// The shared objects of a directory, in name order; none when it cannot be read.
std::vector<std::string> libraryFiles(const std::string& dir) {
    std::vector<std::string> files;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return files;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // The size test drops a file named just ".so". "a.so" passes, while "a.so.1" does not, as
        // the suffix must come last.
        if (name.size() <= 3 || !name.ends_with(".so")) continue;
        std::string path = path_join(dir, name);
        struct stat st;
        // stat follows symbolic links, so a link to a library counts as a regular file, while a
        // directory named "x.so" is left out.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    ::closedir(d);
    // readdir gives no defined order. Sorting makes the loading order, and with it the winner of
    // an id conflict within a directory, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

bool isAdmittedModule(const void* module) {
    for (ListNode* n = list_first(gModule.plugins); n; n = list_next(n))
        if (entryOf(n)->module == module) return true;
    return false;
}

// Ends a library that has already been started with PLUG_OP_INIT but is not kept. The exit call
// must come before the close, because its code lies in the library. A plug-in that declined gets
// PLUG_OP_EXIT too. The reason is handed through so that callers can return it directly.
int32_t refuse(PlugEntryFunction entry, void* module, int32_t reason) {
    entry(PLUG_OP_EXIT, 0, 0);
    lib_close(module);
    return reason;
}

// The admission of a library that answered PLUG_OP_INIT: 0, or why it is refused.
int32_t admission(int32_t answer, const PlugInitRecord& record, std::string_view file,
                  std::string_view name) {
    // Only the low 16 bits count: an answer of 0x10000 is non-zero as a whole but still declines.
    if ((answer & 0xFFFF) == 0) return PLUG_E_DECLINED;
    if (plug_findEntry(record.id)) {
        std::string note = "WIN_PLUG: id-conflict " + std::to_string(record.id) + ": '" +
                           std::string(file) + "' '" + std::string(name) + "'";
        dbg_trace("%s", note.c_str());
        plug_postNote(note.c_str());
        return PLUG_E_ID_CONFLICT;
    }
    // Testing the range after the conflict loses nothing: every listed id has passed this test, so
    // a lower id cannot match one. An id left at 0 ends here.
    if (record.id < PLUG_ID_MIN) return PLUG_E_ID_RANGE;
    return 0;
}

// The "Modulinfo..." command: the module information dialog.
int moduleInfoCommand(const UiCommandCall&) {
    if (gModule.started) plug_moduleInfoDialog(plug_moduleInfoRows(gModule.plugins));
    return UI_CMD_DONE;
}

}  // namespace

PluginHost* plug_host() {
    return gModule.started ? &gModule : nullptr;
}

int32_t plugModule_init() {
    if (gModule.started) return 0;
    gModule = PluginHost{};
    // Must precede plug_loadAll, which refuses to run on a host that is not started, as does
    // plug_hostService when a plug-in calls it during its INIT.
    gModule.started = true;
    dbg_trace("WIN_PLUG: plugModule_init");
    gModule.serviceFunction = plug_hostService;
    // The index is the group number, code >> 8: SVC_DOC_WINDOW, 0xC07, goes to entry 12. The table
    // is filled before loading because a plug-in may call services from its INIT. Entry 17 stays
    // null, so its codes answer SVC_UNSERVED.
    gModule.groupHandlers[0] = svc_data_dispatch;
    gModule.groupHandlers[1] = svc_dlg_dispatch;
    gModule.groupHandlers[2] = svc_out_dispatch;
    gModule.groupHandlers[3] = svc_menu_dispatch;
    gModule.groupHandlers[4] = svc_bar_dispatch;
    gModule.groupHandlers[5] = svc_win_dispatch;
    gModule.groupHandlers[6] = svc_sys_dispatch;
    gModule.groupHandlers[7] = svc_doc_dispatch;
    gModule.groupHandlers[8] = svc_obj_dispatch;
    gModule.groupHandlers[9] = svc_mem_dispatch;
    gModule.groupHandlers[10] = svc_job_dispatch;
    gModule.groupHandlers[11] = svc_undo_dispatch;
    gModule.groupHandlers[12] = svc_docQuery_dispatch;
    gModule.groupHandlers[13] = svc_attr_dispatch;
    gModule.groupHandlers[14] = svc_colourTable_dispatch;
    gModule.groupHandlers[15] = svc_image_dispatch;
    gModule.groupHandlers[16] = svc_plot_dispatch;
    gModule.groupHandlers[18] = svc_pluginObjects_request;
    plug_loadAll();
    if (list_query(gModule.plugins, LIST_Q_COUNT) > 0) {
        // "Modulinfo..." behind the Help menu's "I&nfo...".
        char text[255];
        res_getString(RES_STR_MODULE_INFO, text, sizeof text);
        gModule.infoCommand = int16_t(menu_insertAtAnchor(TASK_WIN, kInfoAnchor, text, 0));
        if (gModule.infoCommand) {
            xvt_menu_set_item_enabled(TASK_WIN, gModule.infoCommand, true);
            const UiCommand info{gModule.infoCommand, 0, moduleInfoCommand};
            ui_registerCommands(&info, 1);
        }
    }
    dbg_trace("WIN_PLUG: plugModule_init ok");
    return 0;
}

int32_t plugModule_cleanup() {
    if (!gModule.started) return 0;
    dbg_trace("WIN_PLUG: plugModule_cleanup");
    // The record is reset only after this call, so plug-ins can still use the host's services
    // while they handle PLUG_OP_EXIT.
    plug_unloadAll(gModule.plugins);
    gModule.plugins = nullptr;
    if (gModule.infoCommand) ui_unregisterCommand(gModule.infoCommand);
    gModule = PluginHost{};
    dbg_trace("WIN_PLUG: plugModule_cleanup ok");
    return 0;
}

int32_t plug_loadAll() {
    if (!gModule.started) return PLUG_E_HOST;
    if (!gModule.plugins) gModule.plugins = list_create(int32_t(sizeof(PluginEntry)));
    if (!gModule.plugins) return PLUG_E_LIST;
    for (const std::string& dir : moduleDirectories())
        for (const std::string& file : libraryFiles(dir))
            plug_loadFile(file);
    return 0;
}

int32_t plug_loadFile(const std::string& path) {
    if (!gModule.started || !gModule.plugins) return PLUG_E_HOST;
    if (path.empty() || path[0] != '/') {
        dbg_trace("WIN_PLUG: '%s' is not an absolute path", path.c_str());
        return PLUG_E_PATH;
    }
    std::string error;
    void* module = lib_open(path, &error);
    if (!module) {
        dbg_trace("WIN_PLUG: %s", error.c_str());
        return PLUG_E_LOAD;
    }
    // The same library a second time (MODULEDIR naming modules/, a link) is the same instance:
    // starting it again would end the admitted one.
    if (isAdmittedModule(module)) {
        lib_close(module);
        return PLUG_E_LOADED;
    }
    auto entry = reinterpret_cast<PlugEntryFunction>(lib_symbol(module, PLUG_ENTRY_NAME, &error));
    if (!entry) {
        dbg_trace("WIN_PLUG: no %s in '%s'", PLUG_ENTRY_NAME, path.c_str());
        lib_close(module);
        return PLUG_E_NO_ENTRY;
    }

    // Zeroed first, so fields the plug-in leaves alone read as 0 rather than as stray memory.
    PlugInitRecord record{};
    record.languageSet = lang_currentSet();
    int32_t answer = entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(gModule.serviceFunction),
                           reinterpret_cast<intptr_t>(&record));
    PluginEntry admitted{};
    // strnlen bounds the read to the 20 bytes of the field, in case the plug-in filled them all
    // without a terminating zero.
    text_copy(admitted.name, sizeof admitted.name,
              std::string_view(record.name, strnlen(record.name, sizeof record.name)));
    // The plug-in is not in the list yet, so the id search in admission cannot find the candidate
    // itself.
    if (int32_t reason = admission(answer, record, path_baseName(path), admitted.name))
        return refuse(entry, module, reason);

    admitted.id = record.id;
    admitted.flags = record.flags;
    admitted.version = record.version;
    admitted.entry = entry;
    admitted.module = module;
    ListNode* node = list_append(gModule.plugins, &admitted);
    if (!node) return refuse(entry, module, PLUG_E_MEMORY);
    // The listener can be registered only now, since it takes the node as its user data. It is
    // therefore stored in the node's payload and not in the local record.
    entryOf(node)->listener =
        message_register(plug_forward_listener, uint32_t(record.mask), record.priority, node);
    dbg_trace("WIN_PLUG: plugModule_init %ld '%s'", long(admitted.id), admitted.name);
    return 0;
}

int32_t plug_unloadAll(List* plugins) {
    // Takes the head anew each round, so no pointer to a removed node is kept.
    while (ListNode* node = list_first(plugins)) {
        PluginEntry* e = entryOf(node);
        // The order matters: without its listener the plug-in gets no bus message after its exit,
        // and the exit call needs the library still loaded. The entry is removed last because its
        // fields are read until then.
        message_unregister(e->listener);
        e->entry(PLUG_OP_EXIT, 0, 0);
        lib_close(e->module);
        list_remove(plugins, node);
    }
    list_destroy(plugins);
    return 0;
}

PluginEntry* plug_findEntry(int32_t id) {
    if (!gModule.started) return nullptr;
    for (ListNode* n = list_first(gModule.plugins); n; n = list_next(n))
        if (entryOf(n)->id == id) return entryOf(n);
    return nullptr;
}

ListNode* plug_findListener(int32_t id) {
    PluginEntry* e = plug_findEntry(id);
    return e ? e->listener : nullptr;
}

int16_t plug_isLoaded(int32_t id) {
    return plug_findEntry(id) ? 1 : 0;
}

// Shifts the arguments into the plug-in's form: the message code becomes a and the data b. The
// node must still be in the list, which holds because unloading unregisters the listener before
// removing it.
int32_t plug_forward_listener(uint32_t code, intptr_t data, void* node) {
    PluginEntry* e = entryOf(static_cast<ListNode*>(node));
    return e->entry(PLUG_OP_MESSAGE, intptr_t(code), data);
}

std::vector<ModuleInfoRow> plug_moduleInfoRows(const List* plugins) {
    std::vector<ModuleInfoRow> rows;
    for (ListNode* n = list_first(plugins); n; n = list_next(n)) {
        const auto& e = *static_cast<const PluginEntry*>(list_payload(n));
        // The name is copied, but the entry pointer leads into the library, so a row's entry may
        // be called only while that plug-in is loaded. It is null for a plug-in without
        // PLUG_F_HAS_INFO.
        rows.push_back(ModuleInfoRow{std::string(e.name, strnlen(e.name, sizeof e.name)), e.version,
                                     (e.flags & PLUG_F_HAS_INFO) ? e.entry : nullptr});
    }
    return rows;
}

int32_t plug_hostService(int32_t code, intptr_t p1, intptr_t p2) {
    // The shift keeps the sign, so a negative code gives a negative group and is turned away
    // below: -1 gives -1. Code 0x1300 gives 19, one past the last group.
    int32_t group = code >> 8;
    if (!gModule.started || group < 0 || group >= SVC_GROUP_COUNT ||
        !gModule.groupHandlers[group])
        return SVC_UNSERVED;
    return gModule.groupHandlers[group](code, p1, p2);
}
