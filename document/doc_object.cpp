/*
 * Gives a new object record its starting values from a table of defaults per kind. obj_initRecord
 * clears the record, then fills it through the two lookup functions, which can also be called
 * alone and give no kind defaults for an unknown kind.
 */
#include "document/doc_object.h"

#include "document/document.h"

namespace {

struct KindDefaults {
    uint32_t restrictions;
    uint32_t displayFlags;
};

// Indexed by kind, so the rows must stay in the order of the OBJ_KIND_ values.
constexpr KindDefaults kKindDefaults[OBJ_KIND_COUNT] = {
    {0x4010, 0},                   // frame: no contours, no free resizing
    {0, 0},                        // text
    {0, 0},                        // symbol
    {0, 0},                        // point data
    {0xDDFF, OBJ_D_ALWAYS_CACHE},  // bitmap
    {0x1C1A, 0},                   // placed document
    {0x1C1A, 0},                   // group
    {0x5DFF, OBJ_D_ALWAYS_CACHE},  // plug-in object: only mirroring allowed
};

bool knownKind(int32_t kind) {
    return kind >= 0 && kind < OBJ_KIND_COUNT;
}

}  // namespace

uint32_t obj_kindRestrictions(int32_t kind, uint32_t viewFlags) {
    if (!knownKind(kind)) return 0;
    uint32_t bits = kKindDefaults[kind].restrictions;
    // A text without VIEW_F_SCREEN gets 0 | 0x80000000.
    if (!(viewFlags & VIEW_F_SCREEN)) bits |= OBJ_NO_CACHE;
    return bits;
}

uint32_t obj_kindDisplayFlags(int32_t kind) {
    return knownKind(kind) ? kKindDefaults[kind].displayFlags : 0;
}

// Owned pointers are overwritten, not freed, so the record must hold none. An unknown kind is
// stored and still returns 0.
int obj_initRecord(DocObject* obj, int32_t kind, uint32_t viewFlags) {
    if (!obj) return OBJ_ERR_NULL;
    *obj = DocObject{};
    obj->kind = kind;
    obj->restrictions = obj_kindRestrictions(kind, viewFlags);
    obj->displayFlags = obj_kindDisplayFlags(kind);
    obj->widthFactor = 1.0;
    obj->keepOriginal = 1;
    obj->needsRebuild = 1;
    obj->cutCorners = 1;
    obj->cornerAngle = 30;
    // kindData is a union: write only the kind's own part.
    if (kind == OBJ_KIND_FRAME) obj->kindData.frame.frameStyle = 1;
    if (kind == OBJ_KIND_BITMAP)
        for (int32_t& p : obj->kindData.bitmap.imageParams)
            p = -1;
    return 0;
}
