// Language sets: German is the built-in set 1; other languages are resource bundles
// (resources/res_bundle.h, files *.kres in the folder "language" beside the program), of which
// the one named by LANGUAGESET is loaded at start and made the current resource set. A language
// popup at the end of the Edit menu lists the built-in language and every bundle found; choosing
// another stores it for the next start. The help document is chosen by the running language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/messages.h"
#include "platform/xvt/xvt.h"
#include "resources/res_bundle.h"

constexpr int32_t LANG_BUILTIN_SET = 1;
constexpr int16_t LANG_FIRST_MENU_ID = 600;

enum : int {
    RES_STR_LANGUAGE_TITLE = 2500,
    RES_STR_LANGUAGE_NAME_BASE = 2520,  // + the running set: the built-in language's name in it
    RES_STR_OK = 2120,
    RES_STR_RESTART_NOTE = 2358,
    RES_STR_HELP_CODE_1 = 2365,
    RES_STR_HELP_CODE_2 = 2366,
    RES_STR_HELP_CODE_3 = 40001,
};

enum : int32_t {
    LANG_ERR_NO_LIST = -10,  // no language list (none made, or no memory for it)
};

struct LanguageEntry {
    int32_t set;
    int16_t menuId;  // 600 + the entry's index, once the popup is built
    char name[RES_BUNDLE_NAME_SIZE];
};

struct LanguageList {
    ListNode* listener;  // lang_menu_listener on the bus, or null
    std::vector<LanguageEntry> entries;
};

// The module record.
struct LangModule {
    int32_t currentSet = LANG_BUILTIN_SET;  // settled at start, kept for the run
    int32_t chosenSet = LANG_BUILTIN_SET;   // stored for the next start: running until changed
    ResBundlePtr bundle;                    // the loaded language, or null for the built-in one
    LanguageList* list = nullptr;
    // Where the bundles are; empty: "language" in the program's directory.
    std::string directory;
    std::string helpFile;  // empty when there is no help document
};

LangModule& lang_module();
// Back to the built-in set, without list, bundle, directory or help document.
void lang_resetModule();

// The running language set, which the plug-ins are told at their start.
int32_t lang_currentSet();
// The folder of the language bundles.
std::string lang_directory();

// Start-up, before the toolkit starts: reads LANGUAGESET from the main section (1 when missing);
// for another set, makes the first bundle of that set in the language folder the current resource
// set. When none has it, the built-in set runs (set 1).
void lang_chooseLibrary();
// Collects the languages: the built-in one and every bundle of the folder (name order), and
// registers lang_menu_listener for the menu messages. 0; LANG_ERR_NO_LIST.
int32_t lang_initMenu();
// MSG_MENU_BUILD: the popup; MSG_MENU_COMMAND: a language chosen. Always 0.
int32_t lang_menu_listener(uint32_t code, intptr_t data, void* userData);
// Appends the language popup to the Edit menu: the built-in language as item 600, then one item
// per bundle (600 + its index); the running language checked.
void lang_buildMenu(const BusMenuRecord* record);
// Asks to confirm a choice of another language, stores it as LANGUAGESET and moves the check
// mark; the texts change at the next start.
void lang_menuCommand(const BusMenuRecord* record);
// Checks the item of the first entry with the set, clearing the others.
void lang_checkCurrent(WINDOW win, int32_t set);
// Unregisters the listener and frees the list. 0; LANG_ERR_NO_LIST.
int32_t lang_cleanupMenu();
// The help document of the running language: the first of <program directory>/<help base name>
// + the codes of strings 2365, 2366 and 40001 + ".html" that exists; none when none does.
void lang_chooseHelpFile();
// The chosen help document; empty for none.
const std::string& lang_helpFile();
// The language of the toolkit's own dialogs for the running set, by its first help code
// ("GER": "de"); null for the toolkit's English.
const char* lang_toolkitLanguage();
