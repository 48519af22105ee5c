/*
 * Fills a table with the functions that add points, finish loops and bracket their undo step, then
 * installs it for the document model to call through.
 */
#include "nodeedit/doc_provider.h"

#include "document/doc_node_edit_services.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_undo.h"

void node_installDocServices() {
    DocNodeEditServices node{};
    node.nodeAddPoint = node_addPoint;
    node.nodeAddCurveRun = node_addCurveRun;
    node.nodeFinishLoop = node_finishLoop;
    node.nodeUndoBeginAddLoops = [](Document* d, int32_t code) { node_undoBeginAddLoops(d, code); };
    node.nodeUndoEndAddLoops = [](Document* d) { node_undoEndAddLoops(d); };
    doc_installNodeEditServices(&node);
}
