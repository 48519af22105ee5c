// A document whose selection is one point-data object with its loop store open, as point-edit
// mode leaves it, for the tests of the store's readers and writers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/node_store.h"
#include "document/doc_object.h"
#include "document/document.h"

namespace kaltest {

struct EditedObject {
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    std::unique_ptr<DocObject> obj = std::make_unique<DocObject>();

    EditedObject() {
        doc_initRecord(doc.get(), 0);
        obj_initRecord(obj.get(), OBJ_KIND_POINTDATA, 0);
        obj->document = doc.get();
        doc->selection = obj.get();
        EXPECT_EQ(dc_init(store()), 1);
    }
    ~EditedObject() { dc_destroy(store()); }
    EditedObject(const EditedObject&) = delete;
    EditedObject& operator=(const EditedObject&) = delete;

    NodeStore* store() { return &obj->kindData.pointData.nodeStore; }
    double* refBox() { return obj->kindData.pointData.nodeRefBox; }

    // Appends a loop holding these records, unlocked as changed; its index.
    int32_t addLoop(const std::vector<NodePoint>& points, uint32_t loopFlags = 0) {
        NodePoint* buf = nullptr;
        int32_t slot = dc_insertLoop(store(), int32_t(points.size()), -1, &buf);
        EXPECT_GE(slot, 0);
        if (slot < 0) return -1;
        int32_t loop = store()->nodeSlots[slot].loop;
        for (size_t i = 0; i < points.size(); ++i)
            buf[i] = points[i];
        store()->nodeLoops[loop].pointSlots = int32_t(points.size());
        store()->nodeLoops[loop].flags = loopFlags;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        return loop;
    }
    // The records of every loop.
    std::vector<std::vector<NodePoint>> loops() {
        std::vector<std::vector<NodePoint>> out;
        for (int32_t i = 0; i < store()->nodeLoopCount; ++i) {
            NodePoint* buf = nullptr;
            int32_t slot = dc_lockLoop(store(), i, &buf);
            EXPECT_GE(slot, 0);
            if (slot < 0) break;
            out.emplace_back(buf, buf + store()->nodeLoops[i].pointSlots);
            dc_unlockLoop(store(), slot, 0);
        }
        return out;
    }
};

}  // namespace kaltest
