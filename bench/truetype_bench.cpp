// The 95 printable ASCII characters of DejaVu Sans outlined through the TrueType driver as
// lettering reads them: a glyph (its metrics) and its points, 1000 times over.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/message_bus.h"
#include "fonts/font_driver.h"
#include "fonts/font_services.h"
#include "fonts/tt_driver.h"
#include "resources/res_set.h"
#include "shell/startup.h"

namespace {

struct Setup {
    Setup() {
        res_useBuiltinSet();
        app_installServices();
        message_initModule();
        tt_registerDriver();
        std::string path = std::string(TT_PSEUDO_PATH) + "/DejaVu Sans";
        FontDriverMessage open = font_newRequest();
        // The request carries a bare pointer to the characters; path lives until the constructor
        // ends and so outlasts the send.
        open.arg16 = reinterpret_cast<intptr_t>(path.c_str());
        // Any answer but 1 counts as not opened. font.driver then stays null, which the benchmark
        // and the destructor both test.
        if (message_send(FONT_DRV_OPEN, reinterpret_cast<intptr_t>(&open),
                         MSG_SEND_STOP_AT_POSITIVE) != 1)
            return;
        font.driverFont = open.arg20;
        font.driver = reinterpret_cast<ListNode*>(open.arg24);
        // Room for 1000 points at a time; the benchmark calls font_readGlyphPoints repeatedly
        // until it reports no more.
        font.pointCapacity = 1000;
        font.points = std::make_unique<GlyphPoint[]>(size_t(font.pointCapacity));
    }
    ~Setup() {
        if (font.driver) {
            // The close request goes straight to the driver that opened the font, with the font
            // value it returned, and before that driver is unregistered.
            FontDriverMessage close = font_newRequest();
            close.arg20 = font.driverFont;
            message_sendTo(font.driver, FONT_DRV_CLOSE, reinterpret_cast<intptr_t>(&close));
        }
        tt_unregisterDriver();
        message_cleanupModule();
    }
    FontHandle font{};
};

void BM_OutlineAscii(benchmark::State& state) {
    Setup setup;
    if (!setup.font.driver) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    int64_t points = 0;
    for (auto _ : state) {
        // Codes 32 to 126, the 95 characters that SetItemsProcessed counts below.
        for (int c = 32; c < 127; ++c) {
            const char ch = char(c);
            Glyph* glyph = font_newGlyph(&setup.font, &ch);
            GlyphPoint* read = nullptr;
            // n is the number of points in one portion; zero or a negative value ends the glyph. A
            // null glyph skips the reading.
            for (int32_t n; glyph && (n = font_readGlyphPoints(glyph, &read)) > 0;)
                points += n;
            font_freeGlyph(glyph);
        }
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * 95);
    // The total is divided by the iterations, giving the points of one pass over the 95
    // characters.
    state.counters["points"] = double(points) / double(state.iterations());
}
BENCHMARK(BM_OutlineAscii)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
