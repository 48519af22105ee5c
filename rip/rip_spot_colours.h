// Spot colours of the thermal printers: the spot colour table (a host colour table whose entries
// carry a spot text), the document's and the job's spot colours, the separations named to the
// interpreter and the Separation colour spaces of the objects, and dialog 20 that chooses them.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"
#include "shell/plugin_abi.h"

struct ColourTable;
struct DynArray;

// Result codes of the spot colour module.
enum : int32_t {
    SPOT_E_NO_NAME = -10,  // rip_parseSpotEntry: a field is missing
    SPOT_E_NO_OVERPRINT = -20,
    SPOT_E_NO_INK = -30,
    SPOT_E_NO_FLAGS = -40,
    SPOT_E_NO_MEMORY = -10,
    SPOT_E_NO_ENTRIES = -20,          // no table entries, or no document list
    SPOT_E_NO_DOCUMENT_COLOURS = -5,  // the document has no colours
};

// A table entry of a spot colour has this first further number and its tint in the second.
constexpr int32_t SPOT_COLOUR_KIND = 3;
constexpr int32_t SPOT_FULL_TINT = 100;
constexpr size_t SPOT_TEXT_ROOM = 61;  // at most 60 characters of spot text
constexpr size_t SPOT_PATH_ROOM = 254;

enum : int32_t {
    SPOT_TABLE_ALL = 0x1,       // SpotTable::flags: the dialog lists every table entry
    SPOT_ENTRY_SELECTED = 0x1,  // SpotEntry::flags: printed
};

struct SpotTable {
    int32_t flags;
    int32_t maximum;      // spot colours the device can print
    ColourEntry current;  // the colour of the object last filtered
    char tablePath[SPOT_PATH_ROOM];
    ColourTable* table;  // null when none is loaded
    DynArray* entries;   // the table's own
    DynArray* documentList;
    DynArray* jobList;
};

// The decoded spot text.
struct SpotEntry {
    int32_t flags;
    int32_t overprint;  // 1 overprints, 0 knocks out
    int32_t ink;        // the printer ink slot
    char name[128];     // blanks turned into "-"
};

struct RipSpotModule {
    SpotTable* spots = nullptr;
};
RipSpotModule& rip_spotModule();

// The zeroed table from host memory: 0, or SPOT_E_NO_MEMORY. Freed with its lists. 0.
int32_t rip_newSpotTable();
int32_t rip_freeSpotTable();

int32_t rip_parseSpotEntry(const ColourEntry* entry, SpotEntry* out);
int32_t rip_formatSpotEntry(ColourEntry* entry, SpotEntry* spot);
// Comparisons for arr_find (element, key): 0 when equal, else -1.
int rip_cmpSpotName(const void* entry, const void* key);
int rip_cmpEntryName(const void* entry, const void* key);
int rip_cmpSpotNameFullTint(const void* entry, const void* key);

// The distinct colours (by entry name) of the document's objects; null without objects or memory.
DynArray* rip_collectDocumentColours(Document* document);
int32_t rip_collectDocumentSpots();
int32_t rip_collectSpotColours();
int32_t rip_releaseSpotLists();

// The driver hooks of the spot-colour drivers.
int32_t rip_emitSpotSeparations();
int32_t rip_setSpotColour(intptr_t record);  // a BusPsColourRecord*
int32_t rip_isSpotColour(intptr_t unused);

// Dialog 20, run modally through pf_dialogBox: 1 OK, 0 Cancel.
constexpr int32_t RIP_SPOT_DIALOG = 20;
long spottable_dlg_cb(WINDOW window, EVENT* event);
