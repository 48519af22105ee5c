// A document of 1 000 contour objects of 1 000 points each streamed through the outline pass into
// counting slots: the road of every repaint and every output job, without the screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document_bench_support.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kPoints = 1000;

// Reset just before the timed loop, so whatever reaches the slots while the objects are built
// doesn't count.
int64_t gPoints = 0;

// Serves as both moveTo and lineTo, so a path's first point and its later ones add one each.
void count(Document*, const ContourPoint*) {
    ++gPoints;
}

void BM_ContourObjectsThroughThePass(benchmark::State& state) {
    kalbench::DocumentScratch scratch("outline-bench");
    if (scratch.dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }

    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewFlags &= ~VIEW_F_SCREEN;  // no screen behind the slots
    doc->drawSlots.moveTo = count;
    doc->drawSlots.lineTo = count;
    for (int k = 0; k < kObjects; ++k) {
        contour_newObject(doc.get());
        DocObject* obj = doc->selection;
        contour_loadObjectExtent(doc.get(), obj, kalbench::starPath(kPoints, 20.0, 40.0, 50.0), 0,
                                 nullptr);
        // Rows of 40 at a pitch of 100: object 41 lands at (100, 100), and 1 000 objects fill 25
        // rows.
        obj->posX = (k % 40) * 100.0;
        obj->posY = (k / 40) * 100.0;
        obj->rotation = 15;
        // Scales the width the object has once its path is loaded, so it has to follow the load;
        // the rebuild comes after all the changed fields.
        obj->width *= 1.5;
        obj_rebuild(obj);
    }

    gPoints = 0;
    for (auto _ : state)
        for (DocObject* obj = doc->firstObject; obj; obj = obj->next)
            contour_drawObject(doc.get(), obj);
    // The cast comes first so that the product is formed in 64 bits: at 1 000 000 points a round,
    // 2 148 rounds would already overflow 32.
    if (gPoints != int64_t(state.iterations()) * kObjects * kPoints)
        state.SkipWithError("points went missing");
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * kPoints);

    while (doc->firstObject)
        obj_delete(doc.get(), doc->firstObject, 0, 1);
}
BENCHMARK(BM_ContourObjectsThroughThePass)->Unit(benchmark::kMillisecond);

}  // namespace
