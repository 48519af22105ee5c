// The plug-in framework: what every plug-in library is built on. It supplies the library's only
// export, plugin_entry, which starts the plug-in with the host's service function, checks that
// the host is recent enough and passes the host's calls to the plug-in's four handlers; and it
// loads the plug-in's dialogs and strings in the host's language from the plug-in's own resource
// set, falling back to the English block. A plug-in supplies pf_plugin and its resources.
#pragma once

#include <cstdint>

#include "resources/res_set.h"
#include "shell/plugin_abi.h"

// The handlers of a plug-in. init fills the record and makes the plug-in's state: 0 when it is
// ready, anything else when it failed. exit frees whatever the plug-in owns and copes with a
// state never made. message answers a bus message (> 0 handled, 0 not interested, < 0 abort the
// send). info shows the plug-in's own information.
using PfInitHandler = int16_t (*)(PlugHostService host, PlugInitRecord* record);
using PfExitHandler = int32_t (*)(intptr_t arg, intptr_t data);
using PfMessageHandler = int32_t (*)(int32_t code, intptr_t data);
using PfInfoHandler = int32_t (*)(intptr_t arg, intptr_t data);

struct PfPlugin {
    PfInitHandler init;
    PfExitHandler exit;
    PfMessageHandler message;
    PfInfoHandler info;
    const ResSet* resources;  // the plug-in's strings, dialogs and pictures; may be null
};
// Defined once by every plug-in.
extern const PfPlugin pf_plugin;

// Base ids of a plug-in's resources are below this; ids from here on belong to no language.
constexpr int32_t PF_LANGUAGE_BLOCK = 1000;
// The language set whose block stands in for a missing entry.
constexpr int32_t PF_ENGLISH_SET = 2;
// Room that pf_loadString's buffer must have; a string is cut to one less.
constexpr int PF_STRING_ROOM = 255;

// The framework's state in a plug-in library, written at PLUG_OP_INIT.
struct PfModule {
    PlugHostService host = nullptr;
    int32_t languageOffset = 0;            // 1000 x the host's language set
    int16_t debug = 0;                     // pf_debugPrint writes while set (KALVIO_TRACE=1)
    char text[256] = {};                   // the item helpers' scratch
    const PlugToolkit* toolkit = nullptr;  // asked of the host at first use
    int32_t moduleStarts = 0;              // pf_attachModules not yet ended
};
PfModule& pf_module();
// 1 while the host's trace switch (KALVIO_TRACE=1) is on.
int16_t pf_traceSwitch();

// The plug-in's export (entry/plugin_entry.cpp, compiled into each plug-in).
extern "C" int32_t plugin_entry(int32_t op, intptr_t arg, intptr_t data);

// 1 when the host's version is at least major.minor.build, else 0 (also when the host does not
// tell it).
int16_t pf_checkHostVersion(int32_t major, int32_t minor, int32_t build);
// The resource id to load: ids from 1000 unchanged; else in the English block when english is
// non-zero, else in the host's language.
int32_t pf_resourceId(int32_t id, int16_t english);
// Dialog base id of the plug-in, modal: its end value; -1 when missing in both blocks.
int32_t pf_dialogBox(WINDOW owner, int32_t baseId, EVENT_HANDLER handler, intptr_t init);
// The same modeless: its window, null when missing in both blocks.
WINDOW pf_createDialog(WINDOW owner, int32_t baseId, EVENT_HANDLER handler, intptr_t init);
// String base id of the plug-in into buffer (PF_STRING_ROOM bytes at least): its length, 0 when
// missing in both blocks (the buffer then empty).
int32_t pf_loadString(int32_t baseId, char* buffer);

// The host's toolkit table, null when the host has none that the framework can use.
const PlugToolkit* pf_toolkit();

// The plug-in's copies of the list, array, contour and path modules work on the host's
// registries, so what the plug-in makes there is the host's to free. Counted: the first call
// attaches, the matching last pf_detachModules ends the copies. 0, or negative when the host
// does not hand out its registries (nothing is attached then).
int32_t pf_attachModules();
int32_t pf_detachModules();
