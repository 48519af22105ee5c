#include "document/undo.h"

const int32_t undoKindMask[OBJ_KIND_COUNT] = {0x208, 0xF8,   0x128,  0x908,
                                              0x428, 0x2028, 0x1008, 0x4028};

int undo_beginObjectStep(Document*, DocObject*, int32_t, int32_t) {
    return 1;
}

int undo_endObjectStep(Document*, DocObject*) {
    return 1;
}

int undo_beginCompound(Document*, int32_t, int32_t) {
    return 1;
}

int undo_endCompound(Document*) {
    return 1;
}

int undo_saveObjects(Document*, DocObject*, int32_t) {
    return 1;
}

int32_t undo_writeObject(Document*, DocObject*, int32_t) {
    return 0;
}

int undo_push(Document*, int32_t, UndoFn) {
    return 1;
}

int32_t undo_tell(Document*, int32_t) {
    return 0;
}

int undo_seek(Document*, int32_t) {
    return 0;
}

bool undo_write(Document*, const void*, size_t) {
    return true;
}

bool undo_read(Document*, void*, size_t) {
    return false;
}
