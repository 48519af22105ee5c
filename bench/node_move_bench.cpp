// A drag of selected points in point-edit mode, in a 1920 x 1080 document window: the time of one
// move of the mouse, the preview taken away and drawn again at the new place. Two selections: a
// run of 20 points between curve stretches of a 6000-point loop (the stretch from corner to
// corner is previewed, its curve points recomputed), and 40 runs of one loop as large as the loop
// store holds (the whole loop is previewed). Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/node_store.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_mode.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/view.h"
#include "window_bench_support.h"

namespace {

constexpr kalbench::WindowOptions kWindow{1920, 1080, false, true, 0, -1};
constexpr int32_t kCurveSpan = 12;  // curve points on either side of the run

struct Scene : kalbench::BenchWindow {
    Scene() : BenchWindow("node-move-bench", kWindow) {
        undo_create(doc.get());
        view_recomputeView(doc.get(), 0);
        view_showWholePage(doc.get(), nullptr);
        contour_newObject(doc.get());
        node_enterMode(doc.get());
    }
    ~Scene() {
        if (doc->mode & DOC_MODE_NODE_EDIT) node_leaveMode(doc.get(), 1);
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        undo_destroy(doc.get());
    }
    NodeStore* store() { return &doc->selection->kindData.pointData.nodeStore; }
    // A wavy ring of n points around the page's middle; the points of runs are selected, those
    // within kCurveSpan before or after a run are curve points when curves is set.
    void addLoop(int32_t n, int32_t runs, int32_t runLength, bool curves) {
        NodePoint* p = nullptr;
        int32_t slot = dc_insertLoop(store(), n + 10, -1, &p);
        const int32_t loop = store()->nodeSlots[slot].loop;
        const int32_t gap = n / runs;
        for (int32_t i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / (n - 1), r = 300 + (i % 2 ? 8 : 0);
            const int32_t at = i % gap, first = gap / 2;
            int32_t code = i == 0 ? 1 : i + 1 == n ? 2 : 2;
            if (curves && i > 0 && i + 1 < n &&
                ((at >= first - kCurveSpan && at < first) ||
                 (at >= first + runLength && at < first + runLength + kCurveSpan)))
                code = 5;
            if (at >= first && at < first + runLength) code |= NODE_POINT_SELECTED;
            p[i] = NodePoint{code, int32_t((500 + r * std::cos(a)) * 1000),
                             int32_t((400 + r * std::sin(a)) * 1000)};
        }
        NodeLoop& e = store()->nodeLoops[loop];
        e.pointSlots = n;
        node_insertFillerSlots(doc->selection, &p, &e, &slot);
        node_fillSplinePoints(p, e.pointSlots);
        node_computeLoopBox(doc.get(), p, &e);
        e.flags |= NODE_LOOP_SELECTED;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        // The press on the first run's first point.
        NodeGroupModule& m = node_groupModule();
        m.hitLoop = m.lastClickLoop = loop;
        for (int32_t i = 0; i < e.pointSlots; ++i)
            if (p[i].code & NODE_POINT_SELECTED) {
                m.hitPoint = m.lastClickPoint = i;
                break;
            }
    }
};

void dragMoves(benchmark::State& state, int32_t points, int32_t runs, int32_t runLength,
               bool curves) {
    Scene scene;
    scene.addLoop(points, runs, runLength, curves);
    Document* doc = scene.doc.get();
    doc->cursorX = 500, doc->cursorY = 400;
    node_beginPointDrag(doc, 0);
    state.counters["records"] = scene.store()->nodeLoops[0].pointSlots;
    state.counters["previewed"] = node_dragModule().previewPoints;
    int step = 0;
    for (auto _ : state) {
        doc->cursorX = 500 + (step % 20) * 0.7;
        doc->cursorY = 400 + (step % 13) * 0.5;
        ++step;
        node_dragPoints(doc);
        xvt_app_process_pending_events();
    }
    node_endPointDrag(doc);
}

void BM_MoveRunInLoop(benchmark::State& state) {
    dragMoves(state, 6000, 1, 20, true);
}
BENCHMARK(BM_MoveRunInLoop)->Unit(benchmark::kMillisecond);

// The store's largest buffer holds 6500 points with the room a locked loop keeps.
void BM_MoveRunsWholeLoop(benchmark::State& state) {
    dragMoves(state, DC_SLOT_SIZES[0] - DC_LOCK_MARGIN, 40, 20, false);
}
BENCHMARK(BM_MoveRunsWholeLoop)->Unit(benchmark::kMillisecond);

}  // namespace
