/*
 * Fills the document model's shape services with this library's contour, sphere and frame
 * functions, then adds the edit command to the frame kind.
 */
#include "shapes/ui/doc_provider.h"

#include "document/doc_services.h"
#include "shapes/offset.h"
#include "shapes/ui/distortion_dialog.h"
#include "shapes/ui/frame_dialog.h"
#include "shapes/ui/shape_reports.h"

void shape_installDocUiServices() {
    DocShapeServices shapes{};
    // The pass asks for a fresh file on every drawing and merges nothing.
    shapes.calcContour = [](DocObject* obj, ContourPoint* points, int32_t count,
                            int32_t outputFlag) {
        // Testing against 0 before narrowing keeps a flag such as 65536 from becoming 0.
        calcContour(obj, points, count, int16_t(outputFlag != 0), 0);
        shapes_tellUser();
    };
    shapes.removeSphereEffect = sphere_removeEffect;
    shapes.editFrame = frame_editCmd;
    doc_installShapeServices(&shapes);

    // Starts from the registered entry, so its other services survive.
    ObjectKindServices frames = doc_objectKind(OBJ_KIND_FRAME);
    frames.edit = [](Document* doc, DocObject*) { return frame_editCmd(doc); };
    doc_registerObjectKind(OBJ_KIND_FRAME, &frames);
}
