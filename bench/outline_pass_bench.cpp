// A document of 1 000 contour objects of 1 000 points each streamed through the outline pass into
// counting slots: the road of every repaint and every output job, without the screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_identity.h"
#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kPoints = 1000;

int64_t gPoints = 0;

void count(Document*, const ContourPoint*) {
    ++gPoints;
}

// One loop of kPoints points round a star, as written by the program into the object's file.
Path* starPath() {
    Path* path = path_create(1);
    Contour* loop = contour_create(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double a = 2 * M_PI * i / (kPoints - 1);
        const double r = (i % 2) ? 20.0 : 40.0;
        ContourPoint p{i == 0 ? PT_START : PT_LINE, 50 + r * std::cos(a), 50 + r * std::sin(a)};
        contour_addPoint(loop, &p);
    }
    path_addLoop(path, loop);
    return path;
}

void BM_ContourObjectsThroughThePass(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string oldTmp = tmp ? tmp : "";
    std::string dir = (std::filesystem::temp_directory_path() / "outline-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no scratch directory");
        return;
    }
    setenv("TMPDIR", dir.c_str(), 1);
    cfg_initIdentity();
    sys_initTempDirectory();
    message_initModule();
    contour_initModule();
    path_initModule();

    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewFlags &= ~VIEW_F_SCREEN;  // no screen behind the slots
    doc->drawSlots.moveTo = count;
    doc->drawSlots.lineTo = count;
    for (int k = 0; k < kObjects; ++k) {
        contour_newObject(doc.get());
        DocObject* obj = doc->selection;
        contour_loadObjectExtent(doc.get(), obj, starPath(), 0, nullptr);
        obj->posX = (k % 40) * 100.0;
        obj->posY = (k / 40) * 100.0;
        obj->rotation = 15;
        obj->width *= 1.5;
        obj_rebuild(obj);
    }

    gPoints = 0;
    for (auto _ : state)
        for (DocObject* obj = doc->firstObject; obj; obj = obj->next)
            contour_drawObject(doc.get(), obj);
    if (gPoints != int64_t(state.iterations()) * kObjects * kPoints)
        state.SkipWithError("points went missing");
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * kPoints);

    while (doc->firstObject)
        obj_delete(doc.get(), doc->firstObject, 0, 1);
    path_cleanupModule();
    contour_cleanupModule();
    message_cleanupModule();
    cfg_freeIdentity();
    std::filesystem::remove_all(dir);
    if (tmp)
        setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
BENCHMARK(BM_ContourObjectsThroughThePass)->Unit(benchmark::kMillisecond);

}  // namespace
