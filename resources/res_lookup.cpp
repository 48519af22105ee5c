// Lookup by id in the sorted tables of one resource set.

#include <algorithm>

#include "resources/res_set.h"

namespace {

// One binary search serves the four finders and relies on ascending ids; a null set gives null
// before any table is read.
template <class T>
const T* findById(const T* table, int count, int id) {
    // The resource compiler gives an empty table one filler row with id 0; the count of zero keeps
    // it from being found.
    if (!table || count <= 0) return nullptr;
    const T* end = table + count;
    const T* it = std::lower_bound(table, end, id, [](const T& e, int v) { return e.id < v; });
    // Looking for 25 among 10, 20, 30 stops at 30, so the id is compared again.
    return it != end && it->id == id ? it : nullptr;
}

}  // namespace

const ResString* res_findStringIn(const ResSet* set, int id) {
    return set ? findById(set->strings, set->stringCount, id) : nullptr;
}

const ResDialog* res_findDialogIn(const ResSet* set, int id) {
    return set ? findById(set->dialogs, set->dialogCount, id) : nullptr;
}

const ResMenu* res_findMenuIn(const ResSet* set, int id) {
    return set ? findById(set->menus, set->menuCount, id) : nullptr;
}

const ResPicture* res_findPictureIn(const ResSet* set, int id) {
    return set ? findById(set->pictures, set->pictureCount, id) : nullptr;
}
