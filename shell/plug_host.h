// The plug-in host: loads the plug-in libraries at start-up, admits them by their identity, passes
// them the bus messages of the classes they ask for, answers their calls through the host service
// function and unloads them at the end. Libraries are loaded by absolute path only: from the
// directory named by MODULEDIR in the main settings section, then from modules/ beside the
// program; the current directory is never used nor changed.
#pragma once

#include <cstdint>
#include <string>

#include "core/list.h"
#include "shell/plugin_abi.h"
#include "shell/ui/plug_info.h"

// One admitted plug-in: the payload of a node of the host's list, in loading order.
struct PluginEntry {
    int32_t id;
    int32_t flags;  // PLUG_F_*
    char name[20];  // at most 19 characters
    int32_t version;
    ListNode* listener;  // its bus listener
    PlugEntryFunction entry;
    void* module;  // the loaded library
};

// The handler of one service group: (code, p1, p2) as the plug-in passed them.
using PlugServiceHandler = int32_t (*)(int32_t code, intptr_t p1, intptr_t p2);

// The host's module record; in use from plugModule_init to plugModule_cleanup.
struct PluginHost {
    bool started = false;
    List* plugins = nullptr;  // of PluginEntry
    PlugHostService serviceFunction = nullptr;
    PlugServiceHandler groupHandlers[SVC_GROUP_COUNT] = {};  // null: the group is not served
    // Command id of the "Modulinfo..." item, in the command table while plug-ins are loaded; 0
    // while there is none.
    int16_t infoCommand = 0;
    // What SVC_DOC_INFO hands out: the eight information texts and the remarks of the document
    // last asked, valid while the document keeps them.
    const char* infoTexts[9] = {};
};

enum : int32_t {
    PLUG_E_HOST = -1,          // the host is not started
    PLUG_E_LIST = -4,          // the plug-in list cannot be created
    PLUG_E_PATH = -20,         // not an absolute path: libraries are never searched for
    PLUG_E_LOAD = -21,         // the library does not load
    PLUG_E_LOADED = -22,       // the library is already loaded as an admitted plug-in
    PLUG_E_NO_ENTRY = -23,     // no plugin_entry: not a plug-in
    PLUG_E_DECLINED = -24,     // its INIT answer is 0 in the low 16 bits
    PLUG_E_ID_CONFLICT = -25,  // another loaded plug-in has its id
    PLUG_E_ID_RANGE = -26,     // its id is below PLUG_ID_MIN
    PLUG_E_MEMORY = -27,       // its entry cannot be kept
};

// Starts the host and loads the plug-ins; with one admitted at least, registers the host's menu
// listener. 0 (also when the host runs already).
int32_t plugModule_init();
// Unloads every plug-in, removes the host's listener, puts the record back to its start values.
// 0.
int32_t plugModule_cleanup();
// The record, null outside init and cleanup.
PluginHost* plug_host();

// Creates the plug-in list and loads the libraries (*.so) of the two directories, each in name
// order. 0; PLUG_E_HOST; PLUG_E_LIST.
int32_t plug_loadAll();
// One library by its absolute path: loads it, starts it with PLUG_OP_INIT and admits it, or
// gives it PLUG_OP_EXIT and unloads it. A repeated id is shown in a note. 0 when admitted, else
// the PLUG_E_* code of the refusal.
int32_t plug_loadFile(const std::string& path);
// Gives each plug-in, from the head of the list, PLUG_OP_EXIT after its listener is gone and
// unloads it; then destroys the list. 0.
int32_t plug_unloadAll(List* plugins);

PluginEntry* plug_findEntry(int32_t id);
// The plug-in's bus listener, for message_sendTo; null when no such plug-in is loaded.
ListNode* plug_findListener(int32_t id);
int16_t plug_isLoaded(int32_t id);

// The bus listener of every plug-in (user data: its list node): the plug-in's answer to
// PLUG_OP_MESSAGE.
int32_t plug_forward_listener(uint32_t code, intptr_t data, void* node);
// The rows of the module information dialog, one per plug-in of the list (PluginEntry payloads).
std::vector<ModuleInfoRow> plug_moduleInfoRows(const List* plugins);

// The host service function handed to every plug-in: code >> 8 is the group, whose handler gets
// the call. SVC_UNSERVED for a group outside 0 to 18 or one that is not served.
int32_t plug_hostService(int32_t code, intptr_t p1, intptr_t p2);
