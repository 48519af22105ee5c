// Plug-in data lists: the slots in which plug-ins keep their own data on objects and documents
// (service group 0), and the copy format in which undo and the clipboard carry them. Lists, slots
// and blocks are on the host's heap (malloc), so that whichever side frees them may.
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

enum : int32_t {
    PLUG_DATA_NOT_FOUND = -1,   // findDataListItem: no slot with that id
    PLUG_DATA_E_MEMORY = -1,    // a list, slot or block could not be allocated
    PLUG_DATA_E_ARGUMENT = -1,  // a null list or slot, a slot index outside the list, a size < 0
    PLUG_DATA_E_WRITE = -2,     // plug_writeDataList: the descriptor did not take every byte
};

// The first free slot (id 0), else a new one at the end (capacity grows by 2); the list is
// created when *list is null. The slot is cleared and given the id. Its index.
int32_t allocDataListItem(PlugDataList** list, int32_t id);
// Frees the slot's block and clears the slot in place. 0.
int32_t freeDataListItem(PlugDataList* list, int32_t index);
// The index of the first slot with that id; PLUG_DATA_NOT_FOUND, also for a null list.
int32_t findDataListItem(const PlugDataList* list, int32_t id);
// Gives the slot a zero-filled block of size bytes in place of any it had. 0; on failure the slot
// has no block and size 0.
int32_t plug_allocDataBlock(PlugDataItem* slot, int32_t size);
// Frees the slot's block: no block, size 0. 0.
int32_t plug_freeDataBlock(PlugDataItem* slot);
// Frees every slot, the slots and the list; *list becomes null. Nothing for a null list. 0.
int32_t plug_freeDataList(PlugDataList** list);
// A new list with a copy of every used slot in index order (free slots are left out, so indexes
// may change); null for null. A block that cannot be copied leaves its slot without data.
PlugDataList* plug_copyDataList(const PlugDataList* list);

// The copy format at the descriptor's position: for every used slot, its 16-byte record (id,
// flags, size, a pointer word of 0) and its size bytes of data; then 16 zero bytes. A null list
// writes the terminator alone. 0, or PLUG_DATA_E_WRITE.
int32_t plug_writeDataList(int fd, const PlugDataList* list);
// Reads records until the terminator (id 0) or a short record; each becomes a slot of a new list
// with its id, flags and data. A record that declares more data than the descriptor still holds,
// or a negative size, ends the list there: it never costs more memory than the bytes present. A
// block that cannot be allocated leaves its slot without data, its bytes skipped. The list, or
// null when no slot was read.
PlugDataList* plug_readDataList(int fd);
// The slot at index: its id, flags, block and size. 0; PLUG_DATA_E_ARGUMENT past the last slot.
int32_t plug_dataListItem(const PlugDataList* list, int32_t index, int32_t* id, int32_t* flags,
                          const void** data, int32_t* size);
// A slot for the loaded plug-in with the id, given a block of size bytes whose first count come
// from data (the rest zero). 0; PLUG_DATA_NOT_FOUND when the plug-in is not loaded, or the error of
// the slot or the block (the slot is then freed again).
int32_t plug_storeData(PlugDataList** list, int32_t id, int32_t size, const void* data,
                       int32_t count);

// The handler of service group 0 (SVC_DATA_*); SVC_UNSERVED for other codes.
int32_t svc_data_dispatch(int32_t code, intptr_t p1, intptr_t p2);
