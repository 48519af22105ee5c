// Full repaints of a 1920 x 1080 document window showing 2 000 filled contour objects of 200
// points each, through the document model's drawing of each object into the window's slots: with
// the screen cache once every picture is kept, with the cache while every picture is stale (each
// object drawn through the buffer's masks), and with the cache off (the direct device's filled
// areas). Each iteration is one repaint followed by the repaint of the widget. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document_bench_support.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"
#include "shell/startup.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"

namespace {

constexpr short kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 50, kRows = 40, kPoints = 200;

enum class Road { Cached, Stale, CacheOff };

uint32_t gTicks = 0;

struct Scene {
    kalbench::DocumentScratch scratch{"screen-bench"};
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    WINDOW win = NULL_WIN;

    explicit Scene(Road road) {
        res_useBuiltinSet();
        app_installServices();
        RCT r{0, 0, kHeight, kWidth};
        win = xvt_win_create(W_PLAIN, &r, "bench", 0, NULL_WIN, 0, EM_ALL, nullptr, 0);
        view_initScreenDrawing();
        doc_initRecord(doc.get(), DOC_F_NEW);
        if (road == Road::CacheOff) doc->viewFlags &= ~VIEW_F_SCREEN;
        doc->window = win;
        doc->viewRect = Rect16{0, 0, kHeight, kWidth};
        doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
        doc->screenCacheMode = 1;  // filled display
        doc->drawSlots.penSelect = view_screenSelectPen;
        const bool buffer = road != Road::CacheOff;
        doc->drawSlots.moveTo = buffer ? view_polyMoveTo : view_screenMoveTo;
        doc->drawSlots.lineTo = buffer ? view_polyLineTo : view_screenLineTo;
        // A star of 200 points in each cell of a 50 x 40 grid, 36 x 25 pixels.
        for (int k = 0; k < kColumns * kRows; ++k) {
            contour_newObject(doc.get());
            DocObject* obj = doc->selection;
            contour_loadObjectExtent(doc.get(), obj, kalbench::starPath(kPoints, 8.0, 18.0, 20.0),
                                     0, nullptr);
            obj->height = 25;
            obj->width = 36;
            obj->posX = (k % kColumns) * (double(kWidth) / kColumns);
            obj->posY = (k / kColumns) * (double(kHeight) / kRows);
            obj->colour = 0x204080 + uint32_t(k % 7) * 0x101010;
            obj_rebuild(obj);
            obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        }
    }
    ~Scene() {
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        view_cleanupScreenDrawing();
        view_resetScreenModule();
        xvt_vobj_destroy(win);
        xvt_app_process_pending_events();
    }

    void repaint() {
        const RCT all{0, 0, kHeight, kWidth};
        xvt_dwin_draw_pict(win, NULL_WIN, &all, nullptr, ROP_WHITE);
        const bool began = view_beginDocumentDraw(doc.get()) == SCR_OK;
        for (DocObject* obj = doc->firstObject; obj; obj = obj->next)
            obj_draw(doc.get(), obj, 1);
        if (began) view_endDocumentDraw(doc.get());
        xvt_app_process_pending_events();
    }
};

void run(benchmark::State& state, Road road) {
    Scene scene(road);
    if (scene.scratch.dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    if (road == Road::Cached) {
        // A clock that moves a millisecond at every reading: every object counts as slow enough
        // to keep on this first repaint.
        view_screenModule().clock = [] { return ++gTicks; };
        scene.repaint();
        view_screenModule().clock = nullptr;
        int kept = 0;
        for (DocObject* obj = scene.doc->firstObject; obj; obj = obj->next)
            kept += obj->screenCache && (obj->screenCache->flags & OSC_CACHED);
        if (kept != kColumns * kRows) state.SkipWithError("not every picture was kept");
    }
    for (auto _ : state) {
        if (road == Road::Stale) view_invalidateObjectCache(scene.doc.get(), nullptr);
        scene.repaint();
    }
    state.counters["repaints/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Repaint2000FilledObjectsFromTheCache(benchmark::State& state) {
    run(state, Road::Cached);
}
void BM_Repaint2000FilledObjectsThroughTheBuffer(benchmark::State& state) {
    run(state, Road::Stale);
}
void BM_Repaint2000FilledObjectsWithTheCacheOff(benchmark::State& state) {
    run(state, Road::CacheOff);
}
BENCHMARK(BM_Repaint2000FilledObjectsFromTheCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint2000FilledObjectsThroughTheBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint2000FilledObjectsWithTheCacheOff)->Unit(benchmark::kMillisecond);

}  // namespace
