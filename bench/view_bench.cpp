// Zooming and scrolling a 1280 x 900 document window over a page of 2 000 filled contour objects
// of 200 points each, through the window's own event handler: a zoom to the whole page or to all
// objects repaints the drawing area, a scroll by one line moves the picture and repaints the
// strip it uncovers. Each iteration is one view change with its repaint. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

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
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/view.h"
#include "window_bench_support.h"

namespace {

constexpr short kWidth = 1280, kHeight = 900;
constexpr int kColumns = 50, kRows = 40, kPoints = 200;

// Filled display.
constexpr kalbench::WindowOptions kWindow{kWidth, kHeight, true, true, 0, 1};

struct Scene : kalbench::BenchWindow {
    Scene() : BenchWindow("view-bench", kWindow) {
        kalbench::starGrid(doc.get(), kColumns, kRows, kPoints);
        view_recomputeView(doc.get(), 0);
        view_showWholePage(doc.get(), nullptr);
        repaint();
    }
    void repaint() {
        xvt_dwin_update(win);
        xvt_app_process_pending_events();
    }
    void scroll(SCROLL_CONTROL what) {
        EVENT e{};
        e.type = E_VSCROLL;
        e.v.scroll.what = what;
        xvt_win_dispatch_event(win, &e);
        xvt_app_process_pending_events();
    }
};

void BM_ZoomWholePageAndAllObjects(benchmark::State& state) {
    Scene scene;
    bool whole = false;
    for (auto _ : state) {
        if (whole)
            view_showWholePage(scene.doc.get(), nullptr);
        else
            view_showAllObjects(scene.doc.get());
        whole = !whole;
        view_invalidateDrawing(scene.doc.get(), 1);
        scene.repaint();
    }
    state.counters["repaints/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScrollOneLine(benchmark::State& state) {
    Scene scene;
    // Zoomed in, so that there is room to scroll both ways.
    const Box box{500, 300, 300, 600};
    view_showWholePage(scene.doc.get(), &box);
    view_invalidateDrawing(scene.doc.get(), 1);
    scene.repaint();
    bool down = true;
    for (auto _ : state) {
        scene.scroll(down ? SC_LINE_DOWN : SC_LINE_UP);
        down = !down;
    }
    state.counters["repaints/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ZoomWholePageAndAllObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
