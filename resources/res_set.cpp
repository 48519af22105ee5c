// Lookup in the current resource set.

#include "resources/res_set.h"

#include <algorithm>

#include "platform/text.h"

namespace {

const ResSet* gSet = nullptr;

template <class T>
const T* findById(const T* table, int count, int id) {
    if (!table || count <= 0) return nullptr;
    const T* end = table + count;
    const T* it = std::lower_bound(table, end, id, [](const T& e, int v) { return e.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

}  // namespace

void res_useBuiltinSet() {
    gSet = &res_german;
}

void res_useSet(const ResSet* set) {
    gSet = set;
}

const ResSet* res_currentSet() {
    return gSet;
}

char* res_getString(int id, char* buf, int size) {
    if (!buf || size <= 0) return nullptr;
    buf[0] = 0;
    const ResString* s = gSet ? findById(gSet->strings, gSet->stringCount, id) : nullptr;
    if (!s) return nullptr;
    text_copy(buf, size_t(size), s->text);
    return buf;
}

const ResDialog* res_findDialog(int id) {
    return gSet ? findById(gSet->dialogs, gSet->dialogCount, id) : nullptr;
}

const ResMenu* res_findMenu(int id) {
    return gSet ? findById(gSet->menus, gSet->menuCount, id) : nullptr;
}

const ResPicture* res_findPicture(int id) {
    return gSet ? findById(gSet->pictures, gSet->pictureCount, id) : nullptr;
}
