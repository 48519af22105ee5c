// Bitmap objects over the TIFF filter as the program loads it: the preview of a 10 000 x 10 000
// 24-bit TIFF made and stored by the preview cache, beside GraphicsMagick's "gm convert -sample"
// to the same size; and the repaint of a document window showing five such objects from their
// previews, and one read whole in the filter's bands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/program_settings.h"
#include "exchange/bitmap.h"
#include "exchange/preview_cache.h"
#include "exchange/ui/bitmap_object.h"
#include "shell/plug_host.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_fill.h"
#include "tiff_bench_support.h"
#include "window_bench_support.h"

namespace {

// The window, the filter loaded by the host from a module directory of the scratch, and the
// preview cache below the scratch.
struct Scene {
    // Made first: the image stays in the outer TMPDIR for the next runs.
    std::string image = kalbench::benchTiff(true, false);
    kalbench::BenchWindow window{"kal-bmp", {}};
    FileSpec file{};
    bool ready = false;

    Scene() {
        if (window.scratch.dir.empty()) return;
        const std::string dir = window.scratch.dir;
        fsys_splitPath(image.c_str(), &file);
        std::filesystem::create_directories(dir + "/modules");
        std::filesystem::copy_file(KAL_TIFFREAD_PLUGIN, dir + "/modules/tiffread.so");
        setenv("KALVIO_CONFIG_DIR", dir.c_str(), 1);
        setenv("KALVIO_DATA_DIR", dir.c_str(), 1);
        std::ofstream(dir + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << dir << "/modules\r\n";
        ready = cfg_openSettings() == 0 && plugModule_init() == 0 && preview_init() == 0;
        // One pixel a millimetre over the window: each object shows 150 x 150 pixels.
        RCT client{};
        xvt_vobj_get_client_rect(window.win, &client);
        window.doc->viewRect = Rect16{0, 0, client.bottom, client.right};
        window.doc->pixelsPerMmX = window.doc->pixelsPerMmY = 1;
    }
    ~Scene() {
        preview_exit();
        plugModule_cleanup();
        cfg_closeSettings();
    }

    // count objects of 150 x 150 mm side by side, drawn from their previews or not.
    void place(int count, bool preview) {
        Document* doc = window.doc.get();
        for (int i = 0; i < count; ++i) {
            DocObject* obj = obj_new(doc, OBJ_KIND_BITMAP);
            obj->kindData.bitmap.imageDir = file.dir;
            std::snprintf(obj->name, sizeof obj->name, "%s", file.name);
            obj->posX = 10 + 170.0 * i;
            obj->posY = 10;
            obj->width = obj->height = 150;
            if (preview) obj->displayFlags |= OBJ_D_IMAGE_STATE;
            bmp_setObjectBox(obj);
            obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
            obj_updateBounds(doc, obj);
        }
    }
    void repaint() {
        Document* doc = window.doc.get();
        view_invalidateObjectCache(doc, nullptr);
        const bool began = view_beginDocumentDraw(doc) == SCR_OK;
        for (DocObject* obj = doc->firstObject; obj; obj = obj->next)
            obj_draw(doc, obj, 1);
        if (began) view_endDocumentDraw(doc);
        xvt_app_process_pending_events();
    }
};

void BM_PreviewOfA10000SquareTiff(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) return state.SkipWithError("the filter did not load");
    for (auto _ : state)
        preview_build(&scene.file);
    int32_t flags = 0;
    BitmapHandle* preview = preview_get(&scene.file, &flags);
    if (!preview) return state.SkipWithError("no preview");
    BitmapInfo info{};
    bmp_getInfo(preview, &info);
    state.counters["width"] = info.width;
    state.counters["height"] = info.height;
    bmp_free(preview);
}

// GraphicsMagick sampling the same file to the preview's size (the filter's reduction for 500 kB).
void BM_GmConvertSample(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) return state.SkipWithError("the filter did not load");
    int32_t flags = 0;
    BitmapHandle* preview = preview_get(&scene.file, &flags);
    BitmapInfo info{};
    if (!preview || bmp_getInfo(preview, &info) != 0) return state.SkipWithError("no preview");
    bmp_free(preview);
    const std::string out = scene.window.scratch.dir + "/gm.bmp";
    const std::string command = "gm convert -sample " + std::to_string(info.width) + "x" +
                                std::to_string(info.height) + "! " + scene.image + " " + out;
    if (std::system("command -v gm >/dev/null") != 0)
        return state.SkipWithError("GraphicsMagick (gm) is not installed");
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("gm failed");
}

void repaintFive(benchmark::State& state, int count, bool preview) {
    Scene scene;
    if (!scene.ready) return state.SkipWithError("the filter did not load");
    scene.place(count, preview);
    scene.repaint();  // the previews made and stored
    for (auto _ : state)
        scene.repaint();
    // What the first object shows: the image, not the window's white.
    RCT client{};
    xvt_vobj_get_client_rect(scene.window.win, &client);
    std::vector<COLOR> pixels(size_t(client.right) * size_t(client.bottom));
    const size_t at = size_t(client.bottom - 100) * size_t(client.right) + 80;
    if (!xvt_dwin_read_pixels(scene.window.win, pixels.data(), client.right, client.bottom) ||
        at >= pixels.size() || pixels[at] == 0xFFFFFF)
        state.SkipWithError("nothing drawn");
}

void BM_RepaintFiveFromPreviews(benchmark::State& state) {
    repaintFive(state, 5, true);
}

void BM_RepaintOneInFullBands(benchmark::State& state) {
    repaintFive(state, 1, false);
}

}  // namespace

BENCHMARK(BM_PreviewOfA10000SquareTiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GmConvertSample)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RepaintFiveFromPreviews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintOneInFullBands)->Unit(benchmark::kMillisecond)->Iterations(3);
