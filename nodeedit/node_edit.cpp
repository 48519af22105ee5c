#include "nodeedit/node_edit.h"

#include <algorithm>
#include <climits>

#include "document/doc_object.h"
#include "document/node_loop_file.h"

int node_getExtent(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -INT32_MAX, y1 = -INT32_MAX;
    if (DocObject* obj = cfile_editedObject(doc)) {
        const NodeStore& store = obj->kindData.pointData.nodeStore;
        for (int32_t i = 0; i < store.nodeLoopCount; ++i) {
            const NodeLoop& loop = store.nodeLoops[i];
            x0 = std::min(x0, loop.minX);
            y0 = std::min(y0, loop.minY);
            x1 = std::max(x1, loop.maxX);
            y1 = std::max(y1, loop.maxY);
        }
    }
    if (minX) *minX = x0;
    if (maxX) *maxX = x1;
    if (minY) *minY = y0;
    if (maxY) *maxY = y1;
    return 0;
}
