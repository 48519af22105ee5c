/*
 * Keeps growable arrays of slots that tie a plug-in id to flags and an owned heap block, and
 * copies, frees, saves and loads them. Id 0 marks a free slot in memory and the end of the list in
 * a file, so searching, copying and writing all depend on it. Plug-ins reach the slot functions
 * through svc_data_dispatch, while whole lists are handled by the copy, free, read and write
 * functions. Slots come from allocDataListItem; their blocks come from plug_allocDataBlock or, on
 * loading, from readBlock.
 */
#include "shell/plug_data.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/debug_trace.h"
#include "core/file_io.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "shell/plug_host.h"

namespace {

// Four little-endian 32-bit words: id, flags, size and a zero.
constexpr size_t kRecordBytes = 16;
// Stored data is read in pieces of at most this size, so that a declared size costs memory only
// as far as the bytes really follow.
constexpr size_t kReadPiece = 64 * 1024;

// A free slot within count passes too, so callers that care must look at its id.
bool validIndex(const PlugDataList* list, int32_t index) {
    return list && index >= 0 && index < list->count;
}

// Skipped and Short differ in where the file stands: after Skipped the next record follows and
// reading can go on, after Short it cannot.
enum class Block { Read, Skipped, Short };

// Reads a stored block of size bytes into a new allocation (*data, null for size 0). Skipped: the
// memory ran out and the rest of the bytes were read past. Short: the data ended first.
Block readBlock(int fd, size_t size, void** data) {
    *data = nullptr;
    uint8_t* buf = nullptr;
    size_t capacity = 0;
    size_t have = 0;
    bool memoryShort = false;
    uint8_t piece[4096];
    while (have < size) {
        if (!memoryShort && have == capacity) {
            // The buffer doubles up to the declared size: for 200000 bytes it grows to 65536,
            // 131072 and then 200000.
            size_t grown = capacity == 0 ? kReadPiece : capacity * 2;
            if (grown > size) grown = size;
            auto* more = static_cast<uint8_t*>(std::realloc(buf, grown));
            if (more) {
                buf = more;
                capacity = grown;
            } else {
                // A failed realloc leaves the old buffer allocated, so it is freed here. have
                // keeps counting, and the remaining bytes go through piece to reach the next
                // record.
                std::free(buf);
                buf = nullptr;
                memoryShort = true;
            }
        }
        size_t want = memoryShort ? std::min(sizeof piece, size - have) : capacity - have;
        size_t got = fio_readUpTo(fd, memoryShort ? piece : buf + have, want);
        have += got;
        if (got < want) {
            std::free(buf);
            return Block::Short;
        }
    }
    if (memoryShort) return Block::Skipped;
    *data = buf;
    return Block::Read;
}

}  // namespace

// Creates the list on first use and takes the first free slot before it grows: with ids 5, 0, 7
// the new one gets index 1. The id is not searched for, so one already present gets a second slot.
// Failures come back as codes that callers detect by index < 0.
int32_t allocDataListItem(PlugDataList** list, int32_t id) {
    if (!list) return PLUG_DATA_E_ARGUMENT;
    if (!*list) {
        *list = static_cast<PlugDataList*>(std::calloc(1, sizeof(PlugDataList)));
        if (!*list) return PLUG_DATA_E_MEMORY;
    }
    PlugDataList* l = *list;
    int32_t index = 0;
    while (index < l->count && l->items[index].id != 0)
        ++index;
    if (index == l->count) {
        if (l->count == l->capacity) {
            int32_t capacity = l->capacity + 2;
            // The array may move, so slot pointers taken earlier become invalid while indexes stay
            // good. On failure the old array, count and capacity are unchanged.
            void* items = std::realloc(l->items, size_t(capacity) * sizeof(PlugDataItem));
            if (!items) return PLUG_DATA_E_MEMORY;
            l->items = static_cast<PlugDataItem*>(items);
            l->capacity = capacity;
        }
        ++l->count;
    }
    // A slot from realloc holds undefined bytes, so it must be reset before anything reads or
    // frees its data pointer.
    l->items[index] = PlugDataItem{};
    l->items[index].id = id;
    dbg_trace("WIN_PLUG: allocDataListItem plug %ld, slot %d", long(id), int(index));
    return index;
}

int32_t freeDataListItem(PlugDataList* list, int32_t index) {
    if (!validIndex(list, index)) return PLUG_DATA_E_ARGUMENT;
    PlugDataItem& slot = list->items[index];
    dbg_trace("WIN_PLUG: freeDataListItem plug %ld", long(slot.id));
    std::free(slot.data);
    // The slot is emptied, not removed, so the indexes of the others stay valid and id 0 offers it
    // for reuse.
    slot = PlugDataItem{};
    return 0;
}

// Gives the first match if an id occurs twice.
int32_t findDataListItem(const PlugDataList* list, int32_t id) {
    if (!list) return PLUG_DATA_NOT_FOUND;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->items[i].id == id) {
            dbg_trace("WIN_PLUG: findDataListItem plug %ld, slot %d found", long(id), int(i));
            return i;
        }
    }
    return PLUG_DATA_NOT_FOUND;
}

int32_t plug_allocDataBlock(PlugDataItem* slot, int32_t size) {
    if (!slot || size < 0) return PLUG_DATA_E_ARGUMENT;
    // The old block goes before the new one is requested, so a failed allocation leaves the slot
    // empty. A negative size is refused earlier and leaves the old block alone.
    plug_freeDataBlock(slot);
    if (size == 0) return 0;
    slot->data = std::calloc(1, size_t(size));
    if (!slot->data) return PLUG_DATA_E_MEMORY;
    slot->size = size;
    return 0;
}

// Id and flags stay, so the slot still belongs to its plug-in.
int32_t plug_freeDataBlock(PlugDataItem* slot) {
    if (!slot) return PLUG_DATA_E_ARGUMENT;
    std::free(slot->data);
    slot->data = nullptr;
    slot->size = 0;
    return 0;
}

// Clears the caller's pointer, so a second call does nothing.
int32_t plug_freeDataList(PlugDataList** list) {
    if (!list || !*list) return 0;
    for (int32_t i = 0; i < (*list)->count; ++i)
        if ((*list)->items[i].id != 0) freeDataListItem(*list, i);
    std::free((*list)->items);
    std::free(*list);
    *list = nullptr;
    return 0;
}

// Free slots are left out, so indexes can shift: ids 5, 0, 7 become 5, 7. If memory runs out, the
// copy holds what was copied until then.
PlugDataList* plug_copyDataList(const PlugDataList* list) {
    if (!list) return nullptr;
    auto* copy = static_cast<PlugDataList*>(std::calloc(1, sizeof(PlugDataList)));
    if (!copy) return nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        const PlugDataItem& from = list->items[i];
        if (from.id == 0) continue;
        int32_t index = allocDataListItem(&copy, from.id);
        if (index < 0) break;
        PlugDataItem& to = copy->items[index];
        to.flags = from.flags;
        if (from.data && from.size > 0 && plug_allocDataBlock(&to, from.size) == 0)
            std::memcpy(to.data, from.data, size_t(from.size));
    }
    return copy;
}

int32_t plug_writeDataList(int fd, const PlugDataList* list) {
    for (int32_t i = 0; list && i < list->count; ++i) {
        const PlugDataItem& slot = list->items[i];
        if (slot.id == 0) continue;
        // A slot without a block is written with size 0, since the reader expects as many bytes as
        // the record declares.
        int32_t size = slot.data ? slot.size : 0;
        bytes::Writer record;
        record.i32le(slot.id);
        record.i32le(slot.flags);
        record.i32le(size);
        record.u32le(0);  // the block pointer means nothing in a file
        if (!fd_writeAll(fd, record.data().data(), record.size()) ||
            !fd_writeAll(fd, slot.data, size_t(size)))
            return PLUG_DATA_E_WRITE;
    }
    // The zero id in this record stops the reader. A null list consists of this record alone.
    const uint8_t end[kRecordBytes] = {};
    return fd_writeAll(fd, end, sizeof end) ? 0 : PLUG_DATA_E_WRITE;
}

// Null means that no slot was read, be it an empty list or missing data. Slots read before a
// broken block are kept.
PlugDataList* plug_readDataList(int fd) {
    PlugDataList* list = nullptr;
    for (;;) {
        uint8_t raw[kRecordBytes];
        if (fio_readUpTo(fd, raw, sizeof raw) < sizeof raw) break;
        bytes::Reader record(raw, sizeof raw);
        int32_t id = record.i32le();
        int32_t flags = record.i32le();
        int32_t size = record.i32le();
        if (id == 0) break;
        void* data = nullptr;
        // A negative size would turn into a huge size_t, so it is treated as data that ends too
        // soon.
        Block block = size < 0 ? Block::Short : readBlock(fd, size_t(size), &data);
        if (block == Block::Short) {
            dbg_trace("WIN_PLUG: readDataList plug %ld: %ld bytes declared, the data ends first",
                      long(id), long(size));
            break;
        }
        int32_t index = allocDataListItem(&list, id);
        // The block has been read past already, so the next record can still be tried.
        if (index < 0) {
            std::free(data);
            continue;
        }
        PlugDataItem& slot = list->items[index];
        slot.flags = flags;
        // After Skipped the slot keeps its id and flags without data. Otherwise the slot takes
        // over the block and frees it later.
        if (block == Block::Read && size > 0) {
            slot.data = data;
            slot.size = size;
        }
    }
    return list;
}

int32_t svc_data_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    if (code < SVC_DATA_ALLOC_SLOT || code > SVC_DATA_FREE_BLOCK) return SVC_UNSERVED;
    // Handled before the range check because this service does not use p2, which may hold
    // anything.
    if (code == SVC_DATA_FREE_BLOCK) return plug_freeDataBlock(reinterpret_cast<PlugDataItem*>(p1));
    // The other services take an id, an index or a size: an int32 in a pointer-sized argument.
    if (p2 < INT32_MIN || p2 > INT32_MAX) return PLUG_DATA_E_ARGUMENT;
    const auto value = int32_t(p2);
    switch (code) {
        case SVC_DATA_ALLOC_SLOT:
            return allocDataListItem(reinterpret_cast<PlugDataList**>(p1), value);
        case SVC_DATA_FREE_SLOT:
            return freeDataListItem(reinterpret_cast<PlugDataList*>(p1), value);
        case SVC_DATA_FIND_SLOT:
            return findDataListItem(reinterpret_cast<const PlugDataList*>(p1), value);
        default:
            return plug_allocDataBlock(reinterpret_cast<PlugDataItem*>(p1), value);
    }
}

int32_t plug_dataListItem(const PlugDataList* list, int32_t index, int32_t* id, int32_t* flags,
                          const void** data, int32_t* size) {
    if (!validIndex(list, index)) return PLUG_DATA_E_ARGUMENT;
    // *data still belongs to the list and is valid until the slot's block is freed or replaced. A
    // free slot is reported with id 0 and result 0.
    const PlugDataItem& slot = list->items[index];
    *id = slot.id;
    *flags = slot.flags;
    *data = slot.data;
    *size = slot.data ? slot.size : 0;
    return 0;
}

int32_t plug_storeData(PlugDataList** list, int32_t id, int32_t size, const void* data,
                       int32_t count) {
    if (!plug_isLoaded(id)) return PLUG_DATA_NOT_FOUND;
    const int32_t index = allocDataListItem(list, id);
    if (index < 0) return index;
    PlugDataItem& slot = (*list)->items[index];
    if (const int32_t rc = plug_allocDataBlock(&slot, size); rc != 0) {
        // Gives the slot back, so that a failed store leaves no entry without its data.
        freeDataListItem(*list, index);
        return rc;
    }
    // count is what the caller has, size what the block holds: size 10 with count 4 copies 4 bytes
    // and leaves 6 zeros from calloc, while count 12 copies 10.
    if (slot.data && data && count > 0) std::memcpy(slot.data, data, size_t(std::min(count, size)));
    return 0;
}
