/*
 * Selects the language resources at start, offers the languages in a menu and finds the matching
 * help file. The stored set number picks a bundle from the language folder; without a match the
 * built-in set is used. The menu works on a separate list, built from the same folder and driven
 * by bus messages. Choosing another language there only stores the number, and the resources in
 * use stay as they are until the library is chosen again at a start.
 */
#include "shell/ui/language.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>
#include <algorithm>

#include <cstring>
#include <memory>
#include <new>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/settings_file.h"
#include "core/system.h"
#include "core/ui/ui_messages.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/ui/menus.h"

namespace {

constexpr const char* kSetKey = "LANGUAGESET";
constexpr const char* kExtension = ".kres";
constexpr const char* kHelpExtension = ".html";
constexpr int32_t kListenerPriority = 100;

// Here currentSet is the language in use and chosenSet the one last read from or written to the
// settings; they differ while a change waits for a restart.
LangModule gLang;

// The bundles of the folder, in name order.
std::vector<std::string> bundleFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return out;
    size_t ext = std::strlen(kExtension);
    while (dirent* e = readdir(d.get())) {
        std::string name = e->d_name;
        // The length test skips a file named only ".kres" and keeps the offset from wrapping:
        // "ab.kres" has 7 characters, so the comparison starts at 7 - 5 = 2.
        if (name.size() <= ext || strcasecmp(name.c_str() + name.size() - ext, kExtension) != 0)
            continue;
        std::string path = path_join(dir, name);
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
    }
    // readdir gives no fixed order; sorting keeps the menu order stable and decides which bundle
    // wins when two have the same language.
    std::sort(out.begin(), out.end());
    return out;
}

// LANGUAGESET as the settings file holds it, read before the settings are opened.
int32_t storedSet(int32_t dflt) {
    std::string dir = sys_windowsDirectory();
    const char* name = cfg_iniFileName();
    if (dir.empty() || !path_isPlainName(name)) return dflt;
    std::unique_ptr<IniFile> file(ini_load(path_join(dir, name).c_str()));
    char value[64];
    if (!file || ini_getValue(file.get(), cfg_iniSection(), kSetKey, "", value, sizeof value) <= 0)
        return dflt;
    char* end = nullptr;
    long set = num_strtol(value, &end, 10);
    // A value that does not start with a number gives 0, not dflt; dflt is for a missing file or
    // entry.
    return end == value ? 0 : int32_t(set);
}

WINDOW recordWindow(const BusMenuRecord* record) {
    return record && record->window ? static_cast<WINDOW>(record->window) : TASK_WIN;
}

}  // namespace

LangModule& lang_module() {
    return gLang;
}

// The listener goes first, while its handle is still in gLang. The built-in set must be in use
// before the assignment frees the bundle whose set may be current.
void lang_resetModule() {
    lang_cleanupMenu();
    if (gLang.bundle && res_currentSet() == res_bundleSet(gLang.bundle.get())) res_useBuiltinSet();
    gLang = LangModule{};
}

int32_t lang_currentSet() {
    return gLang.currentSet;
}

std::string lang_directory() {
    return gLang.directory.empty() ? path_join(sys_programDir(), "language") : gLang.directory;
}

void lang_chooseLibrary() {
    // Leaves the old bundle's set before the bundle is freed, so the current set never refers to a
    // freed one.
    if (gLang.bundle && res_currentSet() == res_bundleSet(gLang.bundle.get())) res_useBuiltinSet();
    gLang.bundle.reset();
    gLang.currentSet = storedSet(gLang.currentSet);
    gLang.chosenSet = gLang.currentSet;
    if (gLang.currentSet == LANG_BUILTIN_SET) return;
    for (const std::string& path : bundleFiles(lang_directory())) {
        ResBundlePtr bundle = res_loadBundle(path, &res_german);
        // A bundle of another language is freed here at the end of its pass; only the first match
        // is kept, in gLang, for as long as its set is in use.
        if (!bundle || res_bundleLanguage(bundle.get()) != gLang.currentSet) continue;
        gLang.bundle = std::move(bundle);
        res_useSet(res_bundleSet(gLang.bundle.get()));
        return;
    }
    // Only currentSet falls back; chosenSet keeps the stored number. Picking the built-in entry in
    // the menu then still counts as a change and overwrites the setting.
    gLang.currentSet = LANG_BUILTIN_SET;
}

int32_t lang_initMenu() {
    // A repeated call starts afresh, so there is never a second listener or list.
    if (gLang.list) lang_cleanupMenu();
    gLang.list = new (std::nothrow) LanguageList{};
    if (!gLang.list) return LANG_ERR_NO_LIST;
    LanguageEntry builtin{};
    builtin.set = LANG_BUILTIN_SET;
    // The built-in language must be entry 0: lang_buildMenu names that entry differently from the
    // bundles.
    gLang.list->entries.push_back(builtin);
    for (const std::string& path : bundleFiles(lang_directory())) {
        ResBundlePtr bundle = res_loadBundle(path, nullptr);
        if (!bundle) continue;
        LanguageEntry e{};
        e.set = res_bundleLanguage(bundle.get());
        // The name is copied because the bundle is freed at the end of this pass.
        text_copy(e.name, sizeof e.name, res_bundleName(bundle.get()));
        gLang.list->entries.push_back(e);
    }
    gLang.list->listener =
        message_register(lang_menu_listener, MSG_CLASS_MENU, kListenerPriority, nullptr);
    return 0;
}

int32_t lang_menu_listener(uint32_t code, intptr_t data, void*) {
    const auto* record = reinterpret_cast<const BusMenuRecord*>(data);
    // A build message may come without a record, in which case the task window is used; a command
    // needs the record for its number.
    if (code == MSG_MENU_BUILD)
        lang_buildMenu(record);
    else if (code == MSG_MENU_COMMAND && record)
        lang_menuCommand(record);
    return 0;
}

void lang_buildMenu(const BusMenuRecord* record) {
    if (!gLang.list || gLang.list->entries.empty()) return;
    WINDOW win = recordWindow(record);
    char title[64];
    if (!res_getString(RES_STR_LANGUAGE_TITLE, title, sizeof title) || !*title)
        text_copy(title, sizeof title, "Language");
    int32_t popup = menu_insertItem(NULL_WIN, MENU_EDIT, title, 0);
    xvt_menu_set_item_enabled(win, popup, true);

    std::vector<LanguageEntry>& entries = gLang.list->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        char name[64];
        if (i == 0) {
            // Entry 0 has no name in the list, so it is read from the resources at the base plus
            // the running set: with set 2, string base + 2.
            if (!res_getString(RES_STR_LANGUAGE_NAME_BASE + gLang.currentSet, name, sizeof name))
                text_copy(name, sizeof name, "German");
        } else {
            text_copy(name, sizeof name, entries[i].name);
        }
        // The id follows the position, so the third entry gets LANG_FIRST_MENU_ID + 2;
        // lang_menuCommand finds the entry again by this id.
        entries[i].menuId = int16_t(LANG_FIRST_MENU_ID + int(i));
        menu_insertItem(NULL_WIN, popup, name, entries[i].menuId);
        xvt_menu_set_item_enabled(win, entries[i].menuId, true);
    }
    lang_checkCurrent(win, gLang.currentSet);
}

void lang_menuCommand(const BusMenuRecord* record) {
    if (!gLang.list) return;
    const LanguageEntry* chosen = nullptr;
    for (const LanguageEntry& e : gLang.list->entries)
        if (e.menuId == record->command) {
            chosen = &e;
            break;
        }
    if (!chosen) return;
    WINDOW win = recordWindow(record);
    if (chosen->set == gLang.currentSet) {
        // Going back to the running language needs no restart: the earlier choice is undone.
        if (gLang.chosenSet != gLang.currentSet) {
            ini_putInt(cfg_iniSection(), kSetKey, gLang.currentSet);
            gLang.chosenSet = gLang.currentSet;
            lang_checkCurrent(win, gLang.currentSet);
        }
        return;
    }
    char ok[32], cancel[32], note[256];
    res_getString(RES_STR_OK, ok, sizeof ok);
    res_getString(RES_STR_CANCEL, cancel, sizeof cancel);
    res_getString(RES_STR_RESTART_NOTE, note, sizeof note);
    // Answer 0 is the OK button; any other leaves setting and tick as they were. The "%s" keeps
    // percent signs in the note from being read as formats.
    if (ui_askThree(ok, cancel, nullptr, "%s", note) != 0) return;
    ini_putInt(cfg_iniSection(), kSetKey, chosen->set);
    // currentSet stays unchanged because the running resources do; only the setting and the tick
    // move.
    gLang.chosenSet = chosen->set;
    lang_checkCurrent(win, chosen->set);
}

// Clears every tick before setting one, so at most one entry is ticked. With two bundles of the
// same set the first gets it, and an unknown set leaves none.
void lang_checkCurrent(WINDOW win, int32_t set) {
    if (!gLang.list) return;
    for (const LanguageEntry& e : gLang.list->entries)
        xvt_menu_set_item_checked(win, e.menuId, false);
    for (const LanguageEntry& e : gLang.list->entries)
        if (e.set == set) {
            xvt_menu_set_item_checked(win, e.menuId, true);
            return;
        }
}

int32_t lang_cleanupMenu() {
    if (!gLang.list) return LANG_ERR_NO_LIST;
    // Unregistered before the delete, since the handle is stored in the list itself.
    message_unregister(gLang.list->listener);
    delete gLang.list;
    gLang.list = nullptr;
    return 0;
}

// Tries the three codes in order and keeps the first file that exists: base "help" with code "GER"
// gives "helpGER.html". Without any the name stays empty.
void lang_chooseHelpFile() {
    gLang.helpFile.clear();
    const int codes[] = {RES_STR_HELP_CODE_1, RES_STR_HELP_CODE_2, RES_STR_HELP_CODE_3};
    std::string base = path_join(sys_programDir(), cfg_helpFileBase());
    for (int id : codes) {
        char code[16];
        if (!res_getString(id, code, sizeof code)) continue;
        std::string candidate = base + code + kHelpExtension;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            gLang.helpFile = candidate;
            return;
        }
    }
}

const std::string& lang_helpFile() {
    return gLang.helpFile;
}

// Translates the first help code, in either case, to a toolkit language: "ger" gives "de". Null
// means the code is missing or not in the table, so callers must test for it.
const char* lang_toolkitLanguage() {
    static constexpr struct {
        const char* helpCode;
        const char* language;
    } kLanguages[] = {{"GER", "de"}};
    char code[16];
    if (!res_getString(RES_STR_HELP_CODE_1, code, sizeof code)) return nullptr;
    for (const auto& l : kLanguages)
        if (strcasecmp(code, l.helpCode) == 0) return l.language;
    return nullptr;
}
