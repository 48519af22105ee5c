// What a user waits for at a document window on a real desktop: a 3 840 x 2 160 window over a
// page of 2 000 filled contour objects of 200 points each, shown through the window's own event
// handler and painted to the X server: a full repaint (as Ctrl+R makes it) with the screen cache
// warm and with it off, a zoom to the whole page and back to all objects, and a scroll by a page.
// Each iteration ends when the program has painted and handed the picture to the server. Run on the
// xcb platform under a desktop: QT_QPA_PLATFORM=xcb scripts/desktop build-bench/bench/desktop_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "core/message_bus.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document_bench_support.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"
#include "shell/startup.h"
#include "shell/ui/doc_window_events.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/view.h"
#include "window_bench_support.h"

namespace {

constexpr short kWidth = 3840, kHeight = 2160;
constexpr int kColumns = 50, kRows = 40, kPoints = 200;

uint32_t gTicks = 0;

// Filled display; without the cache the objects go straight to the screen.
kalbench::WindowOptions windowOptions(bool cache) {
    return {kWidth, kHeight, true, cache, cache ? 0u : uint32_t(VIEW_F_SCREEN), 1};
}

struct Scene : kalbench::BenchWindow {
    explicit Scene(bool cache) : BenchWindow("desktop-bench", windowOptions(cache)) {
        kalbench::starGrid(doc.get(), kColumns, kRows, kPoints);
        xvt_vobj_set_visible(win, true);
        view_recomputeView(doc.get(), 0);
        view_showWholePage(doc.get(), nullptr);
        if (cache) {
            // Every object counts as slow enough to keep its picture on this first repaint.
            view_screenModule().clock = [] { return ++gTicks; };
            redraw();
            view_screenModule().clock = nullptr;
        } else {
            redraw();
        }
    }
    // Painted, and the picture handed to the server.
    void show() {
        xvt_dwin_update(win);
        xvt_app_process_pending_events();
        QCoreApplication::sendPostedEvents();
        xvt_app_process_pending_events();
    }
    // Ctrl+R: the view laid out and the whole window drawn again.
    void redraw() {
        view_recomputeView(doc.get(), 0);
        view_updateScrollBars(doc.get());
        xvt_dwin_invalidate_rect(win, nullptr);
        show();
    }
    void scroll(SCROLL_CONTROL what) {
        EVENT e{};
        e.type = E_HSCROLL;
        e.v.scroll.what = what;
        xvt_win_dispatch_event(win, &e);
        show();
    }
};

void repaint(benchmark::State& state, bool cache) {
    Scene scene(cache);
    if (scene.scratch.dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    if (cache) {
        int kept = 0;
        for (DocObject* obj = scene.doc->firstObject; obj; obj = obj->next)
            kept += obj->screenCache && (obj->screenCache->flags & OSC_CACHED);
        if (kept != kColumns * kRows) state.SkipWithError("not every picture was kept");
    }
    for (auto _ : state)
        scene.redraw();
}

void BM_Repaint3840x2160CacheWarm(benchmark::State& state) {
    repaint(state, true);
}
void BM_Repaint3840x2160CacheOff(benchmark::State& state) {
    repaint(state, false);
}

void BM_ZoomWholePageAndAllObjects(benchmark::State& state) {
    Scene scene(true);
    bool whole = false;
    for (auto _ : state) {
        if (whole)
            view_showWholePage(scene.doc.get(), nullptr);
        else
            view_showAllObjects(scene.doc.get());
        whole = !whole;
        scene.redraw();
    }
}

void BM_ScrollByAPage(benchmark::State& state) {
    Scene scene(true);
    // Zoomed in, so that there is room to scroll both ways.
    const Box box{500, 300, 300, 600};
    view_showWholePage(scene.doc.get(), &box);
    scene.redraw();
    bool right = true;
    for (auto _ : state) {
        scene.scroll(right ? SC_PAGE_DOWN : SC_PAGE_UP);
        right = !right;
    }
}

BENCHMARK(BM_Repaint3840x2160CacheWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint3840x2160CacheOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomWholePageAndAllObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollByAPage)->Unit(benchmark::kMillisecond);

}  // namespace
