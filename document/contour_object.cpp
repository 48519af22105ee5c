#include "document/contour_object.h"

#include <cstdlib>

int contour_initFileSlots(Document* /*doc*/, DocObject* obj) {
    if (!obj) return -1;
    auto* slot = static_cast<PartFileSlot*>(std::calloc(1, sizeof(PartFileSlot)));
    if (!slot) return -2;
    slot->sidePosition = -1;
    std::free(obj->partFiles);
    obj->partFiles = slot;
    obj->partFileCount = 1;
    obj->currentPart = 0;
    if (obj->kind == OBJ_KIND_POINTDATA) obj->kindData.pointData.currentPartSlot = slot;
    return 0;
}
