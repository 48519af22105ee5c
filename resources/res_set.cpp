// Lookup in the current resource set.

#include "resources/res_set.h"

#include "platform/text.h"

namespace {

// Keeps one pointer to the current set for the whole program and sends lookups by id through it;
// until a set is chosen it is null and they find nothing.
const ResSet* gSet = nullptr;

}  // namespace

void res_useBuiltinSet() {
    gSet = &res_german;
}

void res_useSet(const ResSet* set) {
    // Only the pointer is kept, so a bundle must outlive its set's use here.
    gSet = set;
}

const ResSet* res_currentSet() {
    return gSet;
}

char* res_getString(int id, char* buf, int size) {
    if (!buf || size <= 0) return nullptr;
    buf[0] = 0;
    const ResString* s = res_findStringIn(gSet, id);
    if (!s) return nullptr;
    text_copy(buf, size_t(size), s->text);
    return buf;
}

const ResDialog* res_findDialog(int id) {
    return res_findDialogIn(gSet, id);
}

const ResMenu* res_findMenu(int id) {
    return res_findMenuIn(gSet, id);
}

const ResPicture* res_findPicture(int id) {
    return res_findPictureIn(gSet, id);
}
