/*
 * Swaps an object's kind data for a computed outline: the old data and file go first, then the
 * result file is loaded into the object.
 */
#include "shapes/ui/contour_result.h"

#include <cstring>

#include "core/file_services.h"
#include "document/contour_object.h"
#include "document/object_contour_file.h"
#include "document/object_order.h"
#include "document/objects.h"

void contour_takeResult(Document* doc, DocObject* obj, char* result) {
    if (obj->kind != OBJ_KIND_POINTDATA) {
        // Runs while obj->kind still names the old kind; the new one is set afterwards.
        obj_releaseKindData(doc, obj, 1);
        std::memset(&obj->kindData, 0, sizeof obj->kindData);
    }
    obj->kind = OBJ_KIND_POINTDATA;
    obj->id = obj_newId(doc);
    obj->flags |= OBJ_F_DIALOG_EDITED;
    if (!obj->partFiles) contour_initFileSlots(doc, obj);
    if (obj->partFiles && obj->partFiles[0].name[0]) {
        file_deleteTemp(obj->partFiles[0].name);
        obj->partFiles[0].name[0] = 0;
    }
    // The file's own box gives the reference size.
    obj->kindData.pointData.naturalWidth = obj->kindData.pointData.naturalHeight = 0;
    cfile_fromPointStream(obj, result);
    // Only now may the file go, since the call above takes the outline from it.
    file_deleteTemp(result);
    result[0] = 0;
    obj_resetAttributes(doc, obj);
}
