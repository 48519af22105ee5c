// The plug-in interface: the one header that the host and every plug-in are built from. A plug-in
// is a shared object exporting `plugin_entry`; the host hands it `plug_hostService`, through which
// the plug-in reaches the host's services. Arguments and pointer fields are pointer-sized; every
// record keeps its field order and, where it has one, its int32 tag and size header (size =
// sizeof the record). The layouts are those of 64-bit Linux, checked below. Bus messages reach a
// plug-in with the codes and records of core/messages.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/messages.h"
#include "shell/bar_item.h"

static_assert(sizeof(void*) == 8, "the plug-in interface is laid out for LP64");

// The first argument of `plugin_entry`.
enum : int32_t {
    PLUG_OP_INIT = 1,     // a: the host service function; b: the PlugInitRecord. The plug-in
                          // wants to be loaded when the low 16 bits of its answer are not 0.
    PLUG_OP_EXIT = 2,     // the plug-in frees its state; the host then unloads it
    PLUG_OP_MESSAGE = 3,  // a: the bus message code; b: its data. The answer goes to the sender.
    PLUG_OP_INFO = 4,     // the plug-in shows its own information dialog
};

// The lowest id a plug-in may have; lower ids, negative ones too, are refused.
constexpr int32_t PLUG_ID_MIN = 0x10000000;

// Bits of PlugInitRecord::flags.
enum : int32_t { PLUG_F_HAS_INFO = 0x1 };

// Filled by the plug-in during PLUG_OP_INIT (only languageSet comes from the host); valid only
// during that call. All fields are 32 bits wide: the layout is the same on every platform.
struct PlugInitRecord {
    int32_t id;           // at least PLUG_ID_MIN and not used by another loaded plug-in
    int32_t flags;        // PLUG_F_*
    char name[20];        // at most 19 characters
    int32_t version;      // major * 256 + minor * 16 + build
    int32_t mask;         // the bus message classes the plug-in wants
    int32_t priority;     // of its bus listener; higher is called earlier
    int32_t languageSet;  // in: the running language set, 1 the built-in German texts
};
static_assert(sizeof(PlugInitRecord) == 44);
static_assert(offsetof(PlugInitRecord, name) == 8 && offsetof(PlugInitRecord, version) == 28 &&
              offsetof(PlugInitRecord, mask) == 32 && offsetof(PlugInitRecord, priority) == 36 &&
              offsetof(PlugInitRecord, languageSet) == 40);

// The host's service function: code = group * 256 + function. A code the host does not serve
// answers SVC_UNSERVED.
using PlugHostService = int32_t (*)(int32_t code, intptr_t p1, intptr_t p2);
// The export of every plug-in, found by this name: extern "C", in the platform's C calling
// convention, as is the host service function.
using PlugEntryFunction = int32_t (*)(int32_t op, intptr_t a, intptr_t b);
constexpr const char* PLUG_ENTRY_NAME = "plugin_entry";

constexpr int32_t SVC_UNSERVED = -1;
constexpr int32_t SVC_GROUP_COUNT = 19;

// Group 18, the plug-in objects, lands in the document model: its codes and request record are in
// core/messages.h beside the requests the host sends to an object's owner.

// Group 0: the plug-in data slots of objects and documents.
//   ALLOC_SLOT   p1 PlugDataList** (the list is created when null), p2 plug-in id: the new index
//   FREE_SLOT    p1 the list, p2 slot index: frees the block and clears the slot
//   FIND_SLOT    p1 the list (may be null), p2 plug-in id: the index, -1 when none
//   ALLOC_BLOCK  p1 the PlugDataItem, p2 size: a zero-filled block; -1 when memory is short
//   FREE_BLOCK   p1 the PlugDataItem
enum : int32_t {
    SVC_DATA_ALLOC_SLOT = 0x001,
    SVC_DATA_FREE_SLOT = 0x002,
    SVC_DATA_FIND_SLOT = 0x003,
    SVC_DATA_ALLOC_BLOCK = 0x004,
    SVC_DATA_FREE_BLOCK = 0x005,
};

// Bits of PlugDataItem::flags.
enum : int32_t { PLUG_DATA_F_TRANSIENT = 0x1 };  // not saved in the document file

// One slot of plug-in data. A free slot is all zero; the block and its size are set together.
// Stored (undo file, clipboard) as 16 bytes: id, flags, size and a 32-bit pointer word of 0,
// followed by the block's bytes.
struct PlugDataItem {
    int32_t id;  // the owner plug-in; 0 for a free slot
    int32_t flags;
    int32_t size;  // bytes of the block
    void* data;    // zero-filled when allocated; the host's heap (malloc), owned by the slot
};
static_assert(sizeof(PlugDataItem) == 24 && offsetof(PlugDataItem, size) == 8 &&
              offsetof(PlugDataItem, data) == 16);

// The plug-in data of one object or document. A slot's index stays valid while the list lives
// (slots are freed in place), but the array may move when a slot is added: a plug-in finds its
// slot again by its id.
struct PlugDataList {
    PlugDataItem* items;
    int32_t count;     // slots in use or freed
    int32_t capacity;  // slots allocated
};
static_assert(sizeof(PlugDataList) == 16 && offsetof(PlugDataList, count) == 8 &&
              offsetof(PlugDataList, capacity) == 12);
