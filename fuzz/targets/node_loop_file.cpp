// Contour files read into the loops of a point-edited object, in the reading modes the node
// editor uses; what was read is written out again as a file the contour reader accepts.
#include <unistd.h>

#include <memory>

#include "core/contour_file.h"
#include "core/node_store.h"
#include "core/system.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "fuzz/fuzz_support.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_edit.h"
#include "platform/paths.h"

namespace {

// A document whose selection is a point-data object with its loop store open.
struct Edited {
    // Members are destroyed in reverse order: state goes first, then obj, then doc.
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    std::unique_ptr<DocObject> obj = std::make_unique<DocObject>();
    // Starts with no loop being built: -1 and nullptr are what finishLoop also leaves in
    // lockedSlot and lockedPoints.
    NodeEditState state{0, -1, nullptr, {}};
    Edited() {
        doc_initRecord(doc.get(), 0);
        obj_initRecord(obj.get(), OBJ_KIND_POINTDATA, 0);
        obj->document = doc.get();
        doc->selection = obj.get();
        FUZZ_CHECK(dc_init(store()) == 1);
        // Without this pointer node_addPoint takes the object for one that is not being edited and
        // refuses every point.
        obj->nodeEdit = &state;
        store()->totals = &state.totals;
    }
    ~Edited() {
        // The state dies before the object does, so the object must not keep a pointer to it.
        obj->nodeEdit = nullptr;
        dc_destroy(store());
    }
    NodeStore* store() { return &obj->kindData.pointData.nodeStore; }
};

// Puts the three point-adding functions into a snapshot of the current services and installs that,
// which leaves the other entries as they were. The static flag makes later runs skip the step.
void installLoopBuilding() {
    static bool done = false;
    if (done) return;
    DocServicesSnapshot services = doc_servicesSnapshot();
    services.nodeEdit.nodeAddPoint = node_addPoint;
    services.nodeEdit.nodeAddCurveRun = node_addCurveRun;
    services.nodeEdit.nodeFinishLoop = node_finishLoop;
    FUZZ_CHECK(doc_installSnapshot(&services) == 0);
    done = true;
}

}  // namespace

void fuzz_nodeLoopFile(const uint8_t* data, size_t size) {
    installLoopBuilding();
    std::string path = fuzz_writeFile("loops.bin", data, size);
    const struct {
        double height, width, scale;
        uint32_t flags;
    } modes[] = {
        {0, 0, 0, 0},
        {10, 20, 0, CFILE_READ_REF_BOX | CFILE_READ_SELECTED},
        {1, 2, 0.5, CFILE_READ_OFFSETS | CFILE_READ_RAW_RELATIVE},
    };
    // Each mode gets a document and store of its own, so loops read in one mode never count in the
    // next.
    for (const auto& m : modes) {
        Edited e;
        int32_t n = cfile_readLoops(e.doc.get(), path.c_str(), m.height, m.width, m.scale, m.flags);
        FUZZ_CHECK(n >= 0);
        // With no loop in the store there is nothing to write back; the destructor still cleans up
        // on continue.
        if (n == 0 || e.store()->nodeLoopCount == 0) continue;
        char name[256] = "";
        int32_t written = cfile_writeLoops(e.doc.get(), name, sizeof name, FILE_KIND_TEMP, 0,
                                           nullptr, CFILE_LOOPS_RAW);
        // A name may have been handed out even when the writer reports no points, so the file is
        // removed whatever the result, and only checked when points were written.
        if (name[0]) {
            std::string out = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
            if (written > 0) {
                ContourFileInfo info{};
                FUZZ_CHECK(contour_readInfo(out.c_str(), &info) == 0);
                FUZZ_CHECK(info.pointCount == written);
            }
            ::unlink(out.c_str());
        }
    }
}
