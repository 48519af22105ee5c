// Drawing into a 1920 x 1080 window of the GUI layer: many lines that mostly lie outside the
// window, and many filled polygons. Each iteration is one full drawing followed by the repaint
// of the widget. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/xvt/xvt.h"

namespace {

constexpr short kWidth = 1920, kHeight = 1080;

WINDOW makeWindow() {
    RCT r{0, 0, kHeight, kWidth};
    return xvt_win_create(W_PLAIN, &r, "bench", 0, NULL_WIN, 0, EM_ALL, nullptr, 0);
}

short coord(std::mt19937& rng, int lo, int hi) {
    return short(std::uniform_int_distribution<int>(lo, hi)(rng));
}

// 10 000 lines: 9 000 of them lie wholly left of, right of, above or below the window and run
// across most of the coordinate range; 1 000 lie inside.
std::vector<std::pair<PNT, PNT>> makeLines() {
    std::mt19937 rng(1);
    std::vector<std::pair<PNT, PNT>> lines;
    for (int i = 0; i < 9000; ++i) {
        PNT a{}, b{};
        switch (i % 4) {
            case 0:  // left
                a = PNT{coord(rng, -32000, 32000), coord(rng, -32000, -10)};
                b = PNT{coord(rng, -32000, 32000), coord(rng, -32000, -10)};
                break;
            case 1:  // right
                a = PNT{coord(rng, -32000, 32000), coord(rng, kWidth + 10, 32000)};
                b = PNT{coord(rng, -32000, 32000), coord(rng, kWidth + 10, 32000)};
                break;
            case 2:  // above
                a = PNT{coord(rng, -32000, -10), coord(rng, -32000, 32000)};
                b = PNT{coord(rng, -32000, -10), coord(rng, -32000, 32000)};
                break;
            default:  // below
                a = PNT{coord(rng, kHeight + 10, 32000), coord(rng, -32000, 32000)};
                b = PNT{coord(rng, kHeight + 10, 32000), coord(rng, -32000, 32000)};
                break;
        }
        lines.emplace_back(a, b);
    }
    for (int i = 0; i < 1000; ++i)
        lines.emplace_back(PNT{coord(rng, 0, kHeight - 1), coord(rng, 0, kWidth - 1)},
                           PNT{coord(rng, 0, kHeight - 1), coord(rng, 0, kWidth - 1)});
    return lines;
}

void BM_Draw10000LinesMostlyOutside(benchmark::State& state) {
    WINDOW w = makeWindow();
    auto lines = makeLines();
    xvt_app_process_pending_events();
    for (auto _ : state) {
        for (const auto& [a, b] : lines) {
            xvt_dwin_draw_set_pos(w, a);
            xvt_dwin_draw_line(w, b);
        }
        xvt_app_process_pending_events();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
    xvt_vobj_destroy(w);
    xvt_app_process_pending_events();
}
BENCHMARK(BM_Draw10000LinesMostlyOutside)->Unit(benchmark::kMillisecond);

// 2 000 star-shaped polygons of 200 points each, 10 to 60 pixels across, spread over the window.
std::vector<std::vector<PNT>> makePolygons() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> jitter(0.6, 1.0);
    std::vector<std::vector<PNT>> polys;
    for (int i = 0; i < 2000; ++i) {
        double cx = coord(rng, 0, kWidth - 1), cy = coord(rng, 0, kHeight - 1);
        double radius = coord(rng, 5, 30);
        std::vector<PNT> p;
        for (int k = 0; k < 200; ++k) {
            double a = k * 2 * M_PI / 200, r = radius * jitter(rng);
            p.push_back(PNT{short(std::lround(cy + r * std::sin(a))),
                            short(std::lround(cx + r * std::cos(a)))});
        }
        polys.push_back(std::move(p));
    }
    return polys;
}

void BM_Draw2000FilledPolygonsOf200Points(benchmark::State& state) {
    WINDOW w = makeWindow();
    auto polys = makePolygons();
    CBRUSH brush{PAT_SOLID, COLOR_BLUE};
    xvt_dwin_set_cbrush(w, &brush);
    xvt_dwin_set_std_cpen(w, TL_PEN_BLACK);
    xvt_app_process_pending_events();
    for (auto _ : state) {
        for (const auto& p : polys)
            xvt_dwin_draw_polygon(w, p.data(), int(p.size()));
        xvt_app_process_pending_events();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(polys.size()));
    state.counters["drawings/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    xvt_vobj_destroy(w);
    xvt_app_process_pending_events();
}
BENCHMARK(BM_Draw2000FilledPolygonsOf200Points)->Unit(benchmark::kMillisecond);

}  // namespace
