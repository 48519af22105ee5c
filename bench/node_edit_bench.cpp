// Point-edit mode on an object of 200 loops of 500 points each, a third of them curve points, in a
// 1920 x 1080 document window: entering the mode (the loops read into the loop store, fillers and
// their spline points made), and a repaint of the window with the loops' markers hidden and shown.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/node_store.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document_bench_support.h"
#include "nodeedit/node_display.h"
#include "nodeedit/ui/node_mode.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"
#include "shell/startup.h"
#include "shell/ui/doc_window_events.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/view.h"
#include "window_bench_support.h"

namespace {

// Times entering point-edit mode and repainting the window while in it. Scene builds the loops
// once inside the mode, saves them to the object and leaves the mode again, so both benchmarks
// start from stored loops. The node store is filled by node_enterMode, so anything that touches
// its loops, such as markers(), has to run between entering and leaving. The window comes from
// BenchWindow; the undo record and the objects are Scene's own to release.
constexpr short kWidth = 1920, kHeight = 1080;
constexpr int kLoops = 200, kPoints = 500;

constexpr kalbench::WindowOptions kWindow{kWidth, kHeight, false, true, 0, -1};

struct Scene : kalbench::BenchWindow {
    Scene() : BenchWindow("node-bench", kWindow) {
        undo_create(doc.get());
        view_recomputeView(doc.get(), 0);
        view_showWholePage(doc.get(), nullptr);
        // The object's file: its loops made in the mode and saved, the mode left without them.
        contour_newObject(doc.get());
        node_enterMode(doc.get());
        NodeStore* store = &doc->selection->kindData.pointData.nodeStore;
        for (int L = 0; L < kLoops; ++L) {
            NodePoint* p = nullptr;
            // Asks for ten slots more than the points written below. The points are reached
            // through p until the slot is unlocked at the end of the pass.
            int32_t slot = dc_insertLoop(store, kPoints + 10, -1, &p);
            const int32_t loop = store->nodeSlots[slot].loop;
            // Twenty loops to a row, so loop 21 is centred at (95, 120). With a radius of at most
            // 20 and centres 45 apart, neighbours do not touch.
            const double cx = 50 + (L % 20) * 45, cy = 50 + (L / 20) * 70;
            for (int i = 0; i < kPoints; ++i) {
                const double a = 2 * M_PI * i / (kPoints - 1), r = i % 2 ? 20 : 14;
                // The first point gets code 1, every third one after it code 5 and the rest code
                // 2. The last point is tested before the rule of three, so a loop ends on code 2
                // whatever kPoints is.
                const int32_t code = i == 0 ? 1 : i + 1 == kPoints ? 2 : i % 3 == 0 ? 5 : 2;
                // Stored as whole thousandths, so 64.0 becomes 64000; the cast drops any further
                // fraction.
                p[i] = NodePoint{code, int32_t((cx + r * std::cos(a)) * 1000),
                                 int32_t((cy + r * std::sin(a)) * 1000)};
            }
            NodeLoop& e = store->nodeLoops[loop];
            // The count must be set before fillers are inserted. That call takes p, the loop entry
            // and the slot by address, so the steps after it use the values it leaves, and
            // e.pointSlots instead of kPoints.
            e.pointSlots = kPoints;
            node_insertFillerSlots(doc->selection, &p, &e, &slot);
            node_fillSplinePoints(p, e.pointSlots);
            node_computeLoopBox(doc.get(), p, &e);
            // Comes last, after the spline points and the box are made, and marks the slot as
            // changed.
            dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        }
        doc_nodeEditServices().nodeEditSave(doc.get());
        node_leaveMode(doc.get(), 1);
        repaint();
    }
    // Leaves the mode if it is still on, then deletes the objects, and destroys the undo record
    // last.
    ~Scene() {
        if (doc->mode & DOC_MODE_NODE_EDIT) node_leaveMode(doc.get(), 1);
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        undo_destroy(doc.get());
    }
    // Invalidates the whole window, then updates it and drains the pending events, so that the
    // painting falls within the iteration that asked for it.
    void repaint() {
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
        xvt_app_process_pending_events();
    }
    void markers(bool shown) {
        NodeStore* store = &doc->selection->kindData.pointData.nodeStore;
        for (int32_t L = 0; L < store->nodeLoopCount; ++L)
            if (shown)
                store->nodeLoops[L].flags |= NODE_LOOP_MARKERS;
            else
                store->nodeLoops[L].flags &= ~NODE_LOOP_MARKERS;
    }
};

void BM_EnterPointEditMode(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        node_enterMode(scene.doc.get());
        state.PauseTiming();
        // Read before the mode is left, while the store is filled. Leaving is untimed, but each
        // iteration needs it so that the next one enters afresh.
        const NodeStore& store = scene.doc->selection->kindData.pointData.nodeStore;
        state.counters["loops"] = store.nodeLoopCount;
        state.counters["points"] = store.totals ? store.totals->pointTotal : 0;
        node_leaveMode(scene.doc.get(), 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterPointEditMode)->Unit(benchmark::kMillisecond);

void BM_RepaintPointEditMode(benchmark::State& state) {
    Scene scene;
    node_enterMode(scene.doc.get());
    // Set once after entering, so the timed repaints differ between the two arguments just by the
    // marker flag.
    scene.markers(state.range(0) != 0);
    for (auto _ : state)
        scene.repaint();
    node_leaveMode(scene.doc.get(), 1);
}
BENCHMARK(BM_RepaintPointEditMode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
