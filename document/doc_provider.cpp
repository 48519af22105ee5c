/*
 * Fills one local record for each object kind the document model owns and registers it, with
 * lambdas where a function's result or parameters differ from the entry's. Registering replaces a
 * kind's whole record, so code that adds entries later must carry these along.
 */
#include "document/doc_provider.h"

#include "document/doc_services.h"
#include "document/object_dialogs.h"
#include "document/placed_doc.h"
#include "document/plugin_object.h"

void doc_registerOwnKinds() {
    // The braces make every entry not set below null.
    ObjectKindServices placed{};
    placed.draw = obj_drawPlacedDocument;
    // The called function answers 0 for success, the entry non-zero, so 0 becomes 1 and any other
    // result 0.
    placed.check = [](Document* doc, DocObject* obj) {
        return obj_checkPlacedDocument(doc, obj) == 0 ? 1 : 0;
    };
    placed.dissolve = [](Document* doc, DocObject* obj) {
        return obj_dissolvePlacedDocument(doc, obj) == 0 ? 1 : 0;
    };
    doc_registerObjectKind(OBJ_KIND_PLACED_DOC, &placed);

    ObjectKindServices points{};
    points.edit = [](Document* doc, DocObject*) { return obj_editPointData(doc); };
    doc_registerObjectKind(OBJ_KIND_POINTDATA, &points);

    ObjectKindServices plugin{};
    plugin.setDefaults = [](Document* doc, DocObject* obj) { obj_setPluginDefaults(doc, obj); };
    plugin.rebuild = obj_placePluginObject;
    plugin.draw = [](Document* doc, DocObject* obj, int16_t) { obj_drawPluginObject(doc, obj); };
    plugin.check = [](Document* doc, DocObject* obj) {
        return obj_checkPluginObject(doc, obj) == 0 ? 1 : 0;
    };
    plugin.release = [](Document* doc, DocObject* obj) { obj_deletePluginRequest(doc, obj); };
    doc_registerObjectKind(OBJ_KIND_PLUGIN, &plugin);
}
