// Outline points of a member of a sphere-lettered group through the document's chain, as the
// outline pass maps every point it draws.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/object_transform.h"
#include "shapes/distortion.h"
#include "shell/startup.h"

namespace {

void BM_PointThroughGroupChain(benchmark::State& state) {
    app_installServices();  // the sphere mapping, as in the program
    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    auto group = std::make_unique<DocObject>();
    obj_initRecord(group.get(), OBJ_KIND_GROUP, doc->viewFlags);
    group->width = 200;
    group->height = 60;
    group->kindData.group.groupWidth = 100;
    group->kindData.group.groupHeight = 50;
    group->rawBounds = Box{60, 0, 0, 200};
    group->rotation = 15;
    // Packs two values of 80 beside the flag: 80 << 8 is 20480 in the second byte, and the other
    // 80 sits in the lowest.
    group->sphere = OBJ_SPHERE_ON | (80 << 8) | 80;
    group->sphereWidth = 200;
    group->sphereHeight = 60;
    auto member = std::make_unique<DocObject>();
    obj_initRecord(member.get(), OBJ_KIND_TEXT, doc->viewFlags);
    member->posX = 10;
    member->slant = 12;

    Transform groupSaved{};
    geo_initTransform(&groupSaved);
    // The group's transform is put in place before the member's, so that the member's is built on
    // top of it and a point passes through both.
    sphere_beginTransform(group.get(), &groupSaved);
    uint32_t groupPrev = 0;
    geo_buildObjectTransform(doc.get(), group.get(), &groupSaved, &groupPrev);
    Transform memberSaved{};
    geo_initTransform(&memberSaved);
    uint32_t memberPrev = 0;
    geo_buildObjectTransform(doc.get(), member.get(), &memberSaved, &memberPrev);

    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Points run from (0, 0) to (99.9, 49.95), within the group's inner size of 100 x 50.
            double x = i * 0.1, y = i * 0.05;
            geo_transformPoint(doc.get(), member.get(), &x, &y, XFP_CHAIN_AS_IS);
            // Adding up the results and passing the sum to DoNotOptimize keeps the compiler from
            // dropping the loop.
            sum += x + y;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000);
    // Undone in reverse order: memberSaved was taken while the group's transform was in force, so
    // it has to be put back before groupSaved.
    geo_setDocumentTransform(doc.get(), &memberSaved, memberPrev);
    geo_setDocumentTransform(doc.get(), &groupSaved, groupPrev);
}
BENCHMARK(BM_PointThroughGroupChain);

}  // namespace
