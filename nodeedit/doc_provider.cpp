#include "nodeedit/doc_provider.h"

#include "document/doc_node_edit_services.h"
#include "nodeedit/node_capture.h"

void node_installDocServices() {
    DocNodeEditServices node{};
    node.nodeAddPoint = node_addPoint;
    node.nodeAddCurveRun = node_addCurveRun;
    node.nodeFinishLoop = node_finishLoop;
    doc_installNodeEditServices(&node);
}
