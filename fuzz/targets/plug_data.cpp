// Plug-in data lists in their copy format: what was read is written and read back equal.
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/unique_fd.h"
#include "shell/plug_data.h"

namespace {

// The used slots of two lists, in order, equal in id, flags and bytes.
bool sameSlots(const PlugDataList* a, const PlugDataList* b) {
    // Gives the index of the first slot at or after i whose id is not 0, or the list's count when
    // none is left. For a null list i comes back unchanged.
    auto next = [](const PlugDataList* l, int32_t i) {
        while (l && i < l->count && l->items[i].id == 0)
            ++i;
        return i;
    };
    int32_t i = next(a, 0), j = next(b, 0);
    for (; a && b && i < a->count && j < b->count; i = next(a, i + 1), j = next(b, j + 1)) {
        const PlugDataItem& x = a->items[i];
        const PlugDataItem& y = b->items[j];
        if (x.id != y.id || x.flags != y.flags || x.size != y.size) return false;
        // Data pointers matter only for a positive size; two empty items match even if one has a
        // null pointer.
        if (x.size > 0 && (!x.data || !y.data || std::memcmp(x.data, y.data, size_t(x.size))))
            return false;
    }
    // Both lists must be used up. Ids {5, 0} against {5} match: after the 5 the indexes move to 2
    // and 1, each list's count. A null list equals one without used slots.
    return (!a || i >= a->count) && (!b || j >= b->count);
}

}  // namespace

void fuzz_plugData(const uint8_t* data, size_t size) {
    // The temporary UniqueFd lives until the end of this statement, so the descriptor stays open
    // for the read and closes right after it.
    PlugDataList* list = plug_readDataList(UniqueFd(fuzz_memFile(data, size)).get());
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i)
        FUZZ_CHECK(list->items[i].size >= 0 && size_t(list->items[i].size) <= size);

    PlugDataList* back = nullptr;
    {
        const UniqueFd out(fuzz_memFile(nullptr, 0));
        FUZZ_CHECK(plug_writeDataList(out.get(), list) == 0);
        ::lseek(out.get(), 0, SEEK_SET);
        back = plug_readDataList(out.get());
    }
    FUZZ_CHECK(sameSlots(list, back));

    PlugDataList* copy = plug_copyDataList(list);
    FUZZ_CHECK(sameSlots(list, copy));
    plug_freeDataList(&copy);
    plug_freeDataList(&back);
    plug_freeDataList(&list);
}
